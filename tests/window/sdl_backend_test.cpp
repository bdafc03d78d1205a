/*
 * Checks the SDL back-end from outside: each window test starts its own X server, sends input with
 * xdotool, and compares screenshots with the canvases it presented. Input reaches a recording sink
 * some time after it was sent, so the tests poll with WaitUntil instead of reading the sink at
 * once. Without Xvfb these tests are skipped, while the text conversion and the missing display
 * are checked regardless. In the fixture the back-end has to go before the server that holds its
 * window.
 */
#include "system/sdl_backend.h"

#include <gtest/gtest.h>

#include <csignal>

#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using testing::RecordingSink;
using testing::RunTool;
using testing::WaitUntil;
using testing::XServer;

constexpr std::uint32_t kBackgroundWord = 0xF0F0F0;

TEST(Cp1252FromUtf8, KeepsWhatHasAByteAndDropsTheRest) {
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  // Characters are judged by code point, not by byte: U+0085 is dropped although CP1252 uses byte
  // 0x85 for another character. A broken sequence loses only its own bytes, so the parenthesis
  // after a lone 0xC3 survives. The overlong forms would decode to a space and must not produce
  // one.
  const Case cases[] = {
      {"aZ 9~", "aZ 9~"},
      {"\xC3\xA9\xC3\xBF\xC2\xA0", "\xE9\xFF\xA0"},          // e acute, y diaeresis, nbsp
      {"\xE2\x82\xAC\xC5\xB8\xE2\x80\x9C", "\x80\x9F\x93"},  // euro, Y diaeresis, quote
      {"\t\r\n\x1b\x7f", ""},                                // control characters
      {"\xC2\x85\xC4\x80\xF0\x9F\x98\x80", ""},              // C1 control, A macron, emoji
      {"\xC3(\xE2\x82", "("},                                // cut sequences
      {"\xC0\xA0\xE0\x80\xA0\xED\xA0\x80\xFF", ""},          // overlong, surrogate, 0xFF
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1252FromUtf8(c.utf8), c.bytes) << c.utf8;
}

TEST(SdlBackend, FailsCleanlyWithoutADisplay) {
  setenv("DISPLAY", ":65000", 1);
  // Naming the X11 driver stops SDL from falling back to another one that might work without this
  // display.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  RecordingSink sink;
  SdlBackend backend;
  EXPECT_EQ(backend.Desktop().width, 0);
  EXPECT_FALSE(backend.Open("", 0, 0, 640, 480, sink));
  backend.Present(Canvas(640, 480));  // no window: nothing happens

  // A size given in the options is answered even though no display can be reached.
  SdlBackend sized({.window = DesktopSize{640, 480}});
  EXPECT_EQ(sized.Desktop().width, 640);
  EXPECT_EQ(sized.Desktop().height, 480);
}

// A 320 x 200 window at (100, 50) on a 1280 x 720 X server of its own.
class SdlWindow : public ::testing::Test {
 protected:
  static constexpr int kX = 100, kY = 50, kWidth = 320, kHeight = 200;

  void SetUp() override {
    // A skip leaves SetUp early, but TearDown still runs; resetting the empty pointer there does
    // nothing.
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    unsetenv("SDL_VIDEODRIVER");
    x_ = XServer::Start();
    ASSERT_TRUE(x_) << "Xvfb did not start";
    backend_ = std::make_unique<SdlBackend>();
    ASSERT_TRUE(backend_->Open("", kX, kY, kWidth, kHeight, sink_));
  }
  void TearDown() override { backend_.reset(); }  // the window goes before the server

  Canvas WindowShot() const { return x_->Shot(kX, kY, kWidth, kHeight); }

  // Sends the keys, then "period" as a mark; the key texts that came before the mark.
  std::vector<std::string> KeysOf(const std::string& keys) {
    // The sink collects keys for the whole test, so this count marks where the texts of this call
    // begin.
    std::size_t before = sink_.Keys().size();
    std::vector<std::string> command = {"xdotool", "key", "--delay", "30"};
    // For "q w" the first round takes "q" and moves to index 2; the second finds no space, takes
    // "w" up to the end, and the loop stops.
    for (std::size_t at = 0; at < keys.size();) {  // the keys are separated by spaces
      std::size_t end = std::min(keys.find(' ', at), keys.size());
      command.push_back(keys.substr(at, end - at));
      at = end + 1;
    }
    // Keys such as Tab post nothing that could be waited for. Keys arrive in order, so once the
    // mark is there, whatever the earlier keys had to post has been posted.
    command.push_back("period");
    EXPECT_TRUE(RunTool(command));
    // The size has to be compared too: after an earlier call the last text is already a period,
    // and looking at that alone would end the wait at once.
    EXPECT_TRUE(WaitUntil([&] {
      auto k = sink_.Keys();
      return k.size() > before && k.back() == ".";
    })) << keys;
    auto all = sink_.Keys();
    // Skips the texts of earlier calls and drops the mark: with 3 texts before and "q", "w", "."
    // since, elements 3 and 4 are returned.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
            all.end() - (all.empty() ? 0 : 1)};
  }

  std::unique_ptr<XServer> x_;
  // Declared before the back-end, which is given this sink when it opens, so that members
  // destroyed in reverse order leave the sink alive longer.
  RecordingSink sink_;
  std::unique_ptr<SdlBackend> backend_;
};

