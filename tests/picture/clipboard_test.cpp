// Reading a picture from the X11 clipboard, on an Xvfb server of the test's own, with xclip as the
// clipboard's owner, and with owners of the test's own that never answer or act against the
// reader.
#include "system/clipboard.h"

#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "loader/convert.h"
#include "picture/picture.h"
#include "tests/picture/image_files.h"
#include "vetrina.h"

// After gtest, whose names Xlib's macros (None) would replace.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include "tests/window/x_session.h"
// clang-format on

namespace vetrina {
namespace {

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[1 << 16];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    out.append(buffer, n);
  return out;
}

// What the clipboard holds now, as plain bytes to compare with a file's.
test::Bytes ClipboardNow() {
  const ClipboardBytes bytes = ReadClipboardImage();
  return {bytes.begin(), bytes.end()};
}

// Noise, which no encoder compresses much: about `bytes` bytes once encoded at 3 a pixel.
test::Rgba Noise(std::size_t bytes) {
  const auto side = static_cast<std::int32_t>(std::sqrt(static_cast<double>(bytes) / 3.0));
  test::Rgba picture{side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side)};
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::uint32_t& pixel : picture.rgba) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    pixel = 0xFF000000u | static_cast<std::uint32_t>(state >> 40);
  }
  return picture;
}

