// Text: drawing, blending, clipping and turned text.
#include "gfx/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/font_match.h"
#include "gfx/glyph_blend.h"
#include "gfx/glyph_cache.h"
#include "system/utf8.h"
#include "tests/gfx/text_fixtures.h"

namespace vetrina {
namespace {

using namespace test;

TEST(TextDrawing, PositionsRoundHalfToEven) {
  // An unturned text lands on the whole pixel nearest its position, a half going to the even
  // neighbour: drawing at the rounded position gives the same pixels.
  struct Case {
    double x, y, roundedX, roundedY;
  };
  for (const Case& k :
       {Case{10.5, 20.5, 10, 20}, Case{11.5, 21.5, 12, 22}, Case{-0.5, 3.4999, 0, 3},
        Case{7.5000001, 8.6, 8, 9}, Case{-3.5, -1.5, -4, -2}}) {
    ScopedFont f(Request("Charlemagne std", 26, kBold));
    Canvas exact(200, 90, kPaper), rounded(200, 90, kPaper);
    Book().Draw(f.handle, exact, exact.Bounds(), k.x, k.y, "Ag", kInk);
    Book().Draw(f.handle, rounded, rounded.Bounds(), k.roundedX, k.roundedY, "Ag", kInk);
    EXPECT_GT(InkOf(exact, exact.Bounds()).count, 0);
    EXPECT_TRUE(std::equal(exact.Data(), exact.Data() + 200 * 90, rounded.Data()))
        << k.x << " " << k.y;
  }
}

TEST(TextDrawing, GlyphsAreBlendedInTheTextColour) {
  Canvas c(300, 100, kPaper);
  ScopedFont f(Request("Lithos Pro Regular", 40, kBold));
  Book().Draw(f.handle, c, c.Bounds(), 10, 10, "IMMAGINE", 0x00FF00);
  const Ink ink = InkOf(c, c.Bounds());
  ASSERT_GT(ink.count, 100);
  std::int64_t solid = 0;
  for (std::uint32_t p : std::span(c.Data(), 300 * 100)) {
    EXPECT_EQ(p >> 24, 0u);
    if (p == 0x00FF00) ++solid;
    // Blends lie between paper and ink in every channel.
    EXPECT_LE(p & 0xFF, 0x30u);
    EXPECT_GE(p & 0xFF00, 0x2000u);
    EXPECT_LE(p & 0xFF0000, 0x100000u);
  }
  EXPECT_GT(solid, 50);
  // The ink lies within the text's cell.
  const Size s = Measure(f.handle, "IMMAGINE");
  EXPECT_GE(ink.box.left, 10);
  EXPECT_LE(ink.box.right, 10 + s.width + 1);
  EXPECT_GE(ink.box.top, 10);
  EXPECT_LE(ink.box.bottom, 10 + s.height);
}

TEST(TextDrawing, CoverageBlendsEveryChannelByTheRule) {
  // Random pixels, colours and coverage, over widths that end inside and outside the groups of
  // four, eight and sixteen pixels that the row blenders take at once, whole and cut by a clip on
  // every side; every blender that the processor has, and the one BlendCoverage picks.
  for (int kernel = -1; kernel <= static_cast<int>(BlendKernel::kScalar); ++kernel) {
    const auto which = static_cast<BlendKernel>(kernel);
    if (kernel >= 0 && !HasBlendKernel(which)) continue;
    std::mt19937 rng(7);
    for (std::int32_t width = 1; width <= 40; ++width) {
      for (bool cut : {false, true}) {
        Canvas c(width + 4, 4);
        for (std::int32_t y = 0; y < 4; ++y)
          for (std::int32_t x = 0; x < width + 4; ++x) c.At(x, y) = rng() & 0xFFFFFF;
        const Canvas before = c;
        std::vector<std::uint8_t> cover(static_cast<std::size_t>(width) * 3);
        for (std::uint8_t& a : cover) a = std::array<std::uint8_t, 4>{0, 255, 1, 128}[rng() % 4];
        for (std::size_t i = 0; i < cover.size(); i += 3)
          cover[i] = static_cast<std::uint8_t>(rng());
        const std::uint32_t colour = rng() & 0xFFFFFF;
        const CoverageImage image{cover.data(), width, 3};
        const Rect clip = cut ? Rect{3, 1, width + 1, 3} : c.Bounds();
        if (kernel < 0)
          BlendCoverage(c, clip, 2, 0, image, colour);
        else
          BlendCoverage(c, clip, 2, 0, image, colour, which);
        for (std::int32_t y = 0; y < 4; ++y)
          for (std::int32_t x = 0; x < width + 4; ++x) {
            const bool covered = x >= 2 && x < 2 + width && y < 3 && x >= clip.left &&
                                 x < clip.right && y >= clip.top && y < clip.bottom;
            const std::int32_t a = covered ? cover[static_cast<std::size_t>(y * width + x - 2)] : 0;
            const std::uint32_t want = Over(before.At(x, y), colour, a);
            ASSERT_EQ(c.At(x, y), want) << "kernel " << kernel << " width " << width << " cut "
                                        << cut << " at " << x << "," << y;
          }
      }
    }
  }
}

TEST(TextDrawing, EveryBlenderIsExactForEveryChannelCoverageAndColour) {
  // Row y holds channel values y, 255 - y and 7y; column x has coverage x; the colour's channels
  // run through s, 255 - s and 11s: every (pixel byte, colour byte, coverage) in every channel.
  auto pixel = [](std::uint32_t v) { return v | (255 - v) << 8 | ((v * 7) & 255) << 16; };
  auto colourOf = [](std::uint32_t v) { return v | (255 - v) << 8 | ((v * 11) & 255) << 16; };
  std::vector<std::uint8_t> cover(256 * 256);
  for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<std::uint8_t>(i);
  for (int kernel = 0; kernel <= static_cast<int>(BlendKernel::kScalar); ++kernel) {
    const auto which = static_cast<BlendKernel>(kernel);
    if (!HasBlendKernel(which)) continue;
    for (std::uint32_t s = 0; s < 256; ++s) {
      Canvas c(256, 256);
      for (std::int32_t y = 0; y < 256; ++y)
        std::fill(c.Row(y), c.Row(y) + 256, pixel(static_cast<std::uint32_t>(y)));
      const std::uint32_t colour = colourOf(s);
      BlendCoverage(c, c.Bounds(), 0, 0, CoverageImage{cover.data(), 256, 256}, colour, which);
      for (std::int32_t y = 0; y < 256; ++y)
        for (std::int32_t a = 0; a < 256; ++a) {
          const std::uint32_t want = Over(pixel(static_cast<std::uint32_t>(y)), colour, a);
          ASSERT_EQ(c.At(a, y), want)
              << "kernel " << kernel << " colour " << s << " row " << y << " coverage " << a;
        }
    }
  }
}

TEST(TextDrawing, BackgroundFillsTheCell) {
  Canvas c(300, 100, kPaper);
  ScopedFont f(Request("Charlemagne std", 18, kBold));
  const Size s = Measure(f.handle, "UNA SOLA VOLTA");
  constexpr std::uint32_t kBack = 0x0000AA;
  Book().Draw(f.handle, c, c.Bounds(), 20, 30, "UNA SOLA VOLTA", kInk, kBack);
  const auto w = static_cast<std::int32_t>(s.width), h = static_cast<std::int32_t>(s.height);
  EXPECT_EQ(c.At(20, 30), kBack);
  EXPECT_EQ(c.At(20 + w - 1, 30 + h - 1), kBack);
  EXPECT_EQ(c.At(19, 30), kPaper);
  EXPECT_EQ(c.At(20 + w, 30), kPaper);
  EXPECT_EQ(c.At(20, 29), kPaper);
  EXPECT_EQ(c.At(20, 30 + h), kPaper);
}

TEST(TextDrawing, EveryByteDraws) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (const char* face : {"Charlemagne std", "Lucida console", ""}) {
    ScopedFont f(Request(face, 12, kBold | kItalic | kUnderline | kStrikeOut, 450));
    Canvas c(200, 200, kPaper);
    Book().Draw(f.handle, c, c.Bounds(), 10, 150, all, kInk);
    EXPECT_GT(InkOf(c, c.Bounds()).count, 0) << face;
  }
  // Bytes 128 to 159 are Windows-1252 characters.
  EXPECT_EQ(UnicodeOfCp1252(0x80), 0x20ACu);
  EXPECT_EQ(UnicodeOfCp1252(0x92), 0x2019u);
  EXPECT_EQ(UnicodeOfCp1252(0x9F), 0x0178u);
  EXPECT_EQ(UnicodeOfCp1252(0xE8), 0x00E8u);
  ScopedFont f(Request("DejaVu Sans", 20));
  Canvas euro(60, 60, kPaper);
  Book().Draw(f.handle, euro, euro.Bounds(), 5, 5, "\x80", kInk);
  EXPECT_GT(InkOf(euro, euro.Bounds()).count, 20);
}

TEST(TextDrawing, ItalicLeansRight) {
  // Linux Libertine Display has no italic file: its italic is a sheared upright face.
  for (const char* face : {"Linux Libertine Display O", "DejaVu Sans"}) {
    for (std::int32_t angle : {0, 200}) {
      ScopedFont upright(Request(face, 40, 0, angle)), italic(Request(face, 40, kItalic, angle));
      auto lean = [angle](std::uint32_t font) {
        Canvas c(300, 300, kPaper);
        Book().Draw(font, c, c.Bounds(), 100, 100, "l", kInk);
        const Ink ink = InkOf(c, c.Bounds());
        const std::int32_t middle = (ink.box.top + ink.box.bottom) / 2;
        const Ink top = InkOf(c, Rect{0, 0, 300, middle}),
                  bottom = InkOf(c, Rect{0, middle, 300, 300});
        // Along the turned baseline: how far the top half stands ahead of the bottom half.
        const double a = angle / 10.0 * std::numbers::pi / 180.0;
        return (top.CentreX() - bottom.CentreX()) * std::cos(a) -
               (top.CentreY() - bottom.CentreY()) * std::sin(a);
      };
      EXPECT_GT(lean(italic.handle), lean(upright.handle) + 2) << face << " " << angle;
    }
  }
}

TEST(TextDrawing, EmptyTextDrawsNothing) {
  ScopedFont f(Request("Charlemagne std", 18));
  Canvas c(50, 50, kPaper);
  const PenMove m = Book().Draw(f.handle, c, c.Bounds(), 5, 5, "", kInk);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.dy, 0);
  EXPECT_EQ(InkOf(c, c.Bounds()).count, 0);
}