bool SameWords(const Canvas& a, const Canvas& b) {
  // The sizes are compared first, so that std::equal never reads past the end of b.
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Data(), a.Data() + a.Width() * a.Height(), b.Data());
}

TEST_F(SdlWindow, ShowsTheBackgroundThenEachPresentedCanvasWhereAsked) {
  EXPECT_EQ(backend_->Desktop().width, 1280);
  EXPECT_EQ(backend_->Desktop().height, 720);
  EXPECT_TRUE(
      WaitUntil([&] { return SameWords(WindowShot(), Canvas(kWidth, kHeight, kBackgroundWord)); }));
  // One pixel wider on each side, so the window's own corner (0, 0) is at (1, 1) here and the four
  // corners tested below lie just outside it.
  Canvas around = x_->Shot(kX - 1, kY - 1, kWidth + 2, kHeight + 2);
  for (auto [x, y] :
       {std::pair{0, 0}, {kWidth + 1, 0}, {0, kHeight + 1}, {kWidth + 1, kHeight + 1}}) {
    EXPECT_NE(around.At(x, y), kBackgroundWord) << "the window spills over at " << x << "," << y;
  }

  // Two different patterns, so the second round also shows that a new canvas replaces the one
  // before.
  for (std::uint32_t seed : {1u, 77u}) {
    Canvas canvas(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        canvas.At(x, y) =
            (static_cast<std::uint32_t>(x * 2654435761u + y * 40503u) * seed) & 0xFFFFFF;
      }
    }
    backend_->Present(canvas);
    // Deliberately without WaitUntil: Present must not return before the canvas is on screen.
    EXPECT_TRUE(SameWords(WindowShot(), canvas)) << "not on screen when Present returned";
  }
}

TEST_F(SdlWindow, PostsOneKeyTextPerKeyPress) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* keys;
    Keys texts;
  };
  // Function and cursor keys give two bytes, the first of them zero. Their strings are built with
  // an explicit length, because a plain literal would end at that zero and compare as empty.
  const Case cases[] = {
      {"a", {"a"}},
      {"shift+w", {"W"}},
      {"space", {" "}},
      {"7", {"7"}},
      {"Escape", {"\x1b"}},
      {"Return", {"\r"}},
      {"BackSpace", {"\b"}},
      {"F1", {std::string("\0\x3b", 2)}},
      {"F10", {std::string("\0\x44", 2)}},
      {"F11", {std::string("\0\x57", 2)}},
      {"F12", {std::string("\0\x58", 2)}},
      {"Up", {std::string("\0\x48", 2)}},
      {"Right", {std::string("\0\x4d", 2)}},
      {"Next", {std::string("\0\x51", 2)}},
      {"Delete", {std::string("\0\x53", 2)}},
      {"Tab", {}},
      {"Shift_L", {}},
      {"q w", {"q", "w"}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeysOf(c.keys), c.texts) << c.keys;
}

TEST_F(SdlWindow, LeftClicksArriveInCanvasPixels) {
  // The right button is clicked first: by the time the left click has arrived, a wrongly counted
  // right click would be in the list as well.
  ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(kX + 30), std::to_string(kY + 20),
                       "click", "3", "click", "1"}));
  ASSERT_TRUE(WaitUntil([&] { return !sink_.Clicks().empty(); }));
  EXPECT_EQ(sink_.Clicks(), (std::vector<Click>{{1, 30, 20}})) << "the right button counts too";

  ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(kX), std::to_string(kY + kHeight - 1),
                       "click", "--repeat", "2", "--delay", "60", "1"}));
  // One click is left from the first part and the double click adds two. The last must carry count
  // 2 and the bottom left pixel, (0, 199).
  ASSERT_TRUE(WaitUntil([&] { return sink_.Clicks().size() >= 3; }));
  EXPECT_EQ(sink_.Clicks().back(), (Click{2, 0, kHeight - 1}));
}

TEST_F(SdlWindow, CloseCommandAndEndSignalsPostClose) {
  ASSERT_TRUE(x_->CloseWindows());
  EXPECT_TRUE(WaitUntil([&] { return sink_.Closes() >= 1; }));
  for (int signal_number : {SIGINT, SIGTERM}) {
    int before = sink_.Closes();
    // Raised in the test process itself, so the back-end must have a handler in place; the default
    // action of either signal would end the whole test run.
    std::raise(signal_number);
    EXPECT_TRUE(WaitUntil([&] { return sink_.Closes() > before; })) << signal_number;
  }
}

