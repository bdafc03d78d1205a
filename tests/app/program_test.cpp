/*
 * Runs the built vetrina through the shell and checks what can be seen from outside: its exit
 * code, its text on standard output and standard error, and the files it leaves. Each test has a
 * scratch folder of its own, puts its inputs there, and mostly calls RunVetrina, which starts the
 * program in that folder and returns an Outcome. Where a test needs a pipe, a FIFO, a mount or a
 * signal, it builds the shell line itself and passes it to system or popen. Dumped pictures are
 * read back and compared with each other. Several tests skip themselves when the picture asset,
 * root or a mount namespace cannot be had.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>

#include "codecs/png_file.h"
#include "run_vetrina.h"

namespace vetrina {
namespace {

using namespace vetrina::testing;

// One table covers the four exit codes: 0 for success, 1 when no window can be opened, 2 for bad
// arguments or input that cannot be read, 3 when a dump cannot be written.
TEST(Program, ExitCodesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string mentions;  // in standard error, or standard output for 0
  };
  // An empty text to look for is found in any output, so those rows check the exit code alone. The
  // canvas limit is tested on both sides: 16384 x 4096 is exactly 67108864 pixels and passes,
  // while 16384 x 4097 is 67125248 and is refused.
  const Case cases[] = {
      {{"--help"}, 0, "--dump-frames DIR"},
      {{"-h"}, 0, "--dump-frames DIR"},
      {{"--version"}, 0, "vetrina "},
      {{"-V"}, 0, "License "},
      {{"--headless", "64x36", "--frames", "3"}, 0, ""},
      {{"--headless=64x36", "--frames=3", "--"}, 0, ""},
      {{"--bogus"}, 2, "vetrina: unrecognized option '--bogus'\nTry 'vetrina --help' for more"},
      {{"--headless", "64x0"}, 2, "Try 'vetrina --help' for more information.\n"},
      {{"--window", "64x36", "--headless", "64x36"}, 2, "exclude"},
      {{"--headless", "64x36", "--frames", "none"}, 2, "--frames"},
      {{"--headless", "64x36", "--script", "missing.txt"},
       2,
       "cannot read the script missing.txt: No such file or directory"},
      {{"--headless", "64x36", "--script", "."}, 2, "cannot read the script .: Is a directory"},
      {{"--headless", "64x36", "--frames", "2", "--script", "empty.txt"}, 0, ""},
      {{"--headless", "64x36", "--script", "bad.txt"}, 2, "bad.txt:3:"},
      {{"--headless", "64x36", "--dump-frames", "no/such/folder"},
       3,
       "--dump-frames: no/such/folder: no such folder"},
      {{"--headless", "64x36", "--dump-frames", "bad.txt"}, 3, "bad.txt is no folder"},
      {{"--headless", "64x36", "--dump-picture", "no/such/p.png"}, 3, "no/such/p.png"},
      {{"--headless", "64x36", "--dump-master", "."}, 3, "."},
      {{"--window", "64x36"}, 1, "--headless"},
      {{"--display", "3"}, 1, "vetrina: cannot open a window: no display was found."},
      {{"--headless", "16384x4096", "--frames", "1"}, 0, ""},  // the largest canvas works
      {{"--headless", "16384x4097"}, 2, "at most 67108864 pixels"},
      {{"--headless", "64x36", "--script", "escape.txt"}, 2, "key name \"\\x1b[31m\""},
      {{"--headless", "64x36", "--picture", "absent.jpg"},
       2,
       "vetrina: cannot read the picture absent.jpg: No such file or directory"},
      {{"--window", "64x36", "--picture", "nothing"},
       2,
       "cannot read the picture nothing: a folder without pictures"},
      {{"--headless", "64x36", "--picture", "/no\x1b[31m\nX"},
       2,
       "cannot read the picture /no\\x1b[31m\\nX: No such file or directory"},
  };
  // The rows share this folder, so whatever one of them leaves behind shows up in the listing at
  // the end of the test.
  ScratchFolder folder;
  // The fault stands on the third line, after a good command and a comment; the expected
  // "bad.txt:3:" holds only if comment lines are counted too.
  folder.Write("bad.txt", "1 key w\n# fine\n2 key wobble\n");
  folder.Write("empty.txt", "");
  // The key name holds a raw escape byte, which the message must give back as the four printable
  // characters \x1b.
  folder.Write("escape.txt", "1 key \x1b[31m\n");
  fs::create_directory(folder.path / "nothing");
  for (const Case& c : cases) {
    // Taking the display variables away makes the rows that need a window fail the same way on a
    // desktop as on a machine without one.
    const Outcome o =
        RunVetrina(folder, c.args, "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR");
    EXPECT_EQ(o.code, c.code) << c.args[0] << " " << o.err;
    // Help and version texts belong on standard output, complaints on standard error, so the exit
    // code decides which stream is searched.
    EXPECT_NE((c.code == 0 ? o.out : o.err).find(c.mentions), std::string::npos)
        << c.args[0] << ": " << o.out << o.err;
    // Only the program's own lines: none from the libraries beneath before them.
    if (c.code != 0) {
      EXPECT_TRUE(o.err.starts_with("vetrina: ")) << o.err;
    }
    // The two lines are the message and the hint to try --help. An argument's newline printed raw,
    // as in the last row of the table, would make them three.
    if (c.code == 2) {
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
    }
  }
  // Outside text reaches the terminal with its control bytes escaped, in one line.
  const Outcome saver = RunVetrina(
      folder, {},
      "env -u DISPLAY -u WAYLAND_DISPLAY XSCREENSAVER_WINDOW=\"$(printf 'x\\033[2J\\nY')\"");
  // The shell that RunVetrina starts expands the unquoted prefix, so the variable really holds an
  // escape byte and a newline. The Y after the newline matters, since $(...) strips newlines at
  // the end.
  EXPECT_EQ(saver.code, 2);
  EXPECT_NE(saver.err.find("vetrina: XSCREENSAVER_WINDOW=x\\x1b[2J\\nY is no window id\n"),
            std::string::npos)
      << saver.err;
  EXPECT_EQ(saver.err.find('\x1b'), std::string::npos);
  // RunVetrina deletes its own .stdout and .stderr after each run, which leaves just the inputs
  // written above, even after the rows whose dumps failed.
  for (const auto& entry : fs::directory_iterator(folder.path))  // nothing else was written
    EXPECT_TRUE(entry.path().extension() == ".txt" || entry.path().filename() == "nothing")
        << entry.path();
}

// Scripts from standard input, a pipe or a FIFO are read whole; dumps named "-" or /dev/stdout go
// to the standard output the program was started with; --help into a full device fails.
TEST(Program, StreamsAsScriptsAndOutputs) {
  ScratchFolder folder;
  const std::string v = Quoted(kVetrina.string());
  const std::string run = "cd " + Quoted(folder.path.string()) + " && timeout -s KILL 60 ";
  // The doubled backslashes leave \n for the shell's printf to turn into line ends, so this prints
  // the same bytes as the keys file below.
  const std::string script = "printf '1 key w\\n2 key space\\n' ";
  struct Case {
    std::string command;
    int code;
  };
  // The first four rows vary the way the script comes in, the next two the way the picture goes
  // out. As the two key commands stay the same, the six pictures must be equal.
  const Case cases[] = {
      {script + "| " + v + " --headless 64x36 --frames 3 --script - --dump-picture a.png", 0},
      {v + " --headless 64x36 --frames 3 --script /dev/stdin --dump-picture b.png < keys", 0},
      {v + " --headless 64x36 --frames 3 --script <(" + script + ") --dump-picture c.png", 0},
      {"mkfifo fifo && (" + script + "> fifo &) && " + v +
           " --headless 64x36 --frames 3 --script fifo --dump-picture d.png",
       0},
      {v + " --headless 64x36 --frames 3 --script keys --dump-picture - | cat > e.png", 0},
      {v + " --headless 64x36 --frames 3 --script keys --dump-picture /dev/stdout > f.png", 0},
      {v + " --help >/dev/full", 3},
      {v + " --version >/dev/full", 3},
  };
  folder.Write("keys", "1 key w\n2 key space\n");
  for (const Case& c : cases) {
    // std::system starts sh, so bash is called by name for the sake of the <(...) row. A
    // pipeline's status is that of its last command: for the row ending in cat, the 0 is cat's,
    // and the proof that the dump worked is the comparison of e.png below.
    const int status = std::system(("bash -c " + Quoted(run + c.command) + " 2>/dev/null").c_str());
    // A shell ended by a signal has no exit status; -1 matches no row and so fails.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code) << c.command;
  }
  // The flip of "w" reached every picture.
  const auto a = ReadPng(folder.path / "a.png");
  for (const char* name : {"b.png", "c.png", "d.png", "e.png", "f.png"})
    EXPECT_EQ(ReadPng(folder.path / name), a) << name;
}

// A picture through a FIFO is read once its writer comes, and shows as the file itself does; with
// no writer, a signal ends the wait.
TEST(Program, PictureThroughAFifo) {
  const fs::path picture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (!fs::exists(picture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  // mkfifo fails when the name is taken, so the FIFO has to be removed before each later command
  // that starts with this text.
  const std::string in = "cd " + Quoted(folder.path.string()) + " && mkfifo fifo && ";
  const std::string v =
      "timeout -s KILL 60 " + Quoted(kVetrina.string()) + " --headless 64x36 --frames 2 --picture ";
  // Opening a FIFO to read waits until someone opens it to write. The writer sleeps a second in a
  // background subshell, so the && chain goes on at once and the program gets there first.
  const std::string late = "((sleep 1; cat " + Quoted(picture.string()) + " > fifo) &) && ";
  // The run on the plain file makes the reference picture; its FIFO stays unused.
  EXPECT_EQ(std::system((in + v + Quoted(picture.string()) + " --dump-picture file.png").c_str()),
            0);
  fs::remove(folder.path / "fifo");
  EXPECT_EQ(std::system((in + late + v + "fifo --dump-picture fifo.png").c_str()), 0);
  EXPECT_EQ(ReadPng(folder.path / "fifo.png"), ReadPng(folder.path / "file.png"));
  fs::remove(folder.path / "fifo");
  // $! is the program's own process, as it is started directly in the background, and wait returns
  // its exit status. The 0 expected below therefore means that it ended by itself on the signal; a
  // process killed by TERM would give 128 + 15 = 143.
  const std::string noWriter = Quoted(kVetrina.string()) +
                               " --headless 64x36 --frames 2 --picture fifo & sleep 1; "
                               "kill -TERM $!; wait $!";
  // The time limit goes around the whole inner shell here, so that $! above is vetrina and not
  // timeout.
  EXPECT_EQ(std::system((in + "timeout -s KILL 60 sh -c " + Quoted(noWriter)).c_str()), 0);
}

// Dumps into devices: copies of the system's null and full devices in the scratch folder (root
// only), so a fault never replaces the machine's own.
TEST(Program, DumpsIntoDevices) {
  ScratchFolder folder;
  const fs::path picture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (!fs::exists(picture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  // With no --picture the program looks for 1.jpg in its working directory. Without it the picture
  // would be empty, and an empty picture is not dumped.
  fs::copy_file(picture, folder.path / "1.jpg");
  // On Linux, character device 1:3 is the null device and 1:7 the full one, which answers every
  // write with "No space left on device".
  if (mknod((folder.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((folder.path / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "making device nodes needs root";
  const Outcome toNull =
      RunVetrina(folder, {"--headless", "64x36", "--frames", "2", "--dump-picture", "null"});
  EXPECT_EQ(toNull.code, 0) << toNull.err;
  const Outcome toFull =
      RunVetrina(folder, {"--headless", "64x36", "--frames", "2", "--dump-master", "full"});
  EXPECT_EQ(toFull.code, 3);
  EXPECT_NE(toFull.err.find("full: No space left on device"), std::string::npos) << toFull.err;
  // A dump that wrote a new file and renamed it over its target would leave a regular file in the
  // device's place.
  for (const char* device : {"null", "full"})
    EXPECT_TRUE(fs::is_character_file(folder.path / device)) << device;
}

// Fixes which passes leave a frame. Space at pass 2 pauses and space at pass 4 goes on, so 2 and 3
// write nothing; pass 6, where key 7 comes, writes nothing either. The numbers in the names are
// pass numbers, with gaps, and not a running count of the files.
TEST(Program, ScriptedHeadlessRunWritesTheFramesShown) {
  ScratchFolder folder;
  folder.Write("keys.txt", "2 key space  # pause\n3 key 9\n4 key space\n6 key 7\n");
  fs::create_directory(folder.path / "frames");
  const Outcome o = RunVetrina(folder, {"--headless", "64x36", "--frames", "7", "--script",
                                        "keys.txt", "--dump-frames", "frames"});
  ASSERT_EQ(o.code, 0) << o.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder.path / "frames"))
    written.push_back(entry.path().filename().string());
  // A directory is listed in no particular order. The numbers are padded with zeros, so sorting by
  // name also sorts by pass.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"frame-000001.png", "frame-000004.png",
                                               "frame-000005.png", "frame-000007.png"}));
  const PixelBuffer frame = ReadPng((folder.path / "frames/frame-000001.png").string());
  EXPECT_EQ(frame.Width(), 64);
  EXPECT_EQ(frame.Height(), 36);
}

TEST(Program, TurnedGlyphsAreKeptForTheNextRunInTheUsersCache) {
  // The rocking texts' glyphs go into the cache; a later run reads them and shows the same frames.
  ScratchFolder folder;
  // Runs 30 passes into a new folder and joins the bytes of the PNG files in order, so that one
  // string comparison covers a whole run. ReadText gives an empty string for a file that is not
  // there. The exit code is checked with EXPECT, as gtest's ASSERT can only be used in functions
  // that return void.
  const auto frames = [&](const std::string& env, const std::string& into) {
    fs::create_directory(folder.path / into);
    const Outcome o =
        RunVetrina(folder, {"--headless", "640x360", "--frames", "30", "--dump-frames", into}, env);
    EXPECT_EQ(o.code, 0) << o.err;
    std::string all;
    for (std::int32_t pass = 1; pass <= 30; ++pass) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
      all += ReadText(folder.path / (into + name));
    }
    return all;
  };
  const std::string cache = "env XDG_CACHE_HOME=" + Quoted((folder.path / "cache").string());
  const std::string first = frames(cache, "first");
  const fs::path file = folder.path / "cache/vetrina/turned-glyphs";
  ASSERT_TRUE(fs::exists(file));
  // Taken before the second run: if the size is the same afterwards, nothing was added to the
  // cache.
  const std::uintmax_t written = fs::file_size(file);
  EXPECT_GT(written, 100000u);
  // The cache is private to its user: mode 0600 for the file and 0700 for the folder made around
  // it.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(frames(cache, "again"), first);
  EXPECT_EQ(fs::file_size(file), written) << "the second run rendered glyphs again";
  // Without XDG_CACHE_HOME, ~/.cache; with neither, or one that cannot be made, no file at all.
  EXPECT_EQ(frames("env -u XDG_CACHE_HOME HOME=" + Quoted(folder.path.string()), "home"), first);
  EXPECT_TRUE(fs::exists(folder.path / ".cache/vetrina/turned-glyphs"));
  EXPECT_EQ(frames("env -u XDG_CACHE_HOME -u HOME", "none"), first);
  // Nobody, not even root, can make a folder in /proc, so this path fails on every Linux machine.
  EXPECT_EQ(frames("env XDG_CACHE_HOME=/proc/vetrina", "unmade"), first);
}

TEST(Program, ACacheOnAFullDiskKeepsWhatFitsAndTheFramesStayTheSame) {
  // A cache of 96 KB fills in the first run; a second run finds it full. Both draw the frames of
  // a run with no cache, and say nothing.
  const fs::path picture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (!fs::exists(picture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  // Without 1.jpg the program prints a line about it, which would break the exact comparison of
  // the output below.
  fs::copy_file(picture, folder.path / "1.jpg");
  fs::create_directories(folder.path / "cache");
  // A trial run of the mount in a namespace that ends at once: -r maps the user to root and -m
  // gives a private mount table. Where the system forbids either, the test is skipped and does not
  // fail.
  if (std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=96k none " +
                   Quoted((folder.path / "cache").string()) + "' 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "no mount namespace for a tmpfs";
  // $1 is the scratch folder and $2 the program. Both runs and the stat share one script because
  // the tmpfs vanishes with its namespace when the script ends. The frames go beside the mount and
  // not into it, so the 96 KB are left to the cache.
  folder.Write("run.sh", R"sh(cd "$1" && mount -t tmpfs -o size=96k none cache || exit 1
for run in first second; do
  mkdir "$run" && XDG_CACHE_HOME="$PWD/cache" "$2" --headless 640x360 --frames 30 \
    --dump-frames "$run" 2>&1
  echo "code=$?"
done
echo "kept=$(stat -c %s cache/vetrina/turned-glyphs)"
)sh");
  std::string out;
  const std::string command =
      "timeout -s KILL 120 unshare -rm sh " + Quoted((folder.path / "run.sh").string()) + " " +
      Quoted(folder.path.string()) + " " + Quoted(kVetrina.string()) + " </dev/null 2>&1";
  // If popen fails, out stays empty and the checks below report it.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  // The script sends both of the program's streams here, so a single word from either run would
  // stand before its "code=" and break the equality.
  EXPECT_EQ(out.substr(0, out.find("kept=")), "code=0\ncode=0\n") << out;
  const std::size_t kept = std::stoul(out.substr(out.find("kept=") + 5));
  EXPECT_GT(kept, 16u) << out;
  // 96 << 10 is 98304 bytes, the size of the mount, which the file cannot exceed.
  EXPECT_LE(kept, 96u << 10) << out;
  fs::create_directory(folder.path / "none");
  // The reference run cannot make a cache at all, so it draws every glyph without one.
  const Outcome none =
      RunVetrina(folder, {"--headless", "640x360", "--frames", "30", "--dump-frames", "none"},
                 "env XDG_CACHE_HOME=/proc/vetrina");
  ASSERT_EQ(none.code, 0) << none.err;
  for (std::int32_t pass = 1; pass <= 30; ++pass) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", pass);
    const std::string want = ReadText(folder.path / "none" / name);
    EXPECT_EQ(ReadText(folder.path / "first" / name), want) << name;
    EXPECT_EQ(ReadText(folder.path / "second" / name), want) << name;
  }
}

// With no --frames the run still ends by itself. Looking on both sides of the limit pins it: frame
// 500 is there and frame 501 is not.
TEST(Program, HeadlessRunWithoutFramesMakes500Passes) {
  ScratchFolder folder;
  fs::create_directory(folder.path / "frames");
  const Outcome o = RunVetrina(folder, {"--headless", "16x9", "--dump-frames", "frames"});
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(fs::exists(folder.path / "frames/frame-000500.png"));
  EXPECT_FALSE(fs::exists(folder.path / "frames/frame-000501.png"));
}

TEST(Program, EmptyPictureIsNotDumped) {
  ScratchFolder folder;
  folder.Write("empty.jpg", "");
  // A file of no bytes counts as an empty picture and the run succeeds, while a picture that is
  // missing ends with exit code 2. Both dumps are asked for at once, and each has to say why it
  // wrote nothing.
  const Outcome o =
      RunVetrina(folder, {"--headless", "64x36", "--frames", "2", "--picture", "empty.jpg",
                          "--dump-picture", "p.png", "--dump-master", "m.png"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.err.find("the picture is empty"), std::string::npos) << o.err;
  // Neither message contains the other, so each search proves a line of its own.
  EXPECT_NE(o.err.find("the original picture is empty"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(folder.path / "p.png"));
  EXPECT_FALSE(fs::exists(folder.path / "m.png"));
}

// Without 1.jpg the run goes on and says so in one line (but not as a screensaver, whose log
// would have it at every start); with it, not a word.
TEST(Program, AMissingPictureIsNamed) {
  ScratchFolder folder;
  const std::vector<std::string> args = {"--headless", "64x36", "--frames", "2"};
  Outcome o = RunVetrina(folder, args);
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(o.err.starts_with("vetrina: no 1.jpg in the working directory; ")) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // Two ways to run as a screensaver: a window id in the environment, or, for the empty string,
  // the --root option. With no display both end with code 1, and the missing picture must not be
  // mentioned on the way.
  for (const char* lent : {"XSCREENSAVER_WINDOW=0x200008 ", ""}) {
    const std::string prefix = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + lent;
    o = RunVetrina(folder, {"--frames", "2", lent[0] == 0 ? "--root" : "--mute"}, prefix);
    EXPECT_EQ(o.code, 1) << lent;
    EXPECT_EQ(o.err.find("1.jpg"), std::string::npos) << lent << o.err;
  }
  // From here on the picture is present, and the same arguments as in the first run must leave
  // standard error empty.
  fs::copy_file(fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg", folder.path / "1.jpg");
  o = RunVetrina(folder, args);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
}

// --fps writes its figures in the top left corner and touches nothing else.
TEST(Program, FpsOverlayDrawsInTheCornerOnly) {
  ScratchFolder folder;
  // Returns the third frame of a fresh run. Two runs are comparable because a headless run draws
  // the same picture at the same pass.
  auto frame = [&](const std::string& name, std::vector<std::string> extra) {
    fs::create_directory(folder.path / name);
    std::vector<std::string> args = {"--headless", "320x180",       "--frames",
                                     "3",          "--dump-frames", name};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunVetrina(folder, args).code, 0);
    return ReadPng((folder.path / name / "frame-000003.png").string());
  };
  const PixelBuffer plain = frame("plain", {}), counted = frame("fps", {"--fps"});
  ASSERT_EQ(plain.Width(), counted.Width());
  int cornerChanges = 0, elsewhereChanges = 0;
  for (std::int32_t y = 0; y < plain.Height(); ++y) {
    for (std::int32_t x = 0; x < plain.Width(); ++x) {
      // The corner is 160 pixels wide and 30 high: a change at (159, 29) belongs to it, while one
      // at (160, 29) or (159, 30) counts as elsewhere.
      if (plain.At(x, y) == counted.At(x, y)) continue;
      (x < 160 && y < 30 ? cornerChanges : elsewhereChanges) += 1;
    }
  }
  // A lower bound, so that a few stray pixels do not pass for figures.
  EXPECT_GT(cornerChanges, 100);
  EXPECT_EQ(elsewhereChanges, 0);
}

TEST(Program, PictureDumpsAreOnePixelNarrowerThanTheDesktop) {
  const fs::path picture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (!fs::exists(picture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  fs::copy_file(picture, folder.path / "1.jpg");
  const Outcome o = RunVetrina(folder, {"--headless", "320x180", "--frames", "2", "--dump-picture",
                                        "p.png", "--dump-master", "m.png"});
  ASSERT_EQ(o.code, 0) << o.err;
  const PixelBuffer current = ReadPng((folder.path / "p.png").string());
  const PixelBuffer master = ReadPng((folder.path / "m.png").string());
  // The canvas is 320 wide, so both dumps have 320 - 1 = 319 columns.
  EXPECT_EQ(current.Width(), 319);
  EXPECT_EQ(master.Width(), 319);
  EXPECT_EQ(current.Height(), master.Height());
  EXPECT_NE(current, master);  // the start-up tone step changed the current picture only
}

// A 64 KiB tmpfs in a mount namespace of our own (unshare) fills after a few frames, written on
// the writer threads: the run ends with exit 3 and the reason, and every file left is a whole PNG.
TEST(Program, AFullDiskEndsTheFrameDumps) {
  const fs::path picture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (!fs::exists(picture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  fs::create_directories(folder.path / "tiny");
  fs::create_directories(folder.path / "kept");
  const std::string tiny = Quoted((folder.path / "tiny").string());
  if (std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + tiny + "' 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "no mount namespace for a tmpfs";
  // No --frames is given, so only the full disk can stop the run before its 500 passes. The exit
  // code is echoed before cp, which would replace $?, and cp must run inside the script, since the
  // tmpfs and its files are gone once the namespace ends.
  folder.Write("run.sh", "mount -t tmpfs -o size=64k none " + tiny + " && " +
                             Quoted(kVetrina.string()) + " --picture " + Quoted(picture.string()) +
                             " --headless 160x90 --dump-frames " + tiny +
                             " 2>&1; echo code=$?; cp " + tiny + "/* " +
                             Quoted((folder.path / "kept").string()) + "\n");
  std::string out;
  if (FILE* pipe = popen(("timeout -s KILL 120 unshare -rm sh " +
                          Quoted((folder.path / "run.sh").string()) + " </dev/null 2>&1")
                             .c_str(),
                         "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
  EXPECT_NE(out.find("code=3"), std::string::npos) << out;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder.path / "kept")) {
    ++files;
    // ReadPng has to decode each file that was left, so a frame cut off by the full disk must not
    // remain under its name.
    EXPECT_EQ(ReadPng(entry.path().string()).Width(), 160) << entry.path();
  }
  EXPECT_GT(files, 0u);
  // 500 files would mean that the disk never filled.
  EXPECT_LT(files, 500u);
}

}  // namespace
}  // namespace vetrina
