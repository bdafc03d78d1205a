// A private Xvfb for the life of a benchmark program, started with -displayfd (so it takes a free
// display number); DISPLAY points at it once it accepts connections. The server stays up when its
// last client leaves (-noreset), as a desktop does, and its root is black (-br). QuietStderr
// sends the calling process's standard error to /dev/null.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vetrina::test {

inline void QuietStderr() {
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 2);
}

class Xvfb {
 public:
  explicit Xvfb(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      QuietStderr();
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset", "-br", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    display_ = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool Up() const { return !display_.empty(); }
  pid_t Pid() const { return pid_; }

 private:
  // Xvfb writes the display number and a new line once it accepts connections.
  static std::string ReadDisplayNumber(int fd) {
    std::string number;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? "" : ":" + number;
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vetrina::test