// The memory made early for a 320 x 200 window: lent to a window of that size, while one of
// another size gets memory of its own size; either canvas is shown in place.
TEST(SdlEarlyWindowMemory, IsLentOnlyToAWindowOfItsSize) {
  if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  unsetenv("SDL_VIDEODRIVER");
  auto x = XServer::Start();
  ASSERT_TRUE(x) << "Xvfb did not start";
  for (const DesktopSize size : {DesktopSize{320, 200}, DesktopSize{64, 48}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    RecordingSink sink;
    SdlBackend backend({.window = DesktopSize{320, 200}, .earlyWindowMemory = true});
    // Asked for before the window is opened, and then given to the canvas, so that drawing goes
    // straight into this memory.
    const std::shared_ptr<PixelMemory> memory = backend.WindowMemory(size.width, size.height);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->Words().size(), static_cast<std::size_t>(size.width * size.height));
    ASSERT_TRUE(backend.Open("", 10, 10, size.width, size.height, sink));
    // Takes the lent memory instead of allocating its own; the loop below writes every pixel
    // before the canvas is presented.
    Canvas canvas = Canvas::Unset(size.width, size.height, CanvasAllocator{memory});
    for (int y = 0; y < size.height; ++y) {
      for (int col = 0; col < size.width; ++col)
        canvas.At(col, y) = (col * 0x10203u + y * 0x30201u) & 0xFFFFFF;
    }
    backend.Present(canvas);
    EXPECT_TRUE(SameWords(x->Shot(10, 10, size.width, size.height), canvas));
  }
}

// A window another program made and lent, as a screensaver daemon does; its owner resizes it.
TEST(SdlLentWindow, FollowsItsOwnersResizes) {
  if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  unsetenv("SDL_VIDEODRIVER");
  auto x = XServer::Start();
  ASSERT_TRUE(x) << "Xvfb did not start";
  Display* d = x->display();
  constexpr int kX = 100, kY = 50;
  const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), kX, kY, 320, 200, 0, 0, 0);
  XMapWindow(d, host);
  // Xlib buffers requests. The round trip makes sure the server has created the window before the
  // back-end is told to use it.
  XSync(d, False);

  RecordingSink sink;
  SdlBackend backend({.foreignWindow = host});
  // The lent window stands in for the desktop: its width is reported, not the 1280 of the screen.
  ASSERT_EQ(backend.Desktop().width, 320);
  ASSERT_TRUE(backend.Open("", 0, 0, 320, 200, sink));
  EXPECT_EQ(backend.ShownSize().width, 0) << "not resized yet";

  // The resize is made on the test's own connection and reaches the back-end later as an event, so
  // the size is polled. A size of 0 x 0 means that the window still has, or has again, the size it
  // was opened with.
  const auto shown_is = [&](int width, int height) {
    return WaitUntil([&] {
      const DesktopSize s = backend.ShownSize();
      return s.width == width && s.height == height;
    });
  };
  const auto canvas_of = [](int width, int height) {
    Canvas c(width, height);
    for (int y = 0; y < height; ++y) {
      for (int col = 0; col < width; ++col)
        c.At(col, y) = (col * 0x10203u + y * 0x30201u) & 0xFFFFFF;
    }
    return c;
  };

  XResizeWindow(d, host, 640, 400);
  XSync(d, False);
  ASSERT_TRUE(shown_is(640, 400));
  const Canvas big = canvas_of(640, 400);
  backend.Present(big);
  EXPECT_TRUE(SameWords(x->Shot(kX, kY, 640, 400), big)) << "the whole resized window";
  // The window is now twice as large as when it was opened, so (61, 41) is halved to (30.5, 20.5)
  // and cut to (30, 20). Clicks keep the original coordinates even though the canvas just
  // presented was 640 x 400.
  ASSERT_TRUE(RunTool(
      {"xdotool", "mousemove", std::to_string(kX + 61), std::to_string(kY + 41), "click", "1"}));
  ASSERT_TRUE(WaitUntil([&] { return !sink.Clicks().empty(); }));
  EXPECT_EQ(sink.Clicks().back(), (Click{1, 30, 20})) << "in the pixels of the 320 x 200 canvas";

  XResizeWindow(d, host, 320, 200);
  XSync(d, False);
  ASSERT_TRUE(shown_is(0, 0)) << "back to the size it was opened with";
  // After shrinking, a canvas of the opening size must again fill the window pixel for pixel, with
  // no scaling left over.
  const Canvas small = canvas_of(320, 200);
  backend.Present(small);
  EXPECT_TRUE(SameWords(x->Shot(kX, kY, 320, 200), small));
}

}  // namespace
}  // namespace vetrina