TEST(TextDrawing, RowSpansHoldAllTheInkAndChangeNothing) {
  // Turned bold glyphs have wide blank row ends; their spans must keep every inked column, and
  // blending through them, under clips that cut the glyph anywhere, must match the whole rows.
  const FontMatch m = FontMatcher().Match("Charlemagne std", true, false);
  ASSERT_TRUE(m.found);
  GlyphCache cache;
  auto inst = cache.Instance(InstanceKey{m.file, m.index, 35, 300, m.synthesizeBold, false});
  ASSERT_TRUE(inst);
  for (std::uint8_t byte : {'W', 'o', 'l', '.', '@'}) {
    const GlyphImage& g = inst->Glyph(byte, 1, FontInstance::kBins - 1);
    ASSERT_EQ(g.Spans().size(), static_cast<std::size_t>(g.height) * 2) << byte;
    for (std::int32_t y = 0; y < g.height; ++y)
      for (std::int32_t x = 0; x < g.width; ++x)
        if (g.coverage[static_cast<std::size_t>(y * g.width + x)] != 0) {
          ASSERT_GE(x, g.spans[2 * y]) << byte;
          ASSERT_LT(x, g.spans[2 * y + 1]) << byte;
        }
    for (const Rect& clip : {Rect{0, 0, 60, 60}, Rect{13, 9, 31, 40}, Rect{20, 0, 23, 60}}) {
      Canvas whole(60, 60, kPaper), spanned(60, 60, kPaper);
      const CoverageImage image{g.coverage, g.width, g.height};
      BlendCoverage(whole, clip, 10, 8, image, kInk);
      BlendCoverage(spanned, clip, 10, 8, CoverageImage{image.data, g.width, g.height, g.spans},
                    kInk);
      ASSERT_EQ(std::memcmp(whole.Row(0), spanned.Row(0), 60 * 60 * 4), 0) << byte;
    }
  }
}

