// The facility on the real SDL2 window, driven like the presentation drives it: a desktop-sized
// window with margins, a drawing, keys and clicks from the X server, and the close command.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/graphic_window.h"
#include "system/sdl_backend.h"
#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using testing::RunTool;
using testing::WaitUntil;
using testing::XServer;

constexpr std::uint32_t kBackgroundWord = 0xF0F0F0;

class FacilityWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    unsetenv("SDL_VIDEODRIVER");
    x_ = XServer::Start();
    ASSERT_TRUE(x_) << "Xvfb did not start";
    facility_ = std::make_unique<GraphicWindow>(std::make_unique<SdlBackend>());
  }
  void TearDown() override { facility_.reset(); }  // the window goes before the server

  // Waits for a key to arrive and takes it.
  std::string NextKey() {
    std::string key;
    WaitUntil([&] { return !(key = facility_->TakeKey()).empty(); });
    return key;
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<GraphicWindow> facility_;
};

TEST_F(FacilityWindow, ShowsTheDrawingInsideTheMarginsAndHandsOverKeysClicksAndClose) {
  GraphicWindow& gw = *facility_;
  DesktopSize desktop = gw.Desktop();
  ASSERT_EQ(desktop.width, 1280);
  ASSERT_EQ(desktop.height, 720);
  Handle window = gw.OpenWindow("", 0, 0, desktop.width, desktop.height);
  ASSERT_NE(window, 0u);
  gw.Attach(window, true);
  gw.ClipMargins(1, 1, 2, 2);
  gw.Clear(0x3366CC);  // drawing colour: red 0xCC... in byte 0
  gw.Redraw();

  Canvas screen = x_->Shot(0, 0, desktop.width, desktop.height);
  Canvas expected(desktop.width, desktop.height, kBackgroundWord);
  for (int y = 1; y < desktop.height - 2; ++y) {
    for (int x = 1; x < desktop.width - 2; ++x) expected.At(x, y) = 0xCC6633;
  }
  EXPECT_EQ(screen.At(0, 0), kBackgroundWord);
  EXPECT_EQ(screen.At(1, 1), 0xCC6633u);
  EXPECT_TRUE(
      std::equal(screen.Data(), screen.Data() + desktop.width * desktop.height, expected.Data()))
      << "the window does not cover the screen with the drawing inside its margins";

  struct Case {
    const char* key;
    std::string text;
  };
  for (const Case& c : {Case{"a", "a"},
                        {"Escape", "\x1b"},
                        {"F1", std::string("\0\x3b", 2)},
                        {"space", " "},
                        {"Return", "\r"}}) {
    ASSERT_TRUE(RunTool({"xdotool", "key", c.key}));
    EXPECT_EQ(NextKey(), c.text) << c.key;
  }

  // Two keys, then a click: once the click is there, both keys came, and the slot keeps the last.
  ASSERT_TRUE(RunTool(
      {"xdotool", "key", "--delay", "30", "b", "c", "mousemove", "200", "100", "click", "1"}));
  Click click;
  EXPECT_TRUE(WaitUntil([&] { return (click = gw.TakeClick(window)).count != 0; }));
  EXPECT_EQ(click, (Click{1, 199, 99})) << "clicks are measured from the drawing origin";
  EXPECT_EQ(gw.TakeKey(), "c");
  EXPECT_EQ(gw.TakeKey(), "");

  EXPECT_FALSE(gw.CloseRequested());
  ASSERT_TRUE(x_->CloseWindows());
  EXPECT_TRUE(WaitUntil([&] { return gw.CloseRequested(); }));
}

// The glyphs of the window that the X server composes are the server's own, their coverage not
// kept here. The same turned text drawn on that window, then into a memory bitmap, then on the
// window again (a character from a fallback face among them) gives the headless facility's pixels
// each time.
TEST_F(FacilityWindow, TextOnTheServersWindowAndOnABitmapIsTheHeadlessText) {
  const FontRequest font{"DejaVu Sans", 20, 0, 0, 0, 150};
  auto draw = [&font](GraphicWindow& gw) {
    std::vector<PixelBuffer> shots;
    const Handle window = gw.OpenWindow("", 0, 0, 320, 120);
    const Handle bitmap = gw.NewBitmap(320, 120);
    const Handle f = gw.NewFont(font);
    for (const Handle target : {window, bitmap, window}) {
      gw.Attach(target, true);
      gw.Clear(0x102030);
      gw.SelectFont(f);
      gw.TextColours(0xF0E0D0);
      gw.Position(12 + 20 * static_cast<double>(shots.size()), 70);
      gw.Print("Vetrina \u4F60 gW");
      if (target == window) gw.Redraw();
      shots.push_back(gw.ReadPixels());
    }
    return shots;
  };
  GraphicWindow headless;
  facility_.reset();
  facility_ = std::make_unique<GraphicWindow>(
      std::make_unique<SdlBackend>(SdlSettings{.present = PresentPath::kServer}));
  const std::vector<PixelBuffer> want = draw(headless), got = draw(*facility_);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].Width(), 320) << i;
    EXPECT_TRUE(got[i] == want[i]) << "drawing " << i;
  }
  EXPECT_FALSE(want[0] == want[2]);
}

}  // namespace
}  // namespace vetrina
