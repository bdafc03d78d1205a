// The X server's RENDER composition against the software painters, pixel for pixel, on Xvfb.
#include "system/xrender_canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx/canvas_ops.h"
#include "gfx/glyph_blend.h"
#include "gfx/server_draw.h"
#include "gfx/text.h"
#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using testing::WaitUntil;
using testing::XServer;

class XRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    x_ = XServer::Start();
    ASSERT_TRUE(x_) << "Xvfb did not start";
  }
  std::unique_ptr<XServer> x_;
};

// The first pixel that differs, as "x,y: server vs software", or "" when none does.
std::string FirstDifference(const Canvas& server, const Canvas& software) {
  if (server.Width() != software.Width() || server.Height() != software.Height())
    return "sizes differ";
  for (std::int32_t y = 0; y < software.Height(); ++y)
    for (std::int32_t x = 0; x < software.Width(); ++x)
      if (server.At(x, y) != software.At(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " +
               std::to_string(server.At(x, y)) + " vs " + std::to_string(software.At(x, y));
  return "";
}

TEST_F(XRender, GlyphsComposeAsTheSoftwareBlendForEveryPixelCoverageAndColour) {
  // Row y holds channel values y, 255 - y and 7y; column x of the glyph has coverage x: every
  // (pixel byte, coverage) in every channel, for colours across the range.
  auto pixel = [](std::uint32_t v) { return v | (255 - v) << 8 | ((v * 7) & 255) << 16; };
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", 256, 256);
  ASSERT_TRUE(server);
  Canvas rows(256, 256);
  for (std::int32_t y = 0; y < 256; ++y)
    std::fill(rows.Row(y), rows.Row(y) + 256, pixel(static_cast<std::uint32_t>(y)));
  const std::unique_ptr<ServerImage> picture = server->Upload(rows);
  std::vector<std::uint8_t> cover(256 * 256);
  for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<std::uint8_t>(i);
  server->AddGlyph(1, cover.data(), 256, 256);
  const Rect all{0, 0, 256, 256};
  for (const std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x0180FEu, 0x7F3F1Fu, 0xC0E0F0u}) {
    Canvas software = rows;
    BlendCoverage(software, all, 0, 0, CoverageImage{cover.data(), 256, 256}, colour);
    server->Copy(*picture, all, all, 0, 0);
    server->Glyph(1, 0, 0, colour, all);
    EXPECT_EQ(FirstDifference(server->ReadBack(), software), "") << "colour " << colour;
  }
}

TEST_F(XRender, FillsCopiesAndClippedGlyphsGiveTheSoftwarePixels) {
  constexpr std::int32_t kW = 97, kH = 61;
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  std::mt19937 rng(29);
  Canvas picture(40, 30);
  for (std::int32_t y = 0; y < 30; ++y)
    for (std::int32_t x = 0; x < 40; ++x) picture.At(x, y) = rng() & 0xFFFFFF;
  const std::unique_ptr<ServerImage> uploaded = server->Upload(picture);

  Canvas software(kW, kH);
  const Rect all{0, 0, kW, kH}, clip{3, 2, kW - 5, kH - 4};
  Fill(software, all, 0x203040);
  server->Fill(all, 0x203040);
  Fill(software, Rect{10, 10, 30, 20}, 0xFFEEDD);
  server->Fill(Rect{10, 10, 30, 20}, 0xFFEEDD);
  // The picture twice, the second over the clip's corner.
  for (const Rect to : {Rect{5, 5, 45, 35}, Rect{-10, -8, 30, 22}}) {
    CopyRect(software, clip, to.left, to.top, picture, 0, 0, 40, 30);
    server->Copy(*uploaded, clip, to, 0, 0);
  }
  // Glyphs of random coverage (many blank and solid bytes), overlapping each other and every edge
  // of the clip, in colours of their own.
  for (std::uint32_t id = 1; id <= 40; ++id) {
    const auto w = static_cast<std::int32_t>(1 + rng() % 33),
               h = static_cast<std::int32_t>(1 + rng() % 20);
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(w * h));
    for (std::uint8_t& a : cover) {
      const auto r = static_cast<std::uint32_t>(rng());
      a = r % 3 == 0 ? 0 : (r % 3 == 1 ? 255 : static_cast<std::uint8_t>(r >> 8));
    }
    const auto x = static_cast<std::int32_t>(rng() % (kW + 20)) - 15;
    const auto y = static_cast<std::int32_t>(rng() % (kH + 14)) - 10;
    const std::uint32_t colour = rng() & 0xFFFFFF;
    server->AddGlyph(id, cover.data(), w, h);
    server->Glyph(id, x, y, colour, clip);
    BlendCoverage(software, clip, x, y, CoverageImage{cover.data(), w, h}, colour);
  }
  EXPECT_EQ(FirstDifference(server->ReadBack(), software), "");
}