TEST(TurnedText, SynthesizedBoldKeepsItsWeightAtEveryAngle) {
  // A turned synthesized bold starts from the face's emboldened outline; turned, it inks as much
  // as the straight bold (a turn keeps areas) and clearly more than the turned regular.
  const FontMatch m = FontMatcher().Match("Charlemagne std", true, false);
  ASSERT_TRUE(m.found);
  ASSERT_TRUE(m.synthesizeBold);
  GlyphCache cache;
  auto ink = [&](bool bold, std::int32_t angle, std::uint8_t byte) {
    auto inst = cache.Instance(InstanceKey{m.file, m.index, 35, angle, bold, false});
    const GlyphImage& g = inst->Glyph(byte, angle ? 1 : 0, angle ? FontInstance::kBins - 1 : 0);
    double sum = 0;
    for (const std::uint8_t c : g.Coverage()) sum += c;
    return sum;
  };
  for (const std::int32_t angle : {300, 3400, 1800}) {
    for (const std::uint8_t byte : {'W', 'o', 'l', '@'}) {
      const double straight = ink(true, 0, byte), turned = ink(true, angle, byte);
      EXPECT_NEAR(turned / straight, 1.0, 0.04) << byte << " at " << angle;
      EXPECT_GT(turned, 1.1 * ink(false, angle, byte)) << byte << " at " << angle;
    }
  }
}