// A bare bitmap with the old 12-byte core header, bottom-up, of 24 bits or of 8 with a palette
// of 3-byte entries: the form older programs put on a clipboard.
test::Bytes CoreHeaderBitmap(const test::Rgba& picture, int bits) {
  test::Bytes out;
  const auto put = [&out](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> 8 * k));
  };
  const auto bgr = [&put](std::uint32_t c) {
    put(c & 0xFF, 1), put(c >> 8 & 0xFF, 1), put(c >> 16 & 0xFF, 1);
  };
  put(12, 4), put(picture.w, 2), put(picture.h, 2), put(1, 2), put(bits, 2);
  if (bits == 8)
    for (std::size_t i = 0; i < 256; ++i) bgr(i < picture.rgba.size() ? picture.rgba[i] : 0);
  for (std::int32_t y = picture.h - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (std::int32_t x = 0; x < picture.w; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * picture.w + x;
      if (bits == 8)
        put(static_cast<std::uint32_t>(at), 1);
      else
        bgr(picture.rgba[at]);
    }
    while ((out.size() - start) % 4 != 0) out.push_back(0);
  }
  return out;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::XServer::Installed() || !Installed("xclip"))
      GTEST_SKIP() << "Xvfb or xclip missing";
    server_ = testing::XServer::Start();  // on a free display of its own, set in DISPLAY
    ASSERT_TRUE(server_) << "Xvfb did not start";
  }
  void TearDown() override {
    server_.reset();
    unsetenv("DISPLAY");
  }
  // xclip takes the clipboard and serves it from the background until it loses it. Its
  // background process takes the clipboard a moment after the command returns: wait until the
  // clipboard offers the target.
  void Copy(const std::string& target, const std::filesystem::path& file) {
    ASSERT_EQ(std::system(("xclip -selection clipboard -t " + target + " -i '" + file.string() +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Output("xclip -selection clipboard -o -t TARGETS 2>/dev/null").find(target) ==
               std::string::npos &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::unique_ptr<testing::XServer> server_;
  test::ScratchDir dir;
};

TEST_F(ClipboardTest, ReadsAPictureThere) {
  const test::Rgba picture{2, 1, {0xFF102030, 0xFF405060}};
  const std::pair<const char*, test::Bytes> cases[] = {
      {"image/png", test::EncodePng(picture, PNG_COLOR_TYPE_RGB, 8, false)},
      {"image/bmp", test::EncodeBmp(picture, {})},
      {"image/bmp", CoreHeaderBitmap(picture, 24)},
      {"image/bmp", CoreHeaderBitmap(picture, 8)},
  };
  for (const auto& [target, bytes] : cases) {
    SCOPED_TRACE(::testing::Message() << target << ", " << bytes.size() << " bytes");
    test::WriteFile(dir / "picture", bytes);
    Copy(target, dir / "picture");
    EXPECT_EQ(ClipboardNow(), bytes);
    GraphicWindow facility;
    const Handle h = ConvertPicture(facility, "", 0, 0, 0);
    ASSERT_NE(h, 0u);
    const PixelBuffer got = facility.ReadPixels();
    ASSERT_EQ(got.Width(), 2);
    EXPECT_EQ(got.At(0, 0), 0x102030u);
    EXPECT_EQ(got.At(1, 0), 0x405060u);
    EXPECT_EQ(ClipboardNow(), bytes);  // still there: reading did not clear it
  }
}

// Pictures from 100 KB to 30 MB: xclip sends the larger ones in pieces (INCR). The reader gets
// every byte, and xclip still serves the same bytes afterwards.
TEST_F(ClipboardTest, ReadsPicturesOfEverySizeAndLeavesThemThere) {
  for (const std::size_t size :
       {std::size_t{100} << 10, std::size_t{5} << 20, std::size_t{30} << 20}) {
    const test::Rgba noise = Noise(size);
    const std::pair<const char*, test::Bytes> cases[] = {
        {"image/png", test::EncodePng(noise, PNG_COLOR_TYPE_RGB, 8, false)},
        {"image/bmp", test::EncodeBmp(noise, {})},
        {"image/jpeg", test::EncodeJpeg(noise, test::JpegKind::Baseline)},
    };
    for (const auto& [target, bytes] : cases) {
      SCOPED_TRACE(::testing::Message() << target << ", " << bytes.size() << " bytes");
      test::WriteFile(dir / "picture", bytes);
      Copy(target, dir / "picture");
      EXPECT_TRUE(ClipboardNow() == bytes);
      const std::string served = Output(std::string("xclip -selection clipboard -o -t ") + target);
      EXPECT_TRUE(test::Bytes(served.begin(), served.end()) == bytes)
          << "the owner still serves the same bytes (" << served.size() << " came)";
    }
  }
}

// A clipboard owner of the test's own, in a child process with its own connection, that takes
// the CLIPBOARD selection and then misbehaves.
enum class Misdeed {
  Silent,          // never answers a request
  StallsInPieces,  // offers image/png, starts an INCR transfer and never sends a piece
  DestroysReader,  // destroys the window that asked
  KillsReader,     // ends the connection that asked (XKillClient)
  KillsMidway,     // starts an INCR transfer, sends a piece and ends the reader's connection
  EndsServer,      // starts an INCR transfer, sends a piece and kills the X server (SIGKILL)
                   // while the reader (its parent process) is stopped: the reader comes back
                   // to the piece's event and a connection already closed
  StopsServer,     // answers TARGETS, then stops the X server (SIGSTOP) before the reader reads it
};

class HostileOwner {
 public:
  HostileOwner(Misdeed misdeed, pid_t server) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      Serve(misdeed, server, ready[1]);
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    taken_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~HostileOwner() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HostileOwner(const HostileOwner&) = delete;
  HostileOwner& operator=(const HostileOwner&) = delete;
  bool Taken() const { return taken_; }

 private:
  static void Serve(Misdeed misdeed, pid_t server, int ready) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    if (XGetSelectionOwner(d, clipboard) != w || write(ready, "1", 1) != 1) return;
    const Atom targets = XInternAtom(d, "TARGETS", False);
    std::array<Atom, 2> offered{targets, XInternAtom(d, "image/png", False)};
    for (;;) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        if (misdeed == Misdeed::EndsServer) kill(getppid(), SIGSTOP);
        // The INCR property taken: a piece, and the reader's end right behind it.
        const unsigned char piece[] = {1, 2, 3};
        XChangeProperty(d, event.xproperty.window, event.xproperty.atom, XA_STRING, 8,
                        PropModeReplace, piece, sizeof piece);
        if (misdeed == Misdeed::EndsServer) {
          XSync(d, False);
          kill(server, SIGKILL);
          pollfd end{ConnectionNumber(d), POLLIN, 0};  // the server's end closes it
          poll(&end, 1, 5000);
          kill(getppid(), SIGCONT);
          _exit(0);
        }
        XKillClient(d, event.xproperty.window);
        XSync(d, False);
        continue;
      }
      if (event.type != SelectionRequest || misdeed == Misdeed::Silent) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      if (misdeed == Misdeed::DestroysReader || misdeed == Misdeed::KillsReader) {
        if (misdeed == Misdeed::DestroysReader)
          XDestroyWindow(d, request.requestor);
        else
          XKillClient(d, request.requestor);
        XSync(d, False);
        continue;
      }
      if (request.target == targets) {
        XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), offered.size());
      } else {
        if (misdeed == Misdeed::KillsMidway || misdeed == Misdeed::EndsServer)
          XSelectInput(d, request.requestor, PropertyChangeMask);
        const long size = 1 << 20;
        XChangeProperty(d, request.requestor, request.property, XInternAtom(d, "INCR", False), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
      }
      XEvent answer{};
      answer.xselection = {SelectionNotify,
                           0,
                           True,
                           d,
                           request.requestor,
                           request.selection,
                           request.target,
                           request.property,
                           request.time};
      XSendEvent(d, request.requestor, False, 0, &answer);
      XSync(d, False);
      if (misdeed == Misdeed::StopsServer) kill(server, SIGSTOP);
    }
  }

  pid_t pid_ = -1;
  bool taken_ = false;
};