TEST_F(XRender, ARecordedFrameCarriedOutByTheServerEqualsTheSoftwareOne) {
  // Every kind of operation: fills, copies cut by the clip, a mirrored stretch whose source span
  // runs past its canvas (part of its destination stays as it was), text straight and turned,
  // with a background box and underlines (bars), one colour per character; twice, so the second
  // frame draws with glyphs already on the server.
  constexpr std::int32_t kW = 160, kH = 90;
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  ServerDraw draw(*server);
  Canvas picture(30, 20);
  for (std::int32_t y = 0; y < 20; ++y)
    for (std::int32_t x = 0; x < 30; ++x) picture.At(x, y) = (x * 8) | (y * 12) << 8 | 0x400000;
  FontBook fonts;
  const std::uint32_t plain = fonts.New({"DejaVu Sans", 11});
  const std::uint32_t turned = fonts.New({"DejaVu Sans", 12, kUnderline | kBold, 0, 0, 200});
  const Rect all{0, 0, kW, kH}, clip{2, 3, kW - 4, kH - 2};
  Canvas software(kW, kH);
  for (int frame = 0; frame < 2; ++frame) {
    DrawList list;
    list.Add(FillOp{all, 0x102030u + static_cast<std::uint32_t>(frame)});
    list.Add(CopyOp{&picture, clip, -5, -4, 0, 0, 30, 20});
    list.Add(CopyOp{&picture, clip, 100, 60, 4, 2, 200, 200});
    list.Add(StretchOp{&picture, clip, SpanFromCorners(99, 40), SpanFromCorners(10, 50),
                       SpanFromCorners(-10, 29), SpanFromCorners(0, 19)});
    fonts.Draw(plain, TextSink(list, all), clip, 3.5 + frame, 40, "Vetrina, vetrina", 0xFFFFFF,
               0x000080);
    fonts.Draw(turned, TextSink(list, all), clip, 20, 85, "in vetrina", 0xFFD000);
    const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    double x = 0, y = 0;
    fonts.DrawEach(plain, TextSink(list, all), clip, 120, 5, x, y, "abcd", colours);
    draw.Execute(list);
    list.ExecuteInto(software);
    EXPECT_EQ(FirstDifference(server->ReadBack(), software), "") << "frame " << frame;
  }
}

// Sources kept on the server by their version: a new version of the same canvas, and more
// sources than are kept, still give the pixels the canvases hold when the list is carried out.
TEST_F(XRender, KeptSourcesFollowTheirVersions) {
  constexpr std::int32_t kW = 24, kH = 16;
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  ServerDraw draw(*server);
  std::vector<Canvas> sources;
  for (std::uint32_t i = 0; i < ServerDraw::kMostKept + 2; ++i)
    sources.emplace_back(kW, kH, 0x010203u * (i + 1));
  const Rect all{0, 0, kW, kH};
  Canvas software(kW, kH);
  std::uint64_t version = 0;
  // Each step: which source, and whether it changed (and takes a new version) before.
  const struct {
    std::size_t source;
    bool changed;
  } steps[] = {{0, false}, {0, true},  {1, false}, {2, false}, {3, false}, {4, false},
               {5, false}, {0, false}, {5, true},  {1, false}, {1, true}};
  std::vector<std::uint64_t> versions(sources.size());
  for (auto& v : versions) v = ++version;
  for (const auto& step : steps) {
    Canvas& source = sources[step.source];
    if (step.changed) {
      Fill(source, Rect{3, 2, 9, 7}, 0xABCDEF ^ static_cast<std::uint32_t>(version));
      versions[step.source] = ++version;
    }
    DrawList list;
    list.Add(CopyOp{&source, all, 0, 0, 0, 0, kW, kH, versions[step.source]});
    draw.Execute(list);
    list.ExecuteInto(software);
    EXPECT_EQ(FirstDifference(server->ReadBack(), software), "") << "source " << step.source;
  }
}