TEST(TurnedText, RockingFontsKeepEveryAngleCached) {
  // Rocking fonts sweep their angles with a few glyphs drawn at each, as a frame draws the glyphs
  // on screen; afterwards the first instances made are still the cached ones, not made (and
  // rendered) again: the cache bounds its instances by their bytes, and keeps hundreds of small
  // ones.
  const FontMatch m = FontMatcher().Match("Charlemagne std", true, false);
  ASSERT_TRUE(m.found);
  GlyphCache cache;
  const std::int32_t ems[] = {24, 35, 53};
  std::vector<std::weak_ptr<FontInstance>> first;
  for (std::int32_t angle = -100; angle <= 100; ++angle)
    for (std::int32_t em : ems) {
      auto inst = cache.Instance(
          InstanceKey{m.file, m.index, em, (angle + 3600) % 3600, m.synthesizeBold, false});
      ASSERT_TRUE(inst);
      for (char c : std::string_view("LOOP 2012"))
        inst->Glyph(static_cast<std::uint8_t>(c), angle ? 1 : 0, angle ? 1 : 0);
      if (angle == -100) first.push_back(inst);
    }
  for (std::size_t i = 0; i < first.size(); ++i) {
    auto again =
        cache.Instance(InstanceKey{m.file, m.index, ems[i], 3500, m.synthesizeBold, false});
    EXPECT_EQ(again, first[i].lock()) << ems[i];
  }
}

TEST(TurnedText, SharedOutlinesStayUnturned) {
  // A face at one size loads each glyph's outline once for all its angles and bins: turning,
  // moving and emboldening one of them must leave what the next renders as a fresh cache has it.
  const FontMatch m = FontMatcher().Match("Charlemagne std", true, true);
  ASSERT_TRUE(m.found);
  auto key = [&](std::int32_t angle, bool italic) {
    return InstanceKey{m.file, m.index, 35, angle, m.synthesizeBold, italic && m.synthesizeItalic};
  };
  GlyphCache shared;
  for (std::int32_t angle : {300, 3500, 1})
    for (std::int32_t bin = 0; bin < FontInstance::kBins; ++bin)
      for (std::uint8_t byte : {'W', 'g', '@'})
        shared.Instance(key(angle, angle == 1))->Glyph(byte, bin, FontInstance::kBins - 1 - bin);
  for (bool italic : {false, true}) {
    for (std::uint8_t byte : {'W', 'g', '@'}) {
      GlyphCache fresh;
      const GlyphImage& a = shared.Instance(key(900, italic))->Glyph(byte, 1, 0);
      const GlyphImage& b = fresh.Instance(key(900, italic))->Glyph(byte, 1, 0);
      EXPECT_GT(a.width, 0) << byte;
      EXPECT_EQ(std::tie(a.left, a.top, a.width, a.height),
                std::tie(b.left, b.top, b.width, b.height))
          << byte << italic;
      EXPECT_TRUE(std::ranges::equal(a.Coverage(), b.Coverage())) << byte << italic;
    }
  }
}