// Lets a stopped X server go on, whatever ends the test.
struct Resume {
  pid_t server;
  ~Resume() { kill(server, SIGCONT); }
};

// The caller's own X handlers, which nothing the reader meets may reach.
int callersErrors = 0;
int CountError(Display*, XErrorEvent*) { return ++callersErrors, 0; }
int EndOnIoError(Display*) {
  std::fputs("the caller's X I/O error handler was called\n", stderr);
  std::_Exit(3);
}

TEST_F(ClipboardTest, AnOwnerOrServerThatFailsTheReaderGivesNothing) {
  const auto errors = XSetErrorHandler(CountError);
  const auto ioErrors = XSetIOErrorHandler(EndOnIoError);
  struct Case {
    Misdeed misdeed;
    bool stopFirst;  // the server stopped before the call
    ClipboardOutcome want;
  };
  for (const Case& c : {Case{Misdeed::Silent, false, ClipboardOutcome::TimedOut},
                        Case{Misdeed::StallsInPieces, false, ClipboardOutcome::TimedOut},
                        Case{Misdeed::DestroysReader, false, ClipboardOutcome::Failed},
                        Case{Misdeed::KillsReader, false, ClipboardOutcome::ConnectionLost},
                        Case{Misdeed::KillsMidway, false, ClipboardOutcome::ConnectionLost},
                        Case{Misdeed::StopsServer, false, ClipboardOutcome::TimedOut},
                        Case{Misdeed::Silent, true, ClipboardOutcome::TimedOut}}) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.misdeed) << (c.stopFirst ? ", stopped first" : ""));
    HostileOwner owner(c.misdeed, server_->pid());
    ASSERT_TRUE(owner.Taken());
    const Resume resume{server_->pid()};
    if (c.stopFirst) kill(server_->pid(), SIGSTOP);
    const ClipboardRead read = ReadClipboard(std::chrono::seconds(3));
    EXPECT_EQ(read.outcome, c.want);
    EXPECT_TRUE(read.bytes.empty());
    if (c.stopFirst || c.misdeed == Misdeed::StopsServer) continue;
    EXPECT_EQ(fGDIp_2hBMP("", 0, 0, 0), 0u);
  }
  EXPECT_EQ(callersErrors, 0);
  XSetErrorHandler(errors);
  XSetIOErrorHandler(ioErrors);
  // Still here, and the next owner is read as usual.
  const test::Rgba picture{1, 1, {0xFF102030}};
  const test::Bytes bytes = test::EncodePng(picture, PNG_COLOR_TYPE_RGB, 8, false);
  test::WriteFile(dir / "picture", bytes);
  Copy("image/png", dir / "picture");
  EXPECT_EQ(ClipboardNow(), bytes);
}