// A background that rolls, as DrawBackground draws it: a clear inside the window's margins, then
// the picture from a row on and its top again below, with or without a row of the clear's word
// between; text over it, now and then a drawing in the margins, and frames of another kind
// between. Every frame equals the software one, the margins too.
TEST_F(XRender, ARollingBackgroundEqualsTheSoftwareFramesItSkipsCopying) {
  constexpr std::int32_t kW = 96, kH = 64;
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  ServerDraw draw(*server);
  for (const std::int32_t gap : {0, 1}) {
    const std::int32_t kPictureW = 90, kPictureH = kH - 3 - gap;  // the clip's rows, less the gap
    Canvas picture(kPictureW, kPictureH);
    for (std::int32_t y = 0; y < kPictureH; ++y)
      for (std::int32_t x = 0; x < kPictureW; ++x)
        picture.At(x, y) = static_cast<std::uint32_t>(x * 2 | (y * 4) << 8 | (x + y) << 16);
    const std::uint64_t version = 100 + static_cast<std::uint64_t>(gap);
    FontBook fonts;
    const std::uint32_t font = fonts.New({"DejaVu Sans", 9, 0, 0, 0, 50});
    const Rect all{0, 0, kW, kH}, clip{1, 1, kW - 2, kH - 2};
    Canvas software(kW, kH, 0x203040);
    DrawList first;
    first.Add(FillOp{all, 0x203040});
    draw.Execute(first);
    for (std::int32_t frame = 0; frame < 40; ++frame) {
      DrawList list;
      const std::int32_t o = frame * 3 % kPictureH;
      std::vector<FillOp> before;
      if (frame % 13 == 12) {  // another kind: the picture stretched
        list.Add(StretchOp{&picture, clip, {1, kW - 2}, {1, kH - 2}, {0, kPictureW}, {5, 40}});
      } else {
        const std::int32_t xc = 3;
        list.Add(CopyOp{&picture, clip, xc, 1, 0, o, kPictureW, kH, version});
        list.Add(CopyOp{&picture, clip, xc, 1 + kPictureH - o + gap, 0, 0, kPictureW, o, version});
        // The clear's parts that the copies leave, as GraphicWindow keeps them.
        std::vector<Rect> left{clip};
        for (const DrawOp& op : list.Ops()) {
          const auto& c = std::get<CopyOp>(op);
          const Rect hole = CopiedRect(all, c.clip, c.dx, c.dy, picture, c.x1, c.y1, c.w, c.h);
          std::vector<Rect> next;
          for (const Rect& r : left) {
            const RectsAround parts = PartsAround(r, hole);
            next.insert(next.end(), parts.rects, parts.rects + parts.count);
          }
          left = next;
        }
        for (const Rect& r : left) before.push_back(FillOp{r, 0});
      }
      double x = 0, y = 0;
      const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0xFFFFFF};
      fonts.DrawEach(font, TextSink(list, all), clip, 4 + frame, 50 - frame, x, y, "roll", colours);
      if (frame % 7 == 3) list.Add(FillOp{{0, 20 + frame, 3, 30 + frame}, 0xABCDEFu});
      draw.Execute(list, before);
      for (const FillOp& f : before) Fill(software, f.area, f.word);
      list.ExecuteInto(software);
      ASSERT_EQ(FirstDifference(server->ReadBack(), software), "")
          << "gap " << gap << ", frame " << frame;
    }
  }
}

// A pixmap taller than the canvas: the view is what ReadBack reads and what Show puts on a window,
// through Present, by a plain copy, and stretched to another size.
TEST_F(XRender, TheViewOfATallerPixmapIsWhatIsReadAndShown) {
  constexpr std::int32_t kW = 40, kH = 30, kRows = 70, kTop = 17;
  const auto word = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>(x * 5 | (y * 3) << 8 | (x ^ y) << 16);
  };
  Display* d = x_->display();
  for (const bool present : {true, false}) {
    for (const std::int32_t scale : {1, 2}) {
      const ::Window window =
          XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kW * scale, kH * scale, 0, 0, 0);
      XMapWindow(d, window);
      XSync(d, False);
      std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open(x_->name(), kW, kH);
      ASSERT_TRUE(server);
      server->SetRows(kRows);
      ASSERT_EQ(server->Rows(), kRows);
      Canvas rows(kW, kRows);
      for (std::int32_t y = 0; y < kRows; ++y)
        for (std::int32_t x = 0; x < kW; ++x) rows.At(x, y) = word(x, y);
      const std::unique_ptr<ServerImage> image = server->Upload(rows);
      server->Copy(*image, server->Bounds(), server->Bounds(), 0, 0);
      server->SetView(kTop);
      Canvas view(kW, kH);
      CopyRect(view, view.Bounds(), 0, 0, rows, 0, kTop, kW, kH);
      EXPECT_EQ(FirstDifference(server->ReadBack(), view), "");
      ASSERT_TRUE(server->ShowOn(static_cast<std::uint32_t>(window), present));
      server->Show(kW * scale, kH * scale);
      server->ReadBack();  // a round trip: the present is done once the server has answered it
      Canvas shown(kW * scale, kH * scale);
      for (std::int32_t y = 0; y < kH * scale; ++y)
        for (std::int32_t x = 0; x < kW * scale; ++x)
          shown.At(x, y) = view.At(x / scale, y / scale);
      EXPECT_TRUE(WaitUntil([&] {
        return FirstDifference(x_->Shot(0, 0, kW * scale, kH * scale), shown).empty();
      })) << "present "
          << present << ", scale " << scale << ": "
          << FirstDifference(x_->Shot(0, 0, kW * scale, kH * scale), shown);
      server.reset();
      XDestroyWindow(d, window);
    }
  }
}