TEST(TurnedText, AGlyphLeftUnrenderedBesideAnAreaHasNoInkThere) {
  // A turned glyph not yet rendered is left so when an area about its pen surely misses it. Strips
  // one pixel wide are swept in from each side of the glyph's image, each sweep in a fresh cache:
  // every strip passed over unrendered must hold none of its ink, and the first strip it is
  // rendered for gives its whole image. Far strips leave it unrendered. Slanted bold is
  // emboldened after the turn, which grows it most.
  const FontMatch m = FontMatcher().Match("Charlemagne std", true, true);
  ASSERT_TRUE(m.found);
  struct Case {
    std::int32_t angle;
    bool bold, italic;
  };
  for (const Case& k : {Case{300, false, false}, Case{3500, true, false}, Case{1, true, true},
                        Case{2250, false, true}}) {
    const InstanceKey key{
        m.file, m.index, 35, k.angle, k.bold && m.synthesizeBold, k.italic && m.synthesizeItalic};
    GlyphCache whole;
    for (std::uint8_t byte : {'W', 'g', 'j', '@'}) {
      const std::int32_t binX = 1, binY = byte % 2;
      const GlyphImage& g = whole.Instance(key)->Glyph(byte, binX, binY);
      ASSERT_GT(g.width, 0);
      const auto inked = [&](const Rect& area) {
        for (std::int32_t y = std::max(area.top, g.top);
             y < std::min(area.bottom, g.top + g.height); ++y)
          for (std::int32_t x = std::max(area.left, g.left);
               x < std::min(area.right, g.left + g.width); ++x)
            if (g.coverage[static_cast<std::size_t>((y - g.top) * g.width + (x - g.left))] != 0)
              return true;
        return false;
      };
      constexpr std::int32_t kFar = 1000, kBeyond = 40;
      // Each sweep: the strip at step i from one side.
      const std::array<Rect (*)(const GlyphImage&, std::int32_t), 4> sweeps = {
          [](const GlyphImage& i, std::int32_t s) {
            return Rect{i.left - kBeyond + s, -kFar, i.left - kBeyond + s + 1, kFar};
          },
          [](const GlyphImage& i, std::int32_t s) {
            const std::int32_t x = i.left + i.width + kBeyond - 1 - s;
            return Rect{x, -kFar, x + 1, kFar};
          },
          [](const GlyphImage& i, std::int32_t s) {
            return Rect{-kFar, i.top - kBeyond + s, kFar, i.top - kBeyond + s + 1};
          },
          [](const GlyphImage& i, std::int32_t s) {
            const std::int32_t y = i.top + i.height + kBeyond - 1 - s;
            return Rect{-kFar, y, kFar, y + 1};
          }};
      for (std::size_t side = 0; side < sweeps.size(); ++side) {
        GlyphCache fresh;
        const auto inst = fresh.Instance(key);
        const GlyphImage* met = inst->GlyphMeeting(byte, binX, binY, sweeps[side](g, 0));
        EXPECT_EQ(met, nullptr) << byte << " side " << side << " at " << k.angle;
        for (std::int32_t step = 1; !met && step < 2 * kBeyond + 100; ++step) {
          const Rect strip = sweeps[side](g, step);
          met = inst->GlyphMeeting(byte, binX, binY, strip);
          if (!met) {
            ASSERT_FALSE(inked(strip)) << byte << " side " << side << " at " << k.angle;
          }
        }
        ASSERT_NE(met, nullptr);
        EXPECT_EQ(std::tie(met->left, met->top, met->width, met->height),
                  std::tie(g.left, g.top, g.width, g.height));
        EXPECT_TRUE(std::ranges::equal(met->Coverage(), g.Coverage()));
      }
    }
  }
}

// The glyph cache bounds its instances by a tally of their stores' bytes: it follows every
// block a store takes, moves with Tally and loses a store's bytes when the store ends.
TEST(GlyphStore, TallyFollowsTheBytesOfTheStoresGivenIt) {
  auto blocks = std::make_shared<GlyphBlocks>();
  std::size_t tally = 0;
  {
    GlyphStore a(blocks), b(blocks);
    a.Tally(&tally);
    EXPECT_EQ(tally, 0u);
    std::pmr::vector<std::uint8_t> small(100, 0, &a), large(GlyphBlocks::kBlockBytes, 0, &a);
    EXPECT_EQ(tally, GlyphBlocks::kBlockBytes * 2);  // a block of small ones, one of its own
    EXPECT_EQ(tally, a.Bytes());
    std::pmr::vector<std::uint8_t> other(100, 0, &b);
    b.Tally(&tally);
    EXPECT_EQ(tally, a.Bytes() + b.Bytes());
    a.Tally(nullptr);
    EXPECT_EQ(tally, b.Bytes());
  }
  EXPECT_EQ(tally, 0u);
}

