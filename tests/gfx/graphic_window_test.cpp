#include "gfx/graphic_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "system/headless_backend.h"

namespace vetrina {
namespace {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kBackgroundWord = PixelFromDrawingColour(kDefaultBackgroundColour);

// Counts what the facility asks of it; can refuse to open.
class CountingBackend final : public DisplayBackend {
 public:
  CountingBackend(int& presents, bool opens) : presents_(presents), opens_(opens) {}
  DesktopSize Desktop() override { return {640, 480}; }
  bool Open(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
            InputSink&) override {
    return opens_;
  }
  void Present(const Canvas&) override { ++presents_; }
  void Sleep(std::int32_t) override {}

 private:
  int& presents_;
  bool opens_;
};

// Lends a block of its own for the window's canvas and records what Present was given.
class LendingBackend final : public DisplayBackend {
 public:
  struct Block final : PixelMemory {
    explicit Block(std::size_t n) : words(n, 0xDEAD) {}
    std::span<std::uint32_t> Words() override { return words; }
    std::vector<std::uint32_t> words;
  };
  explicit LendingBackend(std::shared_ptr<Block> block) : block_(std::move(block)) {}
  DesktopSize Desktop() override { return {4, 3}; }
  std::shared_ptr<PixelMemory> WindowMemory(std::int32_t, std::int32_t) override { return block_; }
  bool Open(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
            InputSink&) override {
    return true;
  }
  void Present(const Canvas& canvas) override { presented = canvas.Data(); }
  void Sleep(std::int32_t) override {}
  const std::uint32_t* presented = nullptr;

