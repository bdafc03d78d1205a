// Peers that never answer, and ends that come at any moment of start-up: SIGTERM, SIGINT and
// SIGHUP end the program with 0 while it waits for an X server or an audio server that accept and
// never answer, or for a window manager that never maps its window; Escape ends it though its
// audio server never answers; killed at any moment of start-up, it leaves no System V segment.
#include <gtest/gtest.h>
// Xlib's macros come after GoogleTest's headers.
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "tests/reliability/child.h"
#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using testing::Folder;

// Long enough for any sound end, short enough that a hang fails the test instead of stalling it.
constexpr auto kEndPatience = std::chrono::seconds(10);
constexpr int kPollMs = 20;

// A unix socket that takes connections and never says a word.
class SilentSocket {
 public:
  explicit SilentSocket(std::string path) : path_(std::move(path)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) return;
    path_.copy(address.sun_path, path_.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                     listen(fd_, 8) != 0)) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SilentSocket() {
    for (int peer : peers_) close(peer);
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
  }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

  bool Listening() const { return fd_ >= 0; }
  // Waits for a client to connect, and keeps it waiting; false when none came.
  bool TakeClient() {
    return testing::WaitUntil([&] {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, kPollMs) <= 0) return false;
      const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer >= 0) peers_.push_back(peer);
      return peer >= 0;
    });
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::vector<int> peers_;
};

// An X server that never answers, on the first free display number from 600; DISPLAY for it.
std::unique_ptr<SilentSocket> SilentXServer(std::string& display) {
  mkdir("/tmp/.X11-unix", 01777);
  for (int n = 600; n < 700; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(lock.c_str(), F_OK) == 0) continue;
    auto server = std::make_unique<SilentSocket>("/tmp/.X11-unix/X" + std::to_string(n));
    if (!server->Listening()) continue;
    display = std::string(":").append(std::to_string(n));
    return server;
  }
  return nullptr;
}

std::string ExitText(const testing::Ended& e) {
  std::string text = e.hung ? "hung, signal " : "signal ";
  text.append(std::to_string(e.signal)).append(", ").append(e.err);
  return text;
}

void ExpectQuietEnd(const testing::Child& child) {
  const testing::Ended ended = testing::WaitChild(child, kEndPatience);
  EXPECT_TRUE(ended.exited) << ExitText(ended);
  EXPECT_EQ(ended.code, 0) << ExitText(ended);
}

const std::pair<int, const char*> kEndSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

TEST(StuckPeers, EndSignalsEndTheWaitForASilentXServer) {
  std::string display;
  const auto server = SilentXServer(display);
  ASSERT_NE(server, nullptr);
  Folder folder;
  for (const auto& [signal_number, name] : kEndSignals) {
    SCOPED_TRACE(name);
    const testing::Child child = testing::StartChild(folder, {"--window", "320x240"}, false,
                                                     {"DISPLAY=" + display, "WAYLAND_DISPLAY="});
    ASSERT_TRUE(server->TakeClient());  // now it waits for the server's answer
    kill(child.pid, signal_number);
    ExpectQuietEnd(child);
  }
}

class OnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::XServer::Installed()) GTEST_SKIP() << "no Xvfb";
    server = testing::XServer::Start();
    ASSERT_NE(server, nullptr);
  }
  std::unique_ptr<testing::XServer> server;
  Folder folder;
};