// A keeper that holds what it is given, as the X server's glyph set does, and names each image by
// its serial's place in the order given.
class HoldingKeeper final : public GlyphKeeper {
 public:
  std::uint32_t Keep(const GlyphImage& image) override {
    EXPECT_FALSE(held.contains(image.serial));
    held[image.serial].assign(image.Coverage().begin(), image.Coverage().end());
    given.push_back(image.serial);
    return static_cast<std::uint32_t>(given.size());
  }
  void Forget(std::span<const std::uint32_t> names) override {
    for (const std::uint32_t n : names) EXPECT_EQ(held.erase(given.at(n - 1)), 1u) << n;
  }
  std::map<std::uint64_t, std::vector<std::uint8_t>> held;
  std::vector<std::uint64_t> given;
};

// An instance made while a keeper holds the images gives each image, rendered, to the keeper and
// keeps only its box, unless the drawing wants the coverage; a drawing that wants it later gets
// the very pixels again, a fallback face's character too. The keeper lets go of exactly what it
// was given when the instance ends; once it is gone, images are drawn with their coverage.
TEST(GlyphKeeping, AKeeperHoldsTheImagesAndTheCoverageComesBackWhenWanted) {
  const FontMatch m = FontMatcher().Match("DejaVu Sans", false, false);
  ASSERT_TRUE(m.found);
  const InstanceKey key{m.file, m.index, 24, 150, false, false};
  const FallbackFinder finder = [](std::string_view, bool, bool, char32_t) {
    const FontMatch f = FontMatcher().Match("WenQuanYi Micro Hei", false, false);
    return f.found ? std::optional<FallbackFace>(FallbackFace{f.file, f.index}) : std::nullopt;
  };
  GlyphCache plain(finder), kept(finder);
  HoldingKeeper keeper;
  kept.KeepImagesIn(&keeper);
  kept.SetCoverageWanted(false);
  std::shared_ptr<FontInstance> inst = kept.Instance(key);
  ASSERT_TRUE(inst);
  const char32_t characters[] = {U'W', U'g', U'\u4F60'};
  std::size_t bytes = 0;
  for (const char32_t cp : characters) {
    const GlyphImage& want = plain.Instance(key)->Glyph(cp, 1, 0);
    const GlyphImage& got = inst->Glyph(cp, 1, 0);
    ASSERT_GT(want.width, 0);
    EXPECT_EQ(std::tie(got.left, got.top, got.width, got.height),
              std::tie(want.left, want.top, want.width, want.height));
    EXPECT_TRUE(got.CoverageElsewhere());
    ASSERT_TRUE(keeper.held.contains(got.serial));
    ASSERT_GT(got.kept, 0u);
    EXPECT_EQ(keeper.given.at(got.kept - 1), got.serial);
    EXPECT_TRUE(std::ranges::equal(keeper.held[got.serial], want.Coverage()));
    bytes += GlyphKeeper::BytesFor(got.width, got.height);
    kept.SetCoverageWanted(true);
    const std::uint64_t serial = got.serial;
    const std::uint32_t name = got.kept;
    EXPECT_EQ(&inst->Glyph(cp, 1, 0), &got);
    EXPECT_EQ(got.serial, serial);
    EXPECT_EQ(got.kept, name);
    EXPECT_TRUE(std::ranges::equal(got.Coverage(), want.Coverage()));
    kept.SetCoverageWanted(false);
  }
  EXPECT_EQ(keeper.held.size(), std::size(characters));
  EXPECT_EQ(inst->KeptBytes(), bytes);

  // Out of the cache (a bound of nothing keeps the newest instance alone) and ended: let go.
  kept.SetByteBound(0);
  std::shared_ptr<FontInstance> next = kept.Instance(InstanceKey{m.file, m.index, 25, 150});
  inst.reset();
  EXPECT_TRUE(keeper.held.empty());

  // The keeper gone: what it held is rendered here when drawn, and it is not called again.
  next->Glyph(U'W', 0, 1);
  ASSERT_EQ(keeper.held.size(), 1u);
  kept.KeepImagesIn(nullptr);
  EXPECT_FALSE(next->Glyph(U'W', 0, 1).CoverageElsewhere());
  next.reset();
  kept.Instance(InstanceKey{m.file, m.index, 26, 150});
  EXPECT_EQ(keeper.held.size(), 1u);
}

