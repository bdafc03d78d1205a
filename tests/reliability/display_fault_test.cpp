// Faults of the display, on a private Xvfb: a window manager's close, SIGTERM and SIGINT end the
// presentation with 0; the X server going away, the window destroyed or its connection killed by
// another client end it with one line and code 4, never a hang or an abort; a missing audio device
// leaves it running, silent.
#include <gtest/gtest.h>
// Xlib's macros come after GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <sstream>

#include "tests/reliability/child.h"
#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using testing::Folder;

// Long enough for any sound end, short enough that a hang fails the test instead of stalling it.
constexpr auto kEndPatience = std::chrono::seconds(10);
const std::vector<std::string> kWindowRun = {"--window", "320x240", "--frames", "100000"};

// The top-level windows that take WM_DELETE_WINDOW, as a window manager would see them.
std::vector<Window> WindowsTakingDelete(Display* display) {
  const Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  std::vector<Window> closable;
  for (unsigned i = 0; i < count; ++i) {
    Atom* atoms = nullptr;
    int n = 0;
    if (XGetWMProtocols(display, children[i], &atoms, &n) == 0) continue;
    if (std::count(atoms, atoms + n, del) > 0) closable.push_back(children[i]);
    XFree(atoms);
  }
  if (children != nullptr) XFree(children);
  return closable;
}

int ClosableWindows(Display* display) { return int(WindowsTakingDelete(display).size()); }

Window FirstClosableWindow(Display* display) {
  const std::vector<Window> windows = WindowsTakingDelete(display);
  return windows.empty() ? 0 : windows.front();
}

class DisplayFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::XServer::Installed()) GTEST_SKIP() << "no Xvfb";
    server = testing::XServer::Start();
    ASSERT_NE(server, nullptr);
  }
  // Starts the presentation in a window and waits until its window is up.
  testing::Child StartShown(std::vector<std::string> env = {}) {
    const testing::Child child = testing::StartChild(folder, kWindowRun, false, std::move(env));
    EXPECT_TRUE(testing::WaitUntil([&] { return ClosableWindows(server->display()) > 0; }));
    return child;
  }
  std::unique_ptr<testing::XServer> server;
  Folder folder;
};

TEST_F(DisplayFault, CloseAndEndSignalsEndWithZero) {
  struct Case {
    const char* name;
    std::function<void(pid_t)> end;
  };
  const Case cases[] = {
      {"WM_DELETE_WINDOW", [&](pid_t) { EXPECT_TRUE(server->CloseWindows()); }},
      {"SIGTERM", [](pid_t pid) { kill(pid, SIGTERM); }},
      {"SIGINT", [](pid_t pid) { kill(pid, SIGINT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Child child = StartShown();
    c.end(child.pid);
    const auto ended = testing::WaitChild(child, kEndPatience);
    EXPECT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "");
    EXPECT_EQ(ended.code, 0) << ended.err;
    ASSERT_TRUE(testing::WaitUntil([&] { return ClosableWindows(server->display()) == 0; }));
  }
}

TEST_F(DisplayFault, ServerGoneEndsWithMessageAndFailure) {
  // A server of its own, killed under the presentation; the fixture's server stays for others.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t x = testing::Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                  "640x480x24", "-nolisten", "tcp"});
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  ASSERT_GT(x, 0);
  ASSERT_FALSE(number.empty());
  const std::string display = ":" + number;
  Display* watcher = XOpenDisplay(display.c_str());
  ASSERT_NE(watcher, nullptr);
  const testing::Child child =
      testing::StartChild(folder, kWindowRun, false, {"DISPLAY=" + display});
  EXPECT_TRUE(testing::WaitUntil([&] { return ClosableWindows(watcher) > 0; }));
  XCloseDisplay(watcher);  // before the server goes: Xlib would end this process too
  kill(x, SIGKILL);
  waitpid(x, nullptr, 0);
  const auto ended = testing::WaitChild(child, kEndPatience);
  EXPECT_FALSE(ended.hung);
  EXPECT_TRUE(ended.exited) << "signal " << ended.signal;
  EXPECT_EQ(ended.code, 4);
  EXPECT_NE(ended.err.find("vetrina: the connection to the X display was lost"), std::string::npos)
      << ended.err;
}

// Another client destroys the window (xdotool windowclose) or kills its connection (xkill): one
// line and exit code 4, never Xlib's exit() on the window thread and the abort that followed.
TEST_F(DisplayFault, WindowTakenAwayEndsWithMessage) {
  struct Case {
    const char* tool;
    const char* line;
  };
  const Case cases[] = {{"windowclose", "vetrina: the window is gone"},
                        {"xkill", "vetrina: the connection to the X display was lost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // No audio output: ALSA's complaints would follow the line on standard error.
    const testing::Child child = StartShown({"SDL_AUDIODRIVER=dummy"});
    const Window window = FirstClosableWindow(server->display());
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    ASSERT_TRUE(std::string_view(c.tool) == "xkill"
                    ? testing::RunTool({"xkill", "-id", id})
                    : testing::RunTool({"xdotool", "windowclose", id}));
    const auto ended = testing::WaitChild(child, kEndPatience);
    EXPECT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "");
    EXPECT_EQ(ended.code, 4) << ended.err;
    // The end's line comes last, whole (a picture it could not read may have its line before).
    const std::string& err = ended.err;
    ASSERT_GT(err.size(), 1u);
    const std::size_t last = err.rfind('\n', err.size() - 2) + 1;  // npos + 1: the first line
    EXPECT_EQ(err.compare(last, std::strlen(c.line), c.line), 0) << err;
    EXPECT_EQ(err.back(), '\n') << err;
    ASSERT_TRUE(testing::WaitUntil([&] { return ClosableWindows(server->display()) == 0; }));
  }
}

// The segments of /proc/sysvipc/shm that process pid made.
int SegmentsMadeBy(pid_t pid) {
  std::istringstream table(testing::ReadText("/proc/sysvipc/shm"));
  std::string line;
  std::getline(table, line);  // the heading
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, id = 0, perms = 0, size = 0, maker = 0;
    fields >> key >> id >> perms >> size >> maker;
    count += maker == pid ? 1 : 0;
  }
  return count;
}

// Nothing can be drawn in an InputOnly window: it is named as one, with no segment left behind.
TEST_F(DisplayFault, InputOnlyWindowIsRefusedAsSuch) {
  Display* d = server->display();
  const Window window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, InputOnly,
                                      CopyFromParent, 0, nullptr);
  XMapWindow(d, window);
  XSync(d, False);
  const testing::Child child =
      testing::StartChild(folder, {"--window-id", std::to_string(window), "--frames", "100"});
  const auto ended = testing::WaitChild(child, kEndPatience);
  EXPECT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "");
  EXPECT_EQ(ended.code, 1) << ended.err;
  EXPECT_NE(ended.err.find("is an InputOnly window"), std::string::npos) << ended.err;
  EXPECT_EQ(SegmentsMadeBy(child.pid), 0);
  XDestroyWindow(d, window);
  XSync(d, False);
}

TEST_F(DisplayFault, NoAudioDeviceRunsSilently) {
  for (const char* driver : {"dummy", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    const auto ended = testing::RunChild(folder, {"--window", "320x240", "--frames", "100"},
                                         std::chrono::minutes(1), false,
                                         {std::string("SDL_AUDIODRIVER=") + driver});
    EXPECT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "");
    EXPECT_EQ(ended.code, 0) << ended.err;
  }
}

}  // namespace
}  // namespace vetrina
