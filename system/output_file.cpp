#include "system/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "system/console.h"

namespace vetrina {

namespace {

// --- the registry of named temporaries, read by the signal handler and the end's watchdog

enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[8];

extern "C" void OnEndingSignal(int signal_number) {
  const int saved = errno;
  RemoveLiveTemporaries();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  errno = saved;
}

// Signals still at their default action would end the program with a temporary on the disk.
void CatchEndingSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old = {};
      if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action = {};
      action.sa_handler = OnEndingSignal;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
  });
}

int TakeSlot() {
  CatchEndingSignals();
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

// Frees the slot; its file is removed unless it was renamed away.
void ReleaseSlot(int slot, bool remove) {
  if (slot < 0) return;
  if (remove && slots[slot].state.load() == kLive) ::unlink(slots[slot].path);
  slots[slot].state.store(kFree);
}

std::string RandomName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[12];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    for (auto& r : random) r = static_cast<unsigned char>(std::rand());
  std::string name = ".vetrina-";
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Gives the file that `make` creates at a fresh "<folder>/.vetrina-<random>" a slot of the
// registry. The slot says live before the file exists, so no signal and no other thread ending
// the program can come between its making and its registration. `make` returns 0 or errno.
template <typename Make>
int MakeNamed(const std::string& folder, int& slot, Make make) {
  slot = TakeSlot();
  if (slot < 0) return EMFILE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + "/" + RandomName();
    if (name.size() >= PATH_MAX) break;
    slots[slot].state.store(kFilling);
    std::memcpy(slots[slot].path, name.c_str(), name.size() + 1);
    slots[slot].state.store(kLive);
    const int error = make(slots[slot].path);
    if (error == 0) return 0;
    slots[slot].state.store(kFilling);  // the name is not ours: never remove it
    if (error != EEXIST) {
      ReleaseSlot(std::exchange(slot, -1), false);
      return error;
    }
  }
  ReleaseSlot(std::exchange(slot, -1), false);
  return ENAMETOOLONG;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file in folder, open for reading and writing, with no name where the file system allows
// it (slot -1), else a named temporary in the registry. 0 or errno.
int CreateScratch(const std::string& folder, int& fd, int& slot) {
  slot = -1;
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd >= 0 && ::access(ProcName(fd).c_str(), F_OK) == 0) return 0;
  if (fd >= 0) {
    ::close(fd);  // without /proc it could never be given its name
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }
  return MakeNamed(folder, slot, [&](const char* name) {
    fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 ? 0 : errno;
  });
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

// --- where the bytes go

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

enum class Kind { Replace, InPlace, Stream, StandardOutput };

struct Target {
  Kind kind = Kind::Replace;
  std::string path;  // where the chain of links ends
  bool exists = false;
  struct stat info = {};
  int error = 0;
  bool plantedLink = false;

  std::string Problem() const {
    if (plantedLink)
      return "a symbolic link in a sticky world-writable folder, owned by neither us nor the "
             "folder's owner; not followed";
    return error != 0 ? std::strerror(error) : "";
  }
};

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// The kernel's protected_symlinks rule: a link in a sticky world-writable folder is followed only
// by its owner or when the folder's owner owns it too.
bool Planted(const std::string& link, const struct stat& linkInfo) {
  struct stat folder = {};
  if (::stat(Folder(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folder.st_uid;
}

Target Resolve(std::string path) {
  Target t;
  if (path.empty()) {
    t.error = ENOENT;
    return t;
  }
  if (NamesStandardOutput(path)) {
    t.kind = Kind::StandardOutput;
    return t;
  }
  for (int hop = 0;; ++hop) {
    if (hop > 40) {
      t.error = ELOOP;
      return t;
    }
    t.path = path;
    if (::lstat(path.c_str(), &t.info) != 0) {
      if (errno != ENOENT) t.error = errno;
      break;
    }
    if (!S_ISLNK(t.info.st_mode)) {
      t.exists = true;
      break;
    }
    if (Planted(path, t.info)) {
      t.plantedLink = true;
      return t;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) {
      t.error = errno;
      return t;
    }
    const std::string next(target, static_cast<std::size_t>(n));
    path = next.starts_with('/') ? next : Folder(path) + "/" + next;
  }
  if (t.error != 0) return t;
  const bool folderWritable = ::access(Folder(t.path).c_str(), W_OK | X_OK) == 0;
  if (!t.exists) {
    if (!folderWritable) t.error = errno;
  } else if (S_ISDIR(t.info.st_mode)) {
    t.error = EISDIR;
  } else if (::access(t.path.c_str(), W_OK) != 0) {
    t.error = errno;
  } else if (!S_ISREG(t.info.st_mode)) {
    t.kind = Kind::Stream;
  } else if (t.info.st_nlink > 1 || !folderWritable) {
    t.kind = Kind::InPlace;
  }
  return t;
}

// --- writing

int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// All of `from`'s bytes, from its start, written to `to`.
int CopyAll(int from, int to) {
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::sendfile(to, from, &at, std::size_t{1} << 30);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    break;  // no sendfile between these two: by hand
  }
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::pread(from, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int error =
            WriteAll(to, {reinterpret_cast<std::uint8_t*>(chunk), static_cast<std::size_t>(n)}))
      return error;
    at += n;
  }
}

// Opens what a target other than a replacement writes into; the standard output is shared, not
// opened. `write` gets the descriptor and returns 0 or errno; the bytes are then flushed.
template <typename Write>
int WriteInto(const Target& t, Write write) {
  const bool shared = t.kind == Kind::StandardOutput;
  const int fd = shared ? OriginalStandardOutput()
                        : ::open(t.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC |
                                                     (t.kind == Kind::InPlace ? O_TRUNC : 0));
  if (fd < 0) return shared ? EBADF : errno;
  int error = write(fd);
  // A device, a pipe or a terminal may not support fsync; their writes were checked already.
  if (!error && ::fsync(fd) != 0 &&
      (t.kind == Kind::InPlace || (errno != EINVAL && errno != EROFS)))
    error = errno;
  if (!shared && ::close(fd) != 0 && !error) error = errno;
  return error;
}

// The scratch file, flushed, takes the target's name (and, replacing a file, its mode).
int RenameOver(const Target& t, int fd, int& slot) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, t.exists ? t.info.st_mode & 07777 : 0666 & ~mask) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  if (slot < 0) {
    const std::string source = ProcName(fd);
    if (const int error = MakeNamed(Folder(t.path), slot, [&](const char* name) {
          return ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
        }))
      return error;
  }
  if (::rename(slots[slot].path, t.path.c_str()) != 0) return errno;
  ReleaseSlot(std::exchange(slot, -1), false);
  return 0;
}

}  // namespace