TEST(TextDrawing, NothingIsPaintedOutsideTheClip) {
  const Rect clip{30, 20, 170, 90};
  struct Case {
    std::int32_t style, angle;
    double x, y;
  };
  for (const Case& k :
       {Case{0, 0, 10, 40}, Case{kUnderline | kStrikeOut, 0, -15, 10}, Case{kBold, 300, 0, 80},
        Case{kUnderline, 3450, 40, -5}, Case{kBold | kItalic, 900, 100, 120}}) {
    ScopedFont f(Request("Charlemagne std", 26, k.style, k.angle));
    Canvas c(200, 120, kPaper);
    Book().Draw(f.handle, c, clip, k.x, k.y, kLine + kLine, kInk, 0x404040);
    const Ink all = InkOf(c, c.Bounds());
    const Ink inside = InkOf(c, clip);
    EXPECT_GT(inside.count, 0) << k.angle;
    EXPECT_EQ(all.count, inside.count) << k.angle;
  }
  // Positions far off the canvas draw nothing and still move the pen.
  for (double far : {1e12, -1e12, 3e9, std::numeric_limits<double>::infinity()}) {
    ScopedFont g(Request("Charlemagne std", 26, kUnderline, 450));
    Canvas c(60, 60, kPaper);
    const PenMove m = Book().Draw(g.handle, c, c.Bounds(), far, far, kLine, kInk, 0);
    EXPECT_EQ(InkOf(c, c.Bounds()).count, 0) << far;
    EXPECT_GT(m.dx, 0) << far;
  }
  // A clip that runs off the canvas is cut to the canvas.
  ScopedFont f(Request("Charlemagne std", 62));
  Canvas c(40, 40, kPaper);
  Book().Draw(f.handle, c, Rect{-100, -100, 1000, 1000}, -20, -20, kLine, kInk, 0);
  EXPECT_GT(InkOf(c, c.Bounds()).count, 0);
}

TEST(TextDrawing, UnderlineAndStrikeOutAddBars) {
  ScopedFont plain(Request("Lithos Pro Regular", 26));
  const Size s = Measure(plain.handle, "AAAA");
  struct Case {
    std::int32_t style;
    double lowest, highest;  // where the bar's row lies, as a share of the cell from its top
  };
  for (const Case& k : {Case{kUnderline, 0.6, 1.0}, Case{kStrikeOut, 0.35, 0.75}}) {
    ScopedFont f(Request("Lithos Pro Regular", 26, k.style));
    Canvas c(300, 100, kPaper);
    Book().Draw(f.handle, c, c.Bounds(), 10, 10, "- - -", kInk);
    // A bar joins the gaps between the dashes: a row inked across the whole width.
    std::int32_t barRow = -1;
    for (std::int32_t y = 10; y < 10 + static_cast<std::int32_t>(s.height) && barRow < 0; ++y) {
      bool full = true;
      for (std::int32_t x = 12;
           x < 10 + static_cast<std::int32_t>(Measure(f.handle, "- - -").width) - 2; ++x)
        full = full && c.At(x, y) != kPaper;
      if (full) barRow = y;
    }
    ASSERT_GE(barRow, 0) << k.style;
    const double share = (barRow - 10) / s.height;
    EXPECT_GE(share, k.lowest) << k.style;
    EXPECT_LE(share, k.highest) << k.style;
  }
}

TEST(TurnedText, InkFollowsTheAngle) {
  const std::string& line = kLine;
  for (std::int32_t angle : {450, 300, -300, 900}) {
    ScopedFont f(Request("Charlemagne std", 18, kBold, angle));
    const Size s = Measure(f.handle, line);
    Canvas c(1400, 1400, kPaper);
    const double x0 = 700, y0 = 700;
    Book().Draw(f.handle, c, c.Bounds(), x0, y0, line, kInk);
    const Ink ink = InkOf(c, c.Bounds());
    ASSERT_GT(ink.count, 0);
    const double a = angle / 10.0 * std::numbers::pi / 180.0;
    // In the line's own axes: along the baseline and down from the top of the cell.
    const double dx = ink.CentreX() - x0, dy = ink.CentreY() - y0;
    const double along = dx * std::cos(a) - dy * std::sin(a);
    const double down = dx * std::sin(a) + dy * std::cos(a);
    EXPECT_NEAR(along, s.width / 2, s.width * 0.1) << angle;
    EXPECT_GT(down, 0) << angle;
    EXPECT_LT(down, s.height) << angle;
  }
}

