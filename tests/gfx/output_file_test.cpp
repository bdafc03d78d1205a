// Output files: each kind of path a user may name is written as careful tools write it, and no
// temporary is left behind, even when a signal ends the program during the write.
#include "system/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gfx/temp_dir.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

// Each test's scratch folder.
struct TempDir : testing::TempDir {
  // The prefix keeps these folders apart from those of other test files that run a test of the
  // same name in the same process.
  TempDir() : testing::TempDir("out") {}
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception. On a FIFO this blocks until a writer opens it and returns
// once the writing end is closed.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates whatever was there. The unnamed stream is destroyed at the end of the statement, so
// the text is flushed and the file closed before this returns.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// A view, not a copy: the string must outlive the span, so callers pass a named string and never a
// temporary.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Files of the folder whose names were none of the test's own.
std::vector<std::string> Leftovers(const fs::path& dir, const std::vector<std::string>& known) {
  std::vector<std::string> extra;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Only unexpected names are reported, and folders are not searched inside. A known name that
    // is missing goes unnoticed here, so callers that need it check for it themselves.
    if (std::find(known.begin(), known.end(), name) == known.end()) extra.push_back(name);
  }
  return extra;
}

// A device node like the system's (character major 1: 3 is null, 7 is full), made in the test's
// folder so a fault can never replace the machine's own; root only.
bool MakeDevice(const fs::path& at, unsigned minor) {
  // Returns false when the node is refused, as for an ordinary user, and the case is then skipped.
  return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

TEST(OutputFile, EveryKindOfPath) {
  const std::string content = "new content\n";
  struct Case {
    std::string name;
    std::function<bool(const fs::path& dir)> plant;  // false: cannot be made here (not root)
    std::string path;                                // relative to the folder
    std::string problem;                             // empty: written
    std::function<void(const fs::path& dir)> check;
    std::vector<std::string> files;  // all the folder holds afterwards
  };
  // Makes a check for one name. The name is captured by value because the outer call's parameter
  // is gone when the check runs. symlink_status does not follow links, so a link in the file's
  // place fails even if its target holds the right bytes.
  const auto isRegularWith = [&](const char* name) {
    return [&, name](const fs::path& dir) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
      EXPECT_EQ(Read(dir / name), content) << name;
    };
  };
  const Case cases[] = {
      {"new file",
       [](const fs::path&) { return true; },
       "out.png",
       "",
       [&](const fs::path& dir) {
         isRegularWith("out.png")(dir);
         // The mask can only be read by setting it, so it is set to 0 and put straight back. With
         // a mask of 022 the new file must have 0666 & ~022 = 0644.
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(fs::status(dir / "out.png").permissions(), static_cast<fs::perms>(0666 & ~mask));
       },
       {"out.png"}},
      {"existing file keeps its mode",
       [](const fs::path& dir) {
         // 32 bytes against the new 12, so a write that failed to cut the old text off would leave
         // a tail that the comparison catches.
         Write(dir / "out.png", "old, longer than the new content");
         fs::permissions(dir / "out.png", static_cast<fs::perms>(0640));
         return true;
       },
       "out.png",
       "",
       [&](const fs::path& dir) {
         isRegularWith("out.png")(dir);
         EXPECT_EQ(fs::status(dir / "out.png").permissions(), static_cast<fs::perms>(0640));
       },
       {"out.png"}},
      {"symlink to a file",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         Write(dir / "sub/target.png", "old");
         // A relative target is resolved from the link's own folder, so the bytes must land in
         // sub. That folder needs its own look for leftovers, as the check of the top folder does
         // not descend into it.
         fs::create_symlink("sub/target.png", dir / "link.png");
         return true;
       },
       "link.png",
       "",
       [&](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
         isRegularWith("sub/target.png")(dir);
         EXPECT_EQ(Leftovers(dir / "sub", {"target.png"}), std::vector<std::string>{});
       },
       {"link.png", "sub"}},
      {"dangling symlink",
       [](const fs::path& dir) {
         // The target does not exist yet: writing must create it through the link and leave the
         // link in place.
         fs::create_symlink("made.png", dir / "link.png");
         return true;
       },
       "link.png",
       "",
       [&](const fs::path& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
         isRegularWith("made.png")(dir);
       },
       {"link.png", "made.png"}},
      {"hard link",
       [](const fs::path& dir) {
         Write(dir / "out.png", "old");
         fs::create_hard_link(dir / "out.png", dir / "other.png");
         return true;
       },
       "out.png",
       "",
       [&](const fs::path& dir) {
         // True only while both names share one inode. Renaming a new file over out.png would part
         // them and leave the old text under other.png.
         EXPECT_TRUE(fs::equivalent(dir / "out.png", dir / "other.png"));
         isRegularWith("other.png")(dir);
       },
       {"out.png", "other.png"}},
      {"null device",
       [](const fs::path& dir) { return MakeDevice(dir / "null", 3); },
       "null",
       "",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_character_file(dir / "null")); },
       {"null"}},
      {"full device",
       [](const fs::path& dir) { return MakeDevice(dir / "full", 7); },
       "full",
       "No space left on device",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_character_file(dir / "full")); },
       {"full"}},
      {"a link planted at the old temporary name",
       [](const fs::path& dir) {
         Write(dir / "victim.txt", "keep");
         // The write runs in this same process, so getpid() gives the number a temporary named
         // after the process would carry. Opening such a name through its link would overwrite
         // victim.txt.
         for (const char* suffix : {".part", ".tmp", "~"})
           fs::create_symlink("victim.txt",
                              dir / ("out.png" + std::string(suffix) + std::to_string(getpid())));
         return true;
       },
       "out.png",
       "",
       [&](const fs::path& dir) {
         isRegularWith("out.png")(dir);
         EXPECT_EQ(Read(dir / "victim.txt"), "keep");
       },
       {"out.png", "victim.txt", "out.png.part" + std::to_string(getpid()),
        "out.png.tmp" + std::to_string(getpid()), "out.png~" + std::to_string(getpid())}},
      {"a name of 254 bytes",
       [](const fs::path&) { return true; },
       std::string(250, 'n') + ".png",
       "",
       [&](const fs::path& dir) {
         // 250 + 4 = 254 bytes, one below the usual limit of 255 for a name, so a temporary named
         // by adding a longer suffix to this one could not be created.
         EXPECT_EQ(Read(dir / (std::string(250, 'n') + ".png")), content);
       },
       {std::string(250, 'n') + ".png"}},
      {"a link planted by another user in a sticky world-writable folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "shared");
         fs::permissions(dir / "shared", static_cast<fs::perms>(01777));
         Write(dir / "victim.txt", "keep");
         fs::create_symlink("../victim.txt", dir / "shared/out.png");
         // The link's owner must differ from us, who also own the folder, so the second id is used
         // when we are the first.
         const uid_t other = geteuid() == 65534 ? 65533 : 65534;
         // lchown changes the link itself, not victim.txt. Giving a file away needs privilege, so
         // without it the case is skipped.
         return lchown((dir / "shared/out.png").c_str(), other, other) == 0;
       },
       "shared/out.png",
       "a symbolic link in a sticky world-writable folder, owned by neither us nor the folder's "
       "owner; not followed",
       [&](const fs::path& dir) {
         EXPECT_EQ(Read(dir / "victim.txt"), "keep");
         EXPECT_TRUE(fs::is_symlink(dir / "shared/out.png"));
       },
       {"shared", "victim.txt"}},
      {"folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         return true;
       },
       "folder",
       "Is a directory",
       [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir / "folder")); },
       {"folder"}},
      {"missing folder",
       [](const fs::path&) { return true; },
       "no/such.png",
       "No such file or directory",
       [](const fs::path&) {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same folder name, as the name comes from the test; the previous object
    // has removed its folder by the time this one is made.
    TempDir dir;
    if (!c.plant(dir.path)) {
      std::cerr << "skipped (needs root): " << c.name << "\n";
      continue;
    }
    const std::string path = (dir.path / c.path).string();
    // Everything but a full disk is known before the bytes are made.
    EXPECT_EQ(CheckOutputFile(path), c.problem == "No space left on device" ? "" : c.problem);
    // Called even when the check above reported a problem, so the write must refuse by itself and
    // with the same words.
    EXPECT_EQ(WriteOutputFile(path, Bytes(content)), c.problem);
    c.check(dir.path);
    std::vector<std::string> files = c.files;
    EXPECT_EQ(Leftovers(dir.path, files), std::vector<std::string>{});
    // The other half of the comparison: together with the line above, the folder holds exactly
    // these names. Links count as present even if their target is missing.
    for (const auto& f : files) EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path / f))) << f;
  }
}

