#include "system/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vetrina {

namespace {

// --- the registry of live temporaries, read by the signal handler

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

// Holds back the ending signals for its lifetime, so that a file and its slot in the registry
// change together: a signal between creating the file and marking the slot live would leave it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// A registered temporary, unregistered (and removed unless kept) when it goes.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary() { Release(false); }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  // Creates a new file "<folder>/.vetrina-<random>" (mode 0666 less the umask); errno on failure.
  int Create(const std::string& folder) {
    CatchEndingSignals();
    for (Slot& s : slots) {
      int expected = kFree;
      if (s.state.compare_exchange_strong(expected, kFilling)) {
        slot_ = &s;
        break;
      }
    }
    if (!slot_) return EMFILE;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = folder + "/.vetrina-" + RandomName();
      if (name.size() >= PATH_MAX) return ENAMETOOLONG;
      std::memcpy(slot_->path, name.c_str(), name.size() + 1);
      const EndingSignalsHeld held;
      fd_ = ::open(slot_->path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        slot_->state.store(kLive);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  int Fd() const { return fd_; }
  const char* Path() const { return slot_->path; }
  // The file has been renamed: the name is no longer ours to remove.
  void Keep() { Release(true); }
  // Closes the file; errno on failure.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  static std::string RandomName() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[12];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
      for (auto& r : random) r = static_cast<unsigned char>(std::rand());
    std::string name;
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    return name;
  }
  void Release(bool keep) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!slot_) return;
    if (!keep && slot_->state.load() == kLive) ::unlink(slot_->path);
    slot_->state.store(kFree);
    slot_ = nullptr;
  }

  Slot* slot_ = nullptr;
  int fd_ = -1;
};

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

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct Resolved {
  std::string path;
  int error = 0;  // errno of the resolution
  bool exists = false;
  struct stat info = {};
};

// The path the chain of symlinks at path ends at, and what is there.
Resolved FollowLinks(std::string path) {
  for (int hop = 0; hop <= 40; ++hop) {
    Resolved r{path};
    if (::lstat(path.c_str(), &r.info) != 0) {
      if (errno != ENOENT) r.error = errno;
      return r;
    }
    r.exists = true;
    if (!S_ISLNK(r.info.st_mode)) return r;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return {path, errno};
    const std::string next(target, static_cast<std::size_t>(n));
    path = next.starts_with('/') ? next : Folder(path) + "/" + next;
  }
  return {path, ELOOP};
}

// A device, a FIFO or a shared regular file: written where it is.
int WriteInPlace(const std::string& path, std::span<const std::uint8_t> bytes, bool regular) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  // A device or a FIFO may not support fsync; their writes have been checked already.
  if (!error && ::fsync(fd) != 0 && (regular || (errno != EINVAL && errno != EROFS))) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

int ReplaceAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                      const struct stat* old) {
  Temporary temp;
  if (const int error = temp.Create(Folder(path))) return error;
  if (const int error = WriteAll(temp.Fd(), bytes)) return error;
  if (old && ::fchmod(temp.Fd(), old->st_mode & 07777) != 0) return errno;
  if (::fsync(temp.Fd()) != 0) return errno;
  if (const int error = temp.Close()) return error;
  if (::rename(temp.Path(), path.c_str()) != 0) return errno;
  temp.Keep();
  return 0;
}

}  // namespace

std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return std::strerror(ENOENT);
  const Resolved r = FollowLinks(path);
  int error = r.error;
  if (error == 0) {
    if (!r.exists) {
      error = ReplaceAtomically(r.path, bytes, nullptr);
    } else if (S_ISDIR(r.info.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(r.info.st_mode) || r.info.st_nlink > 1) {
      error = WriteInPlace(r.path, bytes, S_ISREG(r.info.st_mode));
    } else {
      error = ReplaceAtomically(r.path, bytes, &r.info);
    }
  }
  return error ? std::strerror(error) : std::string();
}

void RemoveLiveTemporaries() {
  for (Slot& s : slots)
    if (s.state.load() == kLive) ::unlink(s.path);
}

}  // namespace vetrina