TEST_F(OnXvfb, ASilentAudioServerHoldsNeitherEscapeNorASignal) {
  const std::string path = folder.path.string() + "/pulse";
  SilentSocket pulse(path);
  ASSERT_TRUE(pulse.Listening());
  const std::vector<std::string> env = {"PULSE_SERVER=unix:" + path, "SDL_AUDIODRIVER=pulse"};
  {
    SCOPED_TRACE("Escape");
    std::FILE* script = std::fopen((folder / "esc.keys").c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fputs("30 key esc\n", script);
    std::fclose(script);
    const testing::Child child =
        testing::StartChild(folder, {"--window", "320x240", "--script", "esc.keys"}, false, env);
    ASSERT_TRUE(pulse.TakeClient());
    ExpectQuietEnd(child);
  }
  for (const auto& [signal_number, name] : kEndSignals) {
    SCOPED_TRACE(name);
    const testing::Child child = testing::StartChild(folder, {"--window", "320x240"}, false, env);
    ASSERT_TRUE(pulse.TakeClient());
    kill(child.pid, signal_number);
    ExpectQuietEnd(child);
  }
}

// A window manager that takes every map request and maps nothing.
struct BusyWindowManager {
  Display* display = XOpenDisplay(nullptr);
  BusyWindowManager() {
    if (display == nullptr) return;
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
  }
  ~BusyWindowManager() {
    if (display != nullptr) XCloseDisplay(display);
  }
  // The next window that asks to be mapped; 0 when none asks.
  Window NextMapRequest() {
    Window asked = 0;
    testing::WaitUntil([&] {
      while (asked == 0 && XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapRequest) asked = e.xmaprequest.window;
      }
      return asked != 0;
    });
    return asked;
  }
};

TEST_F(OnXvfb, EndSignalsEndTheWaitForAWindowsMap) {
  BusyWindowManager manager;
  ASSERT_NE(manager.display, nullptr);
  for (const auto& [signal_number, name] : kEndSignals) {
    SCOPED_TRACE(name);
    const testing::Child child = testing::StartChild(folder, {"--window", "320x240"});
    ASSERT_NE(manager.NextMapRequest(), 0u);
    kill(child.pid, signal_number);
    ExpectQuietEnd(child);
  }
}

TEST_F(OnXvfb, EscapeWhileWaitingForTheMapEndsOnceMapped) {
  BusyWindowManager manager;
  ASSERT_NE(manager.display, nullptr);
  const testing::Child child = testing::StartChild(folder, {"--window", "320x240"});
  const Window window = manager.NextMapRequest();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testing::RunTool({"xdotool", "key", "--window", std::to_string(window), "Escape"}));
  XMapWindow(manager.display, window);
  XSync(manager.display, False);
  ExpectQuietEnd(child);
}

// The segments that processes of `creators` made and left behind (`ipcs -m -p`: id, owner, cpid).
int SegmentsLeftBy(const std::set<pid_t>& creators) {
  std::FILE* ipcs = popen("ipcs -m -p", "r");
  if (ipcs == nullptr) return -1;
  int left = 0;
  char line[256];
  while (std::fgets(line, sizeof line, ipcs) != nullptr) {
    std::istringstream fields(line);
    long id = 0, cpid = 0;
    std::string owner;
    if (fields >> id >> owner >> cpid && creators.count(pid_t(cpid)) > 0) ++left;
  }
  return pclose(ipcs) == 0 ? left : -1;
}

// Random moments of start-up, and the one that lasts: the wait for a busy window manager's map,
// when the window's memory exists but the server has not attached it yet.
TEST_F(OnXvfb, KilledAtAnyMomentOfStartUpLeavesNoSegment) {
  std::random_device seed;
  const unsigned s = seed();
  SCOPED_TRACE("seed " + std::to_string(s));
  std::mt19937 random(s);
  std::uniform_int_distribution<int> moment_ms(0, 400);
  std::set<pid_t> children;
  const auto end_run = [&](const testing::Child& child, int run) {
    children.insert(child.pid);
    kill(child.pid, run % 2 == 0 ? SIGKILL : SIGHUP);
    testing::WaitChild(child, kEndPatience);
  };
  for (int run = 0; run < 30; ++run) {
    const testing::Child child = testing::StartChild(folder, {"--window", "640x480"});
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
    end_run(child, run);
  }
  BusyWindowManager manager;
  ASSERT_NE(manager.display, nullptr);
  for (int run = 0; run < 2; ++run) {
    const testing::Child child = testing::StartChild(folder, {"--window", "640x480"});
    EXPECT_NE(manager.NextMapRequest(), 0u);
    end_run(child, run);
  }
  EXPECT_EQ(SegmentsLeftBy(children), 0);
}

}  // namespace
}  // namespace vetrina
