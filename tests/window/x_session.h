// A private X server for the window tests, and the tools that act on it.
//
// XServer::Start() runs `Xvfb -screen 0 1280x720x24` on a display number it picks itself
// (-displayfd), points DISPLAY at it and connects; nullptr when it does not come up. Tests skip
// only when XServer::Installed() is false. The destructor ends the server, and the server ends
// with the test process too, one that crashed among them (SIGTERM on the death of the thread
// that started it). The helpers poll with a
// timeout of a few seconds instead of sleeping a fixed time.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/canvas.h"
#include "system/display_backend.h"

extern char** environ;

namespace vetrina::testing {

inline constexpr auto kPatience = std::chrono::seconds(8);

// Polls cond until it holds or the patience runs out; returns its last value.
template <class Cond>
bool WaitUntil(Cond cond) {
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Runs a program (looked up in PATH) with stdout and stderr on /dev/null; its pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The program's path in PATH, or "" where it is not.
inline std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// As Spawn, for a program that must not outlive the calling thread (a server a crashed test would
// leave running); the child only calls what is safe after fork before it execs.
inline pid_t SpawnTied(const std::vector<std::string>& args) {
  const std::string program = FindInPath(args.at(0));
  if (program.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Runs a program to its end; true when it exited with 0.
inline bool RunTool(const std::vector<std::string>& args) {
  pid_t pid = Spawn(args);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class XServer {
 public:
  static bool Installed() { return !FindInPath("Xvfb").empty(); }

  // `options` go to Xvfb after the test's own (-auth, -listen tcp).
  static std::unique_ptr<XServer> Start(const std::vector<std::string>& options = {}) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          "1280x720x24",
                                     "-nolisten", "tcp",        "-noreset"};
    args.insert(args.end(), options.begin(), options.end());
    pid_t pid = SpawnTied(args);
    close(fds[1]);
    std::unique_ptr<XServer> server(new XServer(pid));
    std::string number = ReadLine(fds[0]);
    close(fds[0]);
    if (pid <= 0 || number.empty()) return nullptr;
    server->name_ = ":" + number;
    setenv("DISPLAY", server->name_.c_str(), 1);
    server->display_ = XOpenDisplay(server->name_.c_str());
    if (server->display_ == nullptr) return nullptr;
    return server;
  }

  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  Display* display() const { return display_; }
  // The display's name, ":N".
  const std::string& name() const { return name_; }
  // The server's process, for tests that stop it.
  pid_t pid() const { return pid_; }

  // The screen's pixels in the rectangle, as canvas words (XRGB).
  Canvas Shot(int x, int y, int width, int height) const {
    Canvas shot(width, height);
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        shot.At(col, row) = static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // Asks every top-level window that takes WM_DELETE_WINDOW to close, as a window manager's close
  // command does; false when there is none.
  bool CloseWindows() const {
    Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    bool sent = false;
    for (unsigned i = 0; i < count; ++i) {
      if (!TakesDelete(children[i], del)) continue;
      XEvent e = {};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(del);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, children[i], False, NoEventMask, &e);
      sent = true;
    }
    if (children != nullptr) XFree(children);
    XFlush(display_);
    return sent;
  }

 private:
  explicit XServer(pid_t pid) : pid_(pid) {}

  bool TakesDelete(Window w, Atom del) const {
    Atom* atoms = nullptr;
    int n = 0;
    if (XGetWMProtocols(display_, w, &atoms, &n) == 0) return false;
    bool found = false;
    for (int k = 0; k < n; ++k) found = found || atoms[k] == del;
    XFree(atoms);
    return found;
  }

  static std::string ReadLine(int fd) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fd, &c, 1) != 1 || c == '\n') return line;
      line.push_back(c);
    }
    return {};
  }

  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// An InputSink that keeps everything it gets, for the test thread to wait on.
class RecordingSink : public InputSink {
 public:
  void PostKey(std::string key) override {
    std::lock_guard lock(mutex_);
    keys_.push_back(std::move(key));
  }
  void PostClick(std::int32_t count, std::int32_t x, std::int32_t y) override {
    std::lock_guard lock(mutex_);
    clicks_.push_back({count, x, y});
  }
  void PostClose() override {
    std::lock_guard lock(mutex_);
    ++closes_;
  }
  std::vector<std::string> Keys() {
    std::lock_guard lock(mutex_);
    return keys_;
  }
  std::vector<Click> Clicks() {
    std::lock_guard lock(mutex_);
    return clicks_;
  }
  int Closes() {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> keys_;
  std::vector<Click> clicks_;
  int closes_ = 0;
};

}  // namespace vetrina::testing