 private:
  std::shared_ptr<Block> block_;
};

// Its window has the size `shown` now (one another program lent and resized); records what
// Present was given.
class ResizedBackend final : public DisplayBackend {
 public:
  DesktopSize Desktop() override { return {4, 2}; }
  DesktopSize ShownSize() override { return shown; }
  bool Open(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
            InputSink&) override {
    return true;
  }
  void Present(const Canvas& canvas) override {
    presented = {canvas.Width(), canvas.Height()};
    corners = {canvas.At(0, 0), canvas.At(canvas.Width() - 1, canvas.Height() - 1)};
  }
  void Sleep(std::int32_t) override {}
  DesktopSize shown, presented;
  std::pair<std::uint32_t, std::uint32_t> corners;
};

PixelBuffer Numbered(std::int32_t w, std::int32_t h) {
  PixelBuffer p(w, h);
  for (std::size_t i = 0; i < p.PixelCount(); ++i) p.Words()[i] = static_cast<std::uint32_t>(i + 1);
  return p;
}

Words Column(const PixelBuffer& p, std::int32_t x) {
  Words c;
  for (std::int32_t y = 0; y < p.Height(); ++y) c.push_back(p.At(x, y));
  return c;
}

// A window of w x h with the presentation's margins, deferred, and a bitmap holding `pixels`.
struct Scene {
  GraphicWindow gw;
  Handle window = 0, bitmap = 0;
  Scene(std::int32_t w, std::int32_t h, const PixelBuffer& pixels) {
    window = gw.OpenWindow("", 0, 0, w, h);
    gw.ClipMargins(1, 1, 2, 2);
    bitmap = gw.NewBitmap(pixels.Width(), pixels.Height());
    gw.Attach(bitmap, true);
    gw.WritePixels(pixels);
    gw.Attach(window, true);
    gw.Clear(0);
  }
};

TEST(GraphicWindow, OpenWindowMakesABackgroundCanvasAndBecomesCurrent) {
  GraphicWindow gw;
  EXPECT_EQ(gw.Desktop().width, 800);
  const Handle w = gw.OpenWindow("", 0, 0, 5, 4);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(gw.Current(), w);
  const PixelBuffer p = gw.ReadPixels();
  ASSERT_EQ(p.Width(), 5);
  ASSERT_EQ(p.Height(), 4);
  for (std::uint32_t word : p.Pixels()) EXPECT_EQ(word, kBackgroundWord);
  EXPECT_EQ(gw.ClientSize().width, 5.0);
  PixelBuffer into(9, 9);  // reading into a block of another size reads the same
  gw.ReadPixels(into);
  EXPECT_EQ(into, p);

  int presents = 0;
  GraphicWindow refused(std::make_unique<CountingBackend>(presents, false));
  EXPECT_EQ(refused.OpenWindow("", 0, 0, 5, 4), 0u);
  EXPECT_EQ(refused.Current(), 0u);
  refused.ReadPixels(into);  // no target: empty
  EXPECT_TRUE(into.Empty());
}

TEST(GraphicWindow, ClearFillsWithinTheClipMargins) {
  GraphicWindow gw;
  gw.OpenWindow("", 0, 0, 6, 5);
  gw.ClipMargins(1, 1, 2, 2);
  gw.Clear(0x0000FF);  // red as a drawing colour
  const PixelBuffer p = gw.ReadPixels();
  for (std::int32_t y = 0; y < 5; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(p.At(x, y), inside ? 0xFF0000u : kBackgroundWord) << x << "," << y;
    }
  gw.ClipMargins(-3, 0, 0, 0);  // negative margins count as 0
  gw.Clear(kBackgroundColour);
  const PixelBuffer all = gw.ReadPixels();
  for (std::uint32_t word : all.Pixels()) EXPECT_EQ(word, kBackgroundWord);
}

TEST(GraphicWindow, ImmediateModeShowsEachDrawingAndRedrawShowsTheWindowOnly) {
  int presents = 0, observed = 0;
  GraphicWindow gw(std::make_unique<CountingBackend>(presents, true));
  gw.OnRedraw([&](const Canvas&) { ++observed; });
  const Handle w = gw.OpenWindow("", 0, 0, 4, 4);
  gw.Clear(0);
  EXPECT_EQ(presents, 1);
  gw.Attach(w, true);
  gw.Clear(0);
  EXPECT_EQ(presents, 1);
  gw.Redraw();
  EXPECT_EQ(presents, 2);
  EXPECT_EQ(observed, 1);
  const Handle b = gw.NewBitmap(2, 2);
  gw.Attach(b, false);  // bitmaps stay deferred
  gw.Clear(0);
  gw.Redraw();
  EXPECT_EQ(presents, 2);
  EXPECT_EQ(observed, 1);
}

TEST(GraphicWindow, CopyFollowsTheExtentAndCutRules) {
  // A 3 x 4 picture onto a 6 x 8 window with margins 1, 1, 2, 2: the clip is canvas
  // [1, 4) x [1, 6) and drawing point (0, 0) is canvas pixel (1, 1).
  const PixelBuffer picture = Numbered(3, 4);
  struct Case {
    std::string name;
    std::int32_t x1, y1, x2, y2, x, y;
    Words column1;  // canvas column 1, rows 0..7, after the copy
  };
  const std::uint32_t B = kBackgroundWord;
  const std::vector<Case> cases = {
      {"whole picture at the origin", 0, 0, 2, 3, 0, 0, {B, 1, 4, 7, 10, 0, B, B}},
      {"rows from the middle", 0, 2, 2, 3, 0, 0, {B, 7, 10, 0, 0, 0, B, B}},
      {"rows beyond the picture bring nothing", 0, 2, 2, 9, 0, 1, {B, 0, 7, 10, 0, 0, B, B}},
      {"reversed rectangle copies from y1 downwards", 0, 0, 2, -3, 0, 3, {B, 0, 0, 0, 1, 4, B, B}},
      {"reversed rectangle below the canvas copies nothing",
       0,
       0,
       2,
       -3,
       0,
       9,
       {B, 0, 0, 0, 0, 0, B, B}},
      {"source above the picture brings nothing", 0, -2, 2, 1, 0, 0, {B, 0, 0, 1, 4, 0, B, B}},
  };
  for (const Case& c : cases) {
    Scene s(6, 8, picture);
    s.gw.Copy(s.bitmap, c.x1, c.y1, c.x2, c.y2, c.x, c.y);
    EXPECT_EQ(Column(s.gw.ReadPixels(), 1), c.column1) << c.name;
  }
}

TEST(GraphicWindow, CopyCutsTheWidthToTheCanvasAndNeedsThePlainMix) {
  Scene s(6, 3, Numbered(8, 1));
  s.gw.ClipMargins(0, 0, 0, 0);
  s.gw.Clear(0);
  s.gw.Copy(s.bitmap, 0, 0, 7, 0, 2, 0, 0x00EE0086);  // another mix draws nothing
  EXPECT_EQ(s.gw.ReadPixels().At(2, 0), 0u);
  // width 8 cut to 6 - 2 + 1 = 5: source columns 0..4, of which 0..3 land on the canvas.
  s.gw.Copy(s.bitmap, 0, 0, 7, 0, 2, 0);
  const PixelBuffer p = s.gw.ReadPixels();
  EXPECT_EQ(Words(p.Words(), p.Words() + 6), (Words{0, 0, 1, 2, 3, 4}));
}

TEST(GraphicWindow, CopyWithinOneTargetMovesTheOriginalPixels) {
  GraphicWindow gw;
  const Handle b = gw.NewBitmap(4, 1);
  gw.Attach(b, true);
  PixelBuffer row(4, 1);
  for (std::int32_t x = 0; x < 4; ++x) row.At(x, 0) = static_cast<std::uint32_t>(x + 1);
  gw.WritePixels(row);
  gw.Copy(b, 0, 0, 2, 0, 1, 0);
  const PixelBuffer p = gw.ReadPixels();
  EXPECT_EQ(Words(p.Words(), p.Words() + 4), (Words{1, 1, 2, 3}));
}

// A Clear followed by copies (what the background does every frame) leaves the pixels that the
// same drawing leaves when the cleared pixels are read in between.
TEST(GraphicWindow, CopiesAfterAClearLeaveWhatTheyLeaveAfterAReadClear) {
  struct Copy {
    bool fromWindow;
    std::int32_t x1, y1, x2, y2, x, y;
  };
  struct Case {
    std::string name;
    std::vector<Copy> copies;
  };
  const std::vector<Case> cases = {
      {"within the clip", {{false, 0, 0, 2, 1, 1, 1}}},
      {"over every edge of the clip", {{false, 0, 0, 4, 4, -2, -1}}},
      {"nothing copied", {{false, 0, 0, 2, 2, 40, 40}}},
      {"reversed rectangle", {{false, 0, 0, 3, -2, 0, 2}}},
      {"two bands, as the background rolls",
       {{false, 0, 1, 4, 9, 0, 0}, {false, 0, 0, 4, 1, 0, 2}}},
      {"from the window itself", {{true, 0, 0, 2, 1, 1, 1}, {false, 0, 0, 1, 1, 2, 0}}},
  };
  for (const Case& c : cases) {
    PixelBuffer expected, got;
    for (const bool readBetween : {true, false}) {
      Scene s(8, 7, Numbered(5, 4));
      s.gw.Clear(0x00FF00);
      s.gw.ClipMargins(0, 1, 1, 0);  // a second Clear with another clip
      s.gw.Clear(0x0000FF);
      if (readBetween) s.gw.ReadPixels();
      for (const Copy& k : c.copies)
        s.gw.Copy(k.fromWindow ? s.window : s.bitmap, k.x1, k.y1, k.x2, k.y2, k.x, k.y);
      (readBetween ? expected : got) = s.gw.ReadPixels();
    }
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(GraphicWindow, StretchBandsFollowTheExtentRule) {
  // A picture 1 wide and 6 tall, stretched over the window's 1 x 4 clip rows.
  const PixelBuffer picture = Numbered(1, 6);
  struct Case {
    std::string name;
    std::int32_t sy1, sy2;
    Words column1;
  };
  const std::uint32_t B = kBackgroundWord;
  const std::vector<Case> cases = {
      {"band rows 1..4 in order", 1, 4, {B, 2, 3, 4, 5, B, B}},
      {"reversed band: rows 2 and 3 mirrored", 4, 1, {B, 4, 4, 3, 3, B, B}},
      {"band of no rows draws nothing", 3, 2, {B, 0, 0, 0, 0, B, B}},
  };
  for (const Case& c : cases) {
    Scene s(4, 7, picture);
    // destination corners (0, 0)-(0, 3): one column, four rows.
    s.gw.Stretch(s.bitmap, 0, c.sy1, 0, c.sy2, 0, 0, 0, 3);
    EXPECT_EQ(Column(s.gw.ReadPixels(), 1), c.column1) << c.name;
  }
}

TEST(GraphicWindow, TheWindowCanvasLivesInTheMemoryItsBackendLends) {
  for (const std::size_t words : {std::size_t{12}, std::size_t{11}}) {
    auto block = std::make_shared<LendingBackend::Block>(words);
    const bool fits = words == 12;
    {
      auto owned = std::make_unique<LendingBackend>(block);
      LendingBackend& backend = *owned;
      GraphicWindow gw(std::move(owned));
      gw.Attach(gw.OpenWindow("", 0, 0, 4, 3), true);
      gw.Clear(0x0000FF);                                // red
      gw.Stretch(gw.Current(), 3, 2, 0, 0, 0, 0, 3, 2);  // onto itself: read from a copy
      gw.Redraw();
      EXPECT_EQ(backend.presented == block->words.data(), fits) << words << " words lent";
      EXPECT_EQ(gw.ReadPixels().At(1, 1), 0xFF0000u);
    }
    const std::uint32_t expected = fits ? 0xFF0000u : 0xDEADu;
    EXPECT_EQ(block->words[5], expected)
        << "the lent block outlives the canvas, untouched unless used";
  }
}

TEST(GraphicWindow, AResizedWindowShowsTheWholeCanvasAtItsSize) {
  struct Case {
    DesktopSize shown, presented;
    bool blends;  // a smaller window mixes the corner pixels with their neighbours
  };
  const Case cases[] = {{{0, 0}, {4, 2}, false},
                        {{4, 2}, {4, 2}, false},
                        {{8, 4}, {8, 4}, false},
                        {{3, 1}, {3, 1}, true},
                        {{-5, 7}, {4, 2}, false}};
  for (const Case& c : cases) {
    auto owned = std::make_unique<ResizedBackend>();
    ResizedBackend& backend = *owned;
    GraphicWindow gw(std::move(owned));
    gw.Attach(gw.OpenWindow("", 0, 0, 4, 2), true);
    gw.WritePixels(Numbered(4, 2));
    DesktopSize observed;
    gw.OnRedraw([&](const Canvas& canvas) { observed = {canvas.Width(), canvas.Height()}; });
    backend.shown = c.shown;
    gw.Redraw();
    const std::string at = std::to_string(c.shown.width) + "x" + std::to_string(c.shown.height);
    EXPECT_EQ(backend.presented.width, c.presented.width) << at;
    EXPECT_EQ(backend.presented.height, c.presented.height) << at;
    if (!c.blends) {
      EXPECT_EQ(backend.corners, std::pair(1u, 8u)) << at << ": the corners stay the corners";
    }
    EXPECT_EQ(observed.width, 4) << "the observer sees the window canvas itself";
  }
}

TEST(GraphicWindow, PixelsRoundTripAndIgnoreTheClip) {
  GraphicWindow gw;
  gw.OpenWindow("", 0, 0, 3, 2);
  gw.ClipMargins(1, 1, 1, 1);
  PixelBuffer p = Numbered(3, 2);
  p.At(0, 0) = 0xFFABCDEF;  // byte 3 is not kept
  gw.WritePixels(p);
  const PixelBuffer back = gw.ReadPixels();
  p.At(0, 0) = 0x00ABCDEF;
  EXPECT_EQ(back, p);

  PixelBuffer wide(5, 1);  // wider than the canvas: each row cut, the next row left alone
  for (std::int32_t x = 0; x < 5; ++x) wide.At(x, 0) = static_cast<std::uint32_t>(11 + x);
  gw.WritePixels(wide);
  const PixelBuffer cut = gw.ReadPixels();
  EXPECT_EQ(Words(cut.Words(), cut.Words() + 6), (Words{11, 12, 13, 4, 5, 6}));
}

// A bitmap written whole holds the buffer's block instead of a copy, and a buffer read from it
// takes the same block; yet writing either side never shows on the other.
TEST(GraphicWindow, ABitmapWrittenWholeSharesThePixelsAndEachSideKeepsItsOwn) {
  GraphicWindow gw;
  const Handle window = gw.OpenWindow("", 0, 0, 4, 3);
  const Handle bitmap = gw.NewBitmap(3, 2), other = gw.NewBitmap(3, 2);
  gw.Attach(bitmap, true);
  PixelBuffer current = Numbered(3, 2);
  gw.WritePixels(current);
  PixelBuffer read;
  gw.ReadPixels(read);
  EXPECT_EQ(read.Block(), current.Block());

  current.At(0, 0) = 0x111111;  // the buffer's write leaves the bitmap as written
  gw.ReadPixels(read);
  EXPECT_EQ(read, Numbered(3, 2));
  gw.Attach(window, true);
  gw.Copy(bitmap, 0, 0, 3, 2, 0, 0);  // nor does drawing from the bitmap change it
  gw.Attach(bitmap, true);
  gw.Clear(0x0000FF);  // the bitmap's own drawing leaves the buffers alone
  EXPECT_EQ(read, Numbered(3, 2));
  EXPECT_EQ(current.At(0, 0), 0x111111u);
  EXPECT_EQ(gw.ReadPixels().At(1, 1), 0xFF0000u);
  gw.Attach(window, true);
  EXPECT_EQ(gw.ReadPixels().At(1, 0), 2u);

  // A bitmap read twice gives one block; a write to what was read leaves the bitmap as it was.
  gw.Attach(other, true);
  gw.Clear(0xFF0000);
  PixelBuffer first = gw.ReadPixels();
  EXPECT_EQ(gw.ReadPixels().Block(), first.Block());
  first.At(2, 1) = 7;
  EXPECT_EQ(gw.ReadPixels().At(2, 1), 0x0000FFu);
  gw.DrawingSurface()->At(0, 0) = 0xFF000005;  // a decoder's byte 3 is not read
  EXPECT_EQ(gw.ReadPixels().At(0, 0), 5u);

  // Words with byte 3 set are copied without it; a buffer of another size is copied too.
  PixelBuffer high = Numbered(3, 2);
  high.At(2, 0) = 0xFF000003;
  gw.WritePixels(high);
  EXPECT_NE(gw.ReadPixels().Block(), high.Block());
  EXPECT_EQ(gw.ReadPixels().At(2, 0), 3u);
  PixelBuffer narrow = Numbered(2, 2);
  gw.WritePixels(narrow);
  EXPECT_NE(gw.ReadPixels().Block(), narrow.Block());
  EXPECT_EQ(gw.ReadPixels().At(2, 0), 3u);
}

TEST(GraphicWindow, NewBitmapRefusesBadSizes) {
  GraphicWindow gw;
  struct Case {
    std::int32_t w, h;
  };
  for (const Case c :
       {Case{0, 5}, {5, 0}, {-1, 5}, {5, -7}, {100000, 100000}, {2147483647, 2147483647}}) {
    EXPECT_EQ(gw.NewBitmap(c.w, c.h), 0u) << c.w << " x " << c.h;
  }
  const Handle b = gw.NewBitmap(2, 3);
  EXPECT_NE(b, 0u);
  EXPECT_EQ(gw.Current(), 0u);  // not made current
  gw.Attach(b, false);
  EXPECT_EQ(gw.CanvasSize().width, 2);
  EXPECT_EQ(gw.CanvasSize().height, 3);

  Canvas pixels(3, 2);  // an adopted canvas is the bitmap's pixels, as they are
  pixels.At(2, 1) = 0x123456;
  const Handle adopted = gw.AdoptBitmap(std::move(pixels));
  EXPECT_NE(adopted, 0u);
  EXPECT_EQ(gw.Current(), b);
  gw.Attach(adopted, false);
  const PixelBuffer read = gw.ReadPixels();
  EXPECT_EQ(read.Width(), 3);
  EXPECT_EQ(read.At(2, 1), 0x123456u);
  EXPECT_EQ(gw.AdoptBitmap(Canvas()), 0u);
}

TEST(GraphicWindow, WithoutATargetEverythingIsEmpty) {
  GraphicWindow gw;
  const Handle w = gw.OpenWindow("", 0, 0, 4, 4);
  const Handle b = gw.NewBitmap(2, 2);
  gw.Attach(b, true);
  gw.ReleaseBitmap();
  EXPECT_EQ(gw.Current(), 0u);
  gw.Attach(w, true);
  gw.ReleaseBitmap();  // the window is never released
  EXPECT_EQ(gw.Current(), w);

  for (Handle stale : {b, Handle{999}}) {
    gw.Attach(stale, true);
    EXPECT_EQ(gw.Current(), 0u);
    gw.Clear(0);
    gw.Copy(w, 0, 0, 3, 3, 0, 0);
    gw.Stretch(w, 0, 0, 3, 3, 0, 0, 3, 3);
    gw.WritePixels(Numbered(2, 2));
    gw.Print("x");
    EXPECT_TRUE(gw.ReadPixels().Empty());
    EXPECT_EQ(gw.CanvasSize().width, 0);
    EXPECT_EQ(gw.ClientSize().height, 0.0);
    EXPECT_EQ(gw.DrawingSurface(), nullptr);
    EXPECT_EQ(gw.TextSize("abc").width, 0.0);
  }
  // A stale source brings nothing either.
  gw.Attach(w, true);
  const PixelBuffer before = gw.ReadPixels();
  gw.Copy(b, 0, 0, 3, 3, 0, 0);
  gw.Stretch(b, 0, 0, 1, 1, 0, 0, 3, 3);
  EXPECT_EQ(gw.ReadPixels(), before);
}

TEST(GraphicWindow, FontSelectionFollowsTheFontBook) {
  GraphicWindow gw;
  gw.OpenWindow("", 0, 0, 200, 60);
  const TextExtent standard = gw.TextSize("Vetrina");
  const Handle big = gw.NewFont({"DejaVu Sans", 30});
  ASSERT_NE(big, 0u);
  gw.SelectFont(big);
  const TextExtent large = gw.TextSize("Vetrina");
  EXPECT_GT(large.height, standard.height);
  gw.SelectFont(big + 100);  // unknown: the selection stays
  EXPECT_EQ(gw.TextSize("Vetrina").width, large.width);
  gw.ReleaseFont(big);  // gone: the target falls back to the default font
  EXPECT_EQ(gw.TextSize("Vetrina").width, standard.width);
  gw.SelectFont(0);
  EXPECT_EQ(gw.TextSize("Vetrina").height, standard.height);
}

// Character heights follow the display's dots per inch: 192 doubles them.
TEST(GraphicWindow, TextFollowsTheDisplaysDpi) {
  auto measure = [](std::int32_t dpi) {
    GraphicWindow gw(std::make_unique<HeadlessBackend>(DesktopSize{200, 60}, dpi));
    gw.OpenWindow("", 0, 0, 200, 60);
    gw.SelectFont(gw.NewFont({"DejaVu Sans", 18}));
    return gw.TextSize("Vetrina");
  };
  const TextExtent standard = measure(96), dense = measure(192);
  EXPECT_NEAR(dense.height, 2 * standard.height, 2);
  EXPECT_NEAR(dense.width, 2 * standard.width, 4);
}

TEST(GraphicWindow, PrintMovesThePositionToTheEndOfTheText) {
  auto draw = [](std::initializer_list<std::string_view> parts) {
    GraphicWindow gw;
    gw.OpenWindow("", 0, 0, 120, 40);
    gw.ClipMargins(1, 1, 2, 2);
    gw.SelectFont(gw.NewFont({"DejaVu Sans", 14}));
    gw.TextColours(0x0000FF, kTransparent);
    gw.Position(3, 2);
    for (std::string_view p : parts) gw.Print(p);
    return gw.ReadPixels();
  };
  const PixelBuffer whole = draw({"HIH"});
  EXPECT_EQ(draw({"H", "I", "H"}), whole);
  EXPECT_NE(whole, draw({}));
}

// PrintEach must give what a TextColours and a Print per character give: the same pixels, the
// same end position and the last colour left selected, for straight, turned, barred and clipped
// text, over more characters than it converts at once, and from a position between pixels; a
// UTF-8 text likewise, character by character.
TEST(GraphicWindow, PrintEachIsAPrintPerCharacter) {
  struct Case {
    FontRequest font;
    double x, y;
    std::size_t length;
    bool utf8 = false;  // characters of one to three bytes, some from a fallback face
  };
  const Case cases[] = {
      {{"DejaVu Sans", 14}, 3, 2, 5},
      {{"DejaVu Sans", 14}, 2.5, 3.5, 5},
      {{"DejaVu Sans", 12, 0, 0, 0, 84}, 3.3, 40.7, 300},
      {{"DejaVu Sans", 12, 0, 0, 0, -977}, 90.1, 5.2, 40},
      {{"DejaVu Sans", 12, kUnderline, 0, 0, 30}, 4, 30, 12},
      {{"DejaVu Sans", 12}, -400.5, 8, 300},
      {{"DejaVu Sans", 12}, 2, 20, 300, true},
      {{"DejaVu Sans", 12, kUnderline, 0, 0, 60}, 3, 60, 9, true},
  };
  const std::string_view kWide[] = {"a", "\u03A9", "\u0436", "\u00E9", "\u4F60"};
  for (const Case& c : cases) {
    std::string text;
    std::vector<std::string> characters;
    std::vector<std::int32_t> colours;
    for (std::size_t i = 0; i < c.length; ++i) {
      characters.emplace_back(c.utf8 ? kWide[i % std::size(kWide)]
                                     : std::string(1, static_cast<char>('!' + i % 90)));
      text += characters.back();
      colours.push_back(static_cast<std::int32_t>(0x10203 * (i + 1) & 0xFFFFFF));
    }
    auto draw = [&](bool each) {
      GraphicWindow gw;
      gw.OpenWindow("", 0, 0, 160, 80);
      gw.ClipMargins(1, 1, 2, 2);
      gw.SelectFont(gw.NewFont(c.font));
      gw.Position(c.x, c.y);
      if (each) {
        gw.PrintEach(text, colours);
      } else {
        for (std::size_t i = 0; i < characters.size(); ++i) {
          gw.TextColours(colours[i], kTransparent);
          gw.Print(characters[i]);
        }
      }
      gw.Print("W");  // in the last colour, from the end position
      return gw.ReadPixels();
    };
    EXPECT_EQ(draw(true), draw(false)) << c.font.angle << " " << c.x;
  }
  // Characters beyond the colours are not drawn; no colour, nothing.
  auto draw = [](std::string_view text, std::span<const std::int32_t> colours, bool each) {
    GraphicWindow gw;
    gw.OpenWindow("", 0, 0, 60, 30);
    gw.Position(2, 2);
    gw.TextColours(0xFFFFFF, kTransparent);
    if (each)
      gw.PrintEach(text, colours);
    else
      gw.Print(text);
    return gw.ReadPixels();
  };
  const std::int32_t white[] = {0xFFFFFF};
  EXPECT_EQ(draw("HH", white, true), draw("H", {}, false));
  EXPECT_EQ(draw("\u4F60\u4F60", white, true), draw("\u4F60", {}, false));
  EXPECT_EQ(draw("HH", {}, true), draw("", {}, false));
}

TEST(GraphicWindow, TheWindowsRecordedFrameEqualsTheSameDrawingOnABitmap) {
  // The window records its drawing and carries it out when its pixels are used; a bitmap draws
  // at once. One frame of every kind of operation on each, from the same start, reads the same.
  auto frame = [](bool onWindow) {
    GraphicWindow gw;
    const Handle window = gw.OpenWindow("", 0, 0, 120, 70);
    const Handle picture = gw.NewBitmap(30, 20);
    gw.Attach(picture, true);
    gw.WritePixels(Numbered(30, 20));
    const Handle target = onWindow ? window : gw.NewBitmap(120, 70);
    gw.Attach(target, true);
    gw.Clear(0x55AA55);  // the margins too: a new window and a new bitmap start unalike
    gw.ClipMargins(1, 2, 3, 1);
    gw.Clear(0x203040);
    gw.Copy(picture, 0, 0, 29, 19, 5, 5);
    gw.Stretch(picture, 29, 0, 0, 19, 40, 0, 99, 45);  // mirrored and enlarged
    gw.SelectFont(gw.NewFont({"DejaVu Sans", 12, kUnderline | kBold, 0, 0, 150}));
    gw.TextColours(0xFFEE00, 0x102030);
    gw.Position(10.5, 30.25);
    gw.Print("Vetrina");
    const std::int32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    gw.PrintEach("abc", colours);
    gw.Copy(target, 0, 0, 40, 20, 60, 40);  // from the drawing just done
    gw.SelectFont(0);
    gw.TextColours(0x000000, kTransparent);
    gw.Position(0, 50);
    gw.Print("over the copy");
    return gw.ReadPixels();
  };
  EXPECT_EQ(frame(true), frame(false));
}

TEST(GraphicWindow, ABitmapChangedOrReleasedAfterItWasCopiedOntoTheWindowLeavesTheCopy) {
  const PixelBuffer before = Numbered(5, 4);
  enum class Then { kWritten, kDrawnOn, kCleared, kReleased, kDecodedInto };
  for (const Then then :
       {Then::kWritten, Then::kDrawnOn, Then::kCleared, Then::kReleased, Then::kDecodedInto}) {
    Scene s(8, 12, before);
    s.gw.Copy(s.bitmap, 0, 0, 4, 3, 0, 0);
    s.gw.Stretch(s.bitmap, 0, 0, 4, 3, 0, 4, 4, 7);
    s.gw.Attach(s.bitmap, true);
    switch (then) {
      case Then::kWritten:
        s.gw.WritePixels(PixelBuffer(5, 4));
        break;
      case Then::kDrawnOn:
        s.gw.Copy(s.bitmap, 1, 1, 4, 3, 0, 0);
        break;
      case Then::kCleared:
        s.gw.Clear(0xFFFFFF);
        s.gw.ReadPixels();
        break;
      case Then::kReleased:
        s.gw.ReleaseBitmap();
        break;
      case Then::kDecodedInto:
        s.gw.DrawingSurface()->At(0, 0) = 0x777777;
        break;
    }
    s.gw.Attach(s.window, true);
    const PixelBuffer shown = s.gw.ReadPixels();
    for (std::int32_t y = 0; y < 4; ++y)
      for (std::int32_t x = 0; x < 5; ++x) {
        ASSERT_EQ(shown.At(1 + x, 1 + y), before.At(x, y)) << static_cast<int>(then);
        ASSERT_EQ(shown.At(1 + x, 5 + y), before.At(x, y)) << static_cast<int>(then);
      }
  }
}

TEST(GraphicWindow, KeySlotKeepsTheLastKey) {
  GraphicWindow gw;
  EXPECT_EQ(gw.TakeKey(), "");
  gw.Input().PostKey("a");
  gw.Input().PostKey(std::string("\0;", 2));
  EXPECT_EQ(gw.TakeKey(), std::string("\0;", 2));
  EXPECT_EQ(gw.TakeKey(), "");
}

TEST(GraphicWindow, EachKeyReachesExactlyOneTaker) {
  GraphicWindow gw;
  constexpr int kKeys = 300;
  std::atomic<int> taken{0};
  std::vector<std::string> got[2];
  auto taker = [&](int me) {
    while (taken.load() < kKeys) {
      std::string k = gw.TakeKey();
      if (k.empty()) {
        std::this_thread::yield();
        continue;
      }
      got[me].push_back(std::move(k));
      taken.fetch_add(1);
    }
  };
  std::thread a(taker, 0), b(taker, 1);
  for (int i = 0; i < kKeys; ++i) {
    gw.Input().PostKey(std::to_string(i));
    while (taken.load() <= i) std::this_thread::yield();
  }
  a.join();
  b.join();
  std::multiset<std::string> all(got[0].begin(), got[0].end());
  all.insert(got[1].begin(), got[1].end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) EXPECT_EQ(all.count(std::to_string(i)), 1u) << i;
}

TEST(GraphicWindow, ClicksAreReportedFromTheDrawingOriginOnce) {
  GraphicWindow gw;
  const Handle w = gw.OpenWindow("", 0, 0, 40, 30);
  const Handle b = gw.NewBitmap(2, 2);
  gw.ClipMargins(1, 1, 2, 2);
  gw.Input().PostClick(1, 5, 5);
  gw.Input().PostClick(2, 10, 20);
  EXPECT_EQ(gw.TakeClick(b), Click{});
  EXPECT_EQ(gw.TakeClick(w), (Click{2, 9, 19}));
  EXPECT_EQ(gw.TakeClick(w), Click{});
}

TEST(GraphicWindow, HeadlessSleepAdvancesAVirtualClock) {
  auto backend = std::make_unique<HeadlessBackend>(DesktopSize{1920, 1080});
  HeadlessBackend* clock = backend.get();
  GraphicWindow gw(std::move(backend));
  EXPECT_EQ(gw.Desktop().height, 1080);
  gw.Sleep(10);
  gw.Sleep(10);
  EXPECT_EQ(clock->Now(), 20);
}

}  // namespace
}  // namespace vetrina