// The X server killed in the middle of a transfer: the reader ends with a lost connection, and
// neither an X handler nor a signal ends its process. The whole trial runs in a child process of
// its own, since the test's own connection to that server could not be closed: the child's exit
// code is the outcome.
TEST(ClipboardServerEnd, GivesALostConnection) {
  if (!testing::XServer::Installed()) GTEST_SKIP() << "Xvfb missing";
  const pid_t child = fork();
  if (child == 0) {
    XSetIOErrorHandler(EndOnIoError);
    std::unique_ptr<testing::XServer> server = testing::XServer::Start();
    if (!server) _exit(100);
    int outcome = 101;
    {
      const HostileOwner owner(Misdeed::EndsServer, server->pid());
      if (owner.Taken()) outcome = static_cast<int>(ReadClipboard(std::chrono::seconds(5)).outcome);
    }
    waitpid(server->pid(), nullptr, 0);
    (void)server.release();  // its connection is gone: closing it would end in Xlib's handler
    _exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ClipboardOutcome::ConnectionLost));
}

TEST_F(ClipboardTest, TextGivesNothingAndStaysThere) {
  test::WriteFile(dir / "text", {'k', 'e', 'e', 'p', ' ', 'm', 'e'});
  Copy("UTF8_STRING", dir / "text");
  GraphicWindow facility;
  EXPECT_EQ(ConvertPicture(facility, "", 0, 1, 0), 0u);
  EXPECT_TRUE(ReadClipboardImage().empty());
  EXPECT_EQ(Output("xclip -selection clipboard -o"), "keep me");
}

// A server that takes only clients with its cookie, on its unix socket and on TCP: the reader
// finds the cookie in the authority file, as Xlib does. The file holds one entry for every
// address and display (family 0xFFFF, no number), which the server loads as its own too.
TEST(ClipboardWithCookie, ConnectsWithTheCookieOnly) {
  if (!testing::XServer::Installed()) GTEST_SKIP() << "Xvfb missing";
  test::ScratchDir dir;
  const std::string cookie = "0123456789abcdef";
  test::Bytes entry = {0xFF, 0xFF, 0, 0, 0, 0, 0, 18};
  for (const char c : std::string("MIT-MAGIC-COOKIE-1")) entry.push_back(c);
  entry.insert(entry.end(), {0, static_cast<std::uint8_t>(cookie.size())});
  entry.insert(entry.end(), cookie.begin(), cookie.end());
  test::WriteFile(dir / "cookies", entry);
  const char* saved = std::getenv("XAUTHORITY");
  const std::string restore = saved ? saved : "";
  setenv("XAUTHORITY", (dir / "cookies").c_str(), 1);
  const std::unique_ptr<testing::XServer> server =
      testing::XServer::Start({"-auth", dir / "cookies", "-listen", "tcp"});
  ASSERT_TRUE(server) << "Xvfb did not start";
  const std::pair<std::string, ClipboardOutcome> cases[] = {
      {server->name(), ClipboardOutcome::NoPicture},  // reached: the clipboard has no owner
      {"127.0.0.1" + server->name(), ClipboardOutcome::NoPicture},
  };
  for (const auto& [display, want] : cases) {
    SCOPED_TRACE(display);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XAUTHORITY", (dir / "cookies").c_str(), 1);
    EXPECT_EQ(ReadClipboard(std::chrono::seconds(5)).outcome, want);
    setenv("XAUTHORITY", (dir / "none").c_str(), 1);
    EXPECT_EQ(ReadClipboard(std::chrono::seconds(5)).outcome, ClipboardOutcome::NoDisplay);
  }
  if (saved)
    setenv("XAUTHORITY", restore.c_str(), 1);
  else
    unsetenv("XAUTHORITY");
  unsetenv("DISPLAY");
}

TEST(ClipboardWithoutDisplay, GivesNothing) {
  const char* saved = std::getenv("DISPLAY");
  const std::string restore = saved ? saved : "";
  for (const char* display : {static_cast<const char*>(nullptr), ":4999"}) {
    if (display)
      setenv("DISPLAY", display, 1);
    else
      unsetenv("DISPLAY");
    EXPECT_TRUE(ReadClipboardImage().empty());
    EXPECT_EQ(fGDIp_2hBMP("", 0, 0, 0), 0u);
  }
  if (saved)
    setenv("DISPLAY", restore.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace vetrina