TEST(OutputFile, FifoWithAReaderGetsTheBytes) {
  TempDir dir;
  const fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO waits for the other end, so the reader needs a thread of its own.
  std::thread reader([&] { got = Read(fifo); });
  const std::string content(200000, 'x');  // more than a pipe holds at once
  EXPECT_EQ(WriteOutputFile(fifo.string(), Bytes(content)), "");
  // got belongs to the reader until it has finished, so it is compared only after the join.
  reader.join();
  EXPECT_EQ(got, content);
  EXPECT_EQ(Leftovers(dir.path, {"fifo"}), std::vector<std::string>{});
}

// The bytes have no name until Commit, are read back by another open meanwhile, and a process
// killed outright before Commit leaves nothing.
TEST(OutputFile, NamelessUntilCommitted) {
  TempDir dir;
  const fs::path out = dir.path / "out.mp4";
  const std::string content(1 << 20, 'v');
  {
    auto opened = OutputFile::Open(out.string());
    // The other alternative is the error text, fetched only if the assertion fails.
    ASSERT_TRUE(std::holds_alternative<OutputFile>(opened)) << std::get<std::string>(opened);
    OutputFile& file = std::get<OutputFile>(opened);
    ASSERT_EQ(write(file.Fd(), content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    EXPECT_EQ(Leftovers(dir.path, {}), std::vector<std::string>{});
    EXPECT_EQ(Read(file.ReadBackName()), content);
    EXPECT_EQ(file.Commit(), "");
  }
  // Read after the object is destroyed, so its destructor must leave a committed file alone.
  EXPECT_EQ(Read(out), content);
  EXPECT_EQ(Leftovers(dir.path, {"out.mp4"}), std::vector<std::string>{});

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto opened = OutputFile::Open((dir.path / "other.mp4").string());
    // _exit skips the destructors and exit handlers copied from the parent, which would otherwise
    // remove the parent's scratch folder or report test results twice.
    if (!std::holds_alternative<OutputFile>(opened)) _exit(1);
    if (write(std::get<OutputFile>(opened).Fd(), content.data(), content.size()) < 0) _exit(1);
    if (write(ready[1], "", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  // Blocks until the child has written its bytes, so the kill falls between the write and any
  // Commit.
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  kill(child, SIGKILL);
  // Once the child is reaped its descriptors are closed, so the folder is in its final state when
  // it is listed.
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(Leftovers(dir.path, {"out.mp4"}), std::vector<std::string>{});
}

// A child writes a large file again and again; a signal that ends it mid-write must leave only
// the finished file behind.
TEST(OutputFile, EndingSignalsRemoveTheTemporary) {
  // 64 MiB makes each write last long enough for the signal to arrive in the middle of one.
  const std::string content(64 << 20, 'x');
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const fs::path out = dir.path / "out.png";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Never returns, so the child cannot run on into the parent's checks or destroy its folder.
      for (;;) WriteOutputFile(out.string(), Bytes(content));
    }
    // Once the file was written whole, end the child during a later write.
    while (!fs::exists(out)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must die of the signal itself; a handler that cleaned up and then called exit
    // would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(Leftovers(dir.path, {"out.png"}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vetrina