// More glyphs than the glyph set holds, in one list, runs of one colour between more colours than
// are kept (the first of them coming again at the end): the set starts again between them, and
// every glyph still lands in its colour. A glyph that the drawer keeps (a font's, drawn by its
// name alone) stays through it.
TEST_F(XRender, AGlyphSetThatFillsUpMidRunLosesNoGlyph) {
  constexpr std::int32_t kW = 128, kH = 80;
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  ServerDraw draw(*server);
  // Two glyphs of each colour, more colours than are kept, and the first of them again at the end.
  constexpr std::size_t kColours = XRenderCanvas::kMostSolids + 104;
  const std::size_t count = std::max(ServerDraw::kMostGlyphs, 2 * kColours) + 300;
  std::vector<std::uint8_t> coverage(count * 4);
  std::mt19937 rng(8);
  for (std::uint8_t& c : coverage) c = static_cast<std::uint8_t>(rng());
  const Rect all{0, 0, kW, kH};
  std::vector<std::uint8_t> keptCoverage(6 * 5, 0xC0);
  const GlyphImage kept{.width = 6, .height = 5, .coverage = keptCoverage.data(), .serial = 1};
  const std::uint32_t name = draw.Keep(kept);
  DrawList list, onServer;  // the kept glyph's coverage is not in onServer
  for (DrawList* l : {&list, &onServer}) l->Add(FillOp{all, 0x204060});
  for (std::size_t i = 0; i < count; ++i) {
    const GlyphOp op{CoverageImage{&coverage[i * 4], 2, 2}, static_cast<std::int32_t>(i % 63) * 2,
                     static_cast<std::int32_t>(i / 63 % 40) * 2,
                     static_cast<std::uint32_t>(i / 2 % kColours * 0x010307u) & 0xFFFFFFu, all};
    for (DrawList* l : {&list, &onServer}) l->Add(op);
    if (i == 0 || i + 1 == count) {
      const GlyphOp keptOp{CoverageImage{kept.coverage, 6, 5, nullptr, kept.serial},
                           static_cast<std::int32_t>(i % 100), 70, 0xFFEEDD, all};
      list.Add(keptOp);
      onServer.Add(GlyphOp{CoverageImage{nullptr, 6, 5, nullptr, kept.serial, name}, keptOp.x, 70,
                           keptOp.colour, all});
    }
  }
  Canvas software(kW, kH);
  draw.Execute(onServer);
  list.ExecuteInto(software);
  EXPECT_EQ(FirstDifference(server->ReadBack(), software), "");
}

// A window opened again draws with a keeper of its own, while the fonts' images still bear the
// names the last one gave: a name is taken for the image's only from the keeper that gave it,
// whatever the new keeper holds under it. Two images kept by the second keeper, in the order that
// gives the first one's name to the other image, draw their own coverage.
TEST_F(XRender, ANameAnotherKeeperGaveIsNotTakenForTheGlyphHeldUnderIt) {
  constexpr std::int32_t kW = 40, kH = 20;
  std::vector<std::uint8_t> solid(8 * 8, 0xFF), faint(8 * 8, 0x30);
  GlyphImage mine{.width = 8, .height = 8, .coverage = solid.data(), .serial = 901};
  const GlyphImage theirs{.width = 8, .height = 8, .coverage = faint.data(), .serial = 902};
  {
    std::unique_ptr<XRenderCanvas> first = XRenderCanvas::Open("", kW, kH);
    ASSERT_TRUE(first);
    mine.kept = ServerDraw(*first).Keep(mine);
  }
  std::unique_ptr<XRenderCanvas> server = XRenderCanvas::Open("", kW, kH);
  ASSERT_TRUE(server);
  ServerDraw draw(*server);
  ASSERT_EQ(draw.Keep(theirs), mine.kept);  // the name the first keeper gave, held for another
  const Rect all{0, 0, kW, kH};
  DrawList list;
  list.Add(FillOp{all, 0x102030});
  list.Add(GlyphOp{CoverageImage{mine.coverage, 8, 8, nullptr, mine.serial, mine.kept}, 4, 4,
                   0xF0E0D0, all});
  list.Add(GlyphOp{CoverageImage{theirs.coverage, 8, 8, nullptr, theirs.serial, mine.kept}, 20, 4,
                   0xF0E0D0, all});
  Canvas software(kW, kH);
  draw.Execute(list);
  list.ExecuteInto(software);
  EXPECT_EQ(FirstDifference(server->ReadBack(), software), "");
}

TEST(XRenderOpen, ADisplayThatIsNotThereGivesNothing) {
  EXPECT_FALSE(XRenderCanvas::Open(":4093", 10, 10));
  EXPECT_FALSE(XRenderCanvas::Open("", 0, 10));
}

}  // namespace
}  // namespace vetrina