TEST(TurnedText, LineStaysStraight) {
  // A row of one letter at 30 degrees: the ink centre of each letter lies on one line.
  ScopedFont f(Request("Lucida console", 18, 0, 300));
  const double advance = Measure(f.handle, "O").width;
  Canvas c(800, 600, kPaper);
  const std::string row(20, 'O');
  Book().Draw(f.handle, c, c.Bounds(), 50, 500, row, kInk);
  const double a = 30 * std::numbers::pi / 180.0;
  std::vector<double> downs;
  for (std::int32_t i = 1; i < 19; ++i) {
    // A window around the i-th letter's pen point.
    const double px = 50 + 20 * std::sin(a) + advance * (i + 0.5) * std::cos(a);
    const double py = 500 + 20 * std::cos(a) - advance * (i + 0.5) * std::sin(a);
    const auto cx = static_cast<std::int32_t>(px), cy = static_cast<std::int32_t>(py);
    const Ink ink = InkOf(c, Rect{cx - 6, cy - 12, cx + 6, cy + 4});
    ASSERT_GT(ink.count, 0);
    downs.push_back((ink.CentreX() - 50) * std::sin(a) + (ink.CentreY() - 500) * std::cos(a));
  }
  for (double d : downs) EXPECT_NEAR(d, downs.front(), 0.75);
}

TEST(TurnedText, PenMovesAlongTheBaseline) {
  for (std::int32_t angle : {0, 450, 900, 1800, -300, 3300, 3700}) {
    ScopedFont f(Request("Charlemagne std", 26, kBold, angle));
    const double width = Measure(f.handle, kLine).width;
    Canvas c(100, 100, kPaper);
    const PenMove m = Book().Draw(f.handle, c, c.Bounds(), 10, 10, kLine, kInk);
    const double a = angle / 10.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(m.dx, width * std::cos(a), 1e-6) << angle;
    EXPECT_NEAR(m.dy, -width * std::sin(a), 1e-6) << angle;
  }
}

// A line drawn a character at a time with DrawEach is what a Draw per character gives, to the
// pixel and to the bit of the end position, when it comes in from far off, crosses the clip and
// leaves it, moving every way, and when it passes wholly beside the clip.
TEST(TurnedText, EachCharacterAloneIsADrawPerCharacterAcrossTheClip) {
  struct Case {
    std::int32_t angle;
    double x, y;
    bool inked;  // the line crosses the clip
  };
  const Case cases[] = {
      {0, -900.25, 40, true},  {0, -900, 40, true},      {0, -900, 200, false},
      {300, -300, 300, true},  {3300, -300, -200, true}, {900, 80.5, 900, true},
      {2700, 80, -900, true},  {1800, 1000, 50, true},   {1350, 900.5, 800, true},
      {450, -900, 300, false}, {900, -16, 900, true},  // only the descents of the glyphs reach into
                                                       // the clip
  };
  std::string text;
  std::vector<std::uint32_t> colours;
  for (std::uint32_t i = 0; i < 240; ++i) {
    text += static_cast<char>('!' + i % 90);
    colours.push_back(0x10203 * (i + 1) & 0xFFFFFF);
  }
  const Rect clip{2, 3, 150, 95};
  constexpr double kOriginX = 1, kOriginY = 2;
  for (const Case& c : cases) {
    ScopedFont f(Request("DejaVu Sans", 12, 0, c.angle));
    Canvas each(160, 100, kPaper), one(160, 100, kPaper);
    double x = c.x, y = c.y;
    EXPECT_EQ(Book().DrawEach(f.handle, each, clip, kOriginX, kOriginY, x, y, text, colours),
              text.size());
    double px = c.x, py = c.y;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const PenMove m = Book().Draw(f.handle, one, clip, kOriginX + px, kOriginY + py,
                                    text.substr(i, 1), colours[i]);
      px += m.dx;
      py += m.dy;
    }
    EXPECT_EQ(InkOf(each, each.Bounds()).count > 0, c.inked) << c.angle;
    EXPECT_TRUE(std::equal(each.Data(), each.Data() + 160 * 100, one.Data())) << c.angle;
    EXPECT_EQ(x, px) << c.angle;
    EXPECT_EQ(y, py) << c.angle;
  }
}

}  // namespace
}  // namespace vetrina