std::string CheckOutputFile(const std::string& path) { return Resolve(path).Problem(); }

std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const Target t = Resolve(path);
  if (auto problem = t.Problem(); !problem.empty()) return problem;
  if (t.kind != Kind::Replace) {
    const int error = WriteInto(t, [&](int fd) { return WriteAll(fd, bytes); });
    return error ? std::strerror(error) : "";
  }
  auto opened = OutputFile::Open(path);
  if (auto* problem = std::get_if<std::string>(&opened)) return *problem;
  OutputFile& file = std::get<OutputFile>(opened);
  if (const int error = WriteAll(file.Fd(), bytes)) return std::strerror(error);
  return file.Commit();
}

void RemoveLiveTemporaries() {
  for (Slot& s : slots)
    if (s.state.load() == kLive) ::unlink(s.path);
}

std::variant<OutputFile, std::string> OutputFile::Open(const std::string& path) {
  const Target t = Resolve(path);
  if (auto problem = t.Problem(); !problem.empty()) return problem;
  OutputFile file;
  file.path_ = path;
  file.inPlace_ = t.kind != Kind::Replace;
  const std::string folder = file.inPlace_ ? TemporaryFolder() : Folder(t.path);
  if (const int error = CreateScratch(folder, file.fd_, file.slot_)) return std::strerror(error);
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      inPlace_(other.inPlace_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    slot_ = std::exchange(other.slot_, -1);
    inPlace_ = other.inPlace_;
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  ReleaseSlot(std::exchange(slot_, -1), true);
}

std::string OutputFile::ReadBackName() const { return ProcName(fd_); }

std::string OutputFile::Commit() {
  if (fd_ < 0) return std::strerror(EBADF);
  // What path names now: a file may have come or gone since Open.
  Target t = Resolve(path_);
  if (auto problem = t.Problem(); !problem.empty()) return problem;
  int error = 0;
  if (t.kind == Kind::Replace && inPlace_) t.kind = Kind::InPlace;  // the scratch lies elsewhere
  if (t.kind == Kind::Replace) {
    error = RenameOver(t, fd_, slot_);
  } else if (t.kind == Kind::InPlace && !t.exists) {
    const int out = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = out < 0 ? errno : CopyAll(fd_, out);
    if (out >= 0 && !error && ::fsync(out) != 0) error = errno;
    if (out >= 0 && ::close(out) != 0 && !error) error = errno;
  } else {
    error = WriteInto(t, [&](int out) { return CopyAll(fd_, out); });
  }
  Discard();
  return error ? std::strerror(error) : "";
}

}  // namespace vetrina
