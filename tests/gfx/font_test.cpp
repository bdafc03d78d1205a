// Fonts: handles, metrics and the font aliases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <tuple>

#include "gfx/font_match.h"
#include "gfx/glyph_blend.h"
#include "gfx/glyph_cache.h"
#include "gfx/text.h"
#include "tests/gfx/text_fixtures.h"

namespace vetrina {
namespace {

using namespace test;

// The em is points * 96 / 72, rounded to the nearest pixel: 10 points give 13.33, so 13, and 26
// give 34.67, so 35. Zero points count as 8, and the sign is dropped, so -40 gives 53.
TEST(FontMetrics, EmIsPointsAtNinetySixDotsPerInch) {
  struct Case {
    std::int32_t points, em;
  };
  for (const Case& c : {Case{0, 11}, Case{8, 11}, Case{9, 12}, Case{10, 13}, Case{18, 24},
                        Case{26, 35}, Case{62, 83}, Case{64, 85}, Case{-40, 53}}) {
    EXPECT_EQ(FontEmPixels(c.points), c.em) << c.points << " points";
  }
  // The cell of a font is about its em (ascent + descent of a usual face).
  for (std::int32_t points : {8, 18, 62}) {
    ScopedFont f(Request("DejaVu Sans", points));
    const double em = FontEmPixels(points);
    // For 18 points the em is 24, which allows heights from 24 to 32.2.
    EXPECT_GE(Measure(f.handle, "").height, em) << points;
    EXPECT_LE(Measure(f.handle, "").height, em * 1.3 + 1) << points;
  }
}

TEST(FontMetrics, TextGrowsWithPoints) {
  Size last;
  for (std::int32_t points : {8, 18, 62}) {
    ScopedFont f(Request("Charlemagne std", points, kBold));
    const Size s = Measure(f.handle, kLine);
    // The ems are 11, 24 and 83 pixels, so the steps are about 2.2 and 3.5 times; 1.5 leaves room
    // for rounding in the faces.
    EXPECT_GT(s.width, last.width * 1.5) << points;
    EXPECT_GT(s.height, last.height * 1.5) << points;
    last = s;
  }
  // Zero points is eight points.
  ScopedFont zero(Request("Charlemagne std", 0)), eight(Request("Charlemagne std", 8));
  EXPECT_EQ(Measure(zero.handle, kLine).width, Measure(eight.handle, kLine).width);
}

TEST(FontMetrics, WidthIsTheSumOfTheCharacters) {
  ScopedFont f(Request("Lithos Pro Regular", 18, kBold));
  double sum = 0;
  // Each character is measured alone. The sum is compared exactly, so kerning between neighbours
  // or rounding of the whole line would break the equality.
  for (char c : kLine) sum += Measure(f.handle, std::string(1, c)).width;
  EXPECT_EQ(Measure(f.handle, kLine).width, sum);
  // The empty text: no width, the height of a line.
  EXPECT_EQ(Measure(f.handle, "").width, 0);
  EXPECT_EQ(Measure(f.handle, "").height, Measure(f.handle, kLine).height);
}

TEST(FontMetrics, BoldIsWider) {
  // Linux Libertine Display has no bold file: its bold is synthesized.
  for (const char* face : {"Charlemagne std", "Lithos Pro Regular", "Linux Libertine Display O"}) {
    ScopedFont regular(Request(face, 18)), bold(Request(face, 18, kBold));
    EXPECT_GT(Measure(bold.handle, kLine).width, Measure(regular.handle, kLine).width) << face;
  }
}

TEST(FontMetrics, UnknownFaceStillGivesAFont) {
  ScopedFont f(Request("No Such Face At All 7", 18));
  // Handles 1 to 3 are the built-in fonts, so a font made on request starts at 4.
  EXPECT_GE(f.handle, 4u);
  EXPECT_GT(Measure(f.handle, kLine).width, 0);
}

// Equal requests count sharers on one handle, and each New needs its own Release. The font goes
// with the last one, after which the handle measures as zero and a further Release does nothing.
TEST(FontHandles, EqualRequestsShareOneHandle) {
  FontBook& book = Book();
  const std::uint32_t a = book.New(Request("Lucida console", 10));
  const std::uint32_t b = book.New(Request("Lucida console", 10));
  const std::uint32_t other = book.New(Request("Lucida console", 10, kItalic));
  EXPECT_GE(a, 4u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  // A face name is cut to 31 characters, so these two are one request.
  const std::string longName = "Charlemagne std with a long tail X";
  const std::uint32_t cut = book.New(Request(longName.substr(0, 31), 12));
  const std::uint32_t full = book.New(Request(longName, 12));
  EXPECT_EQ(cut, full);
  book.Release(cut);
  book.Release(full);

  book.Release(a);
  EXPECT_TRUE(book.Exists(a)) << "the other sharer keeps it";
  EXPECT_GT(Measure(a, kLine).width, 0);
  book.Release(b);
  EXPECT_FALSE(book.Exists(a));
  EXPECT_EQ(Measure(a, kLine).width, 0);
  EXPECT_EQ(Measure(a, kLine).height, 0);
  book.Release(a);  // gone already: ignored
  EXPECT_TRUE(book.Exists(other));
  book.Release(other);
  EXPECT_FALSE(book.Exists(other));
}

TEST(FontHandles, BuiltInFontsAreNeverReleased) {
  FontBook& book = Book();
  for (std::uint32_t h : {1u, 2u, 3u}) {
    // Released twice, so that a sharer count on a built-in font would have had the chance to run
    // out.
    book.Release(h);
    book.Release(h);
    EXPECT_TRUE(book.Exists(h)) << h;
    EXPECT_GT(Measure(h, "Aa").width, 0) << h;
  }
  // The fixed-pitch font gives every character one width.
  EXPECT_EQ(Measure(2, "iiii").width, Measure(2, "MMMM").width);
  EXPECT_FALSE(book.Exists(0));
  book.Release(987654);
  Canvas c(10, 10, kPaper);
  // Drawing with an unknown handle moves the pen by nothing and leaves the paper bare.
  const PenMove m = book.Draw(987654, c, c.Bounds(), 0, 0, "x", kInk);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(InkOf(c, c.Bounds()).count, 0);
}

TEST(FontHandles, AFontMadeAgainDrawsTheSame) {
  // Faces and glyphs outlive their handles in the book's caches; what a caller sees is the same.
  auto draw = [](const FontRequest& r) {
    Canvas c(400, 120, kPaper);
    // The font is held for this one call, so two draws of the same request make it twice.
    ScopedFont f(r);
    Book().Draw(f.handle, c, c.Bounds(), 5, 5, kLine, kInk);
    return c;
  };
  for (const FontRequest& r : {Request("Charlemagne std", 26, kBold, 84),
                               Request("Lithos Pro Regular", 18, kBold | kUnderline)}) {
    const Canvas first = draw(r);
    draw(Request("Charlemagne std", 26, kBold, -50));  // the cache holds other fonts in between
    const Canvas again = draw(r);
    EXPECT_TRUE(std::equal(first.Data(), first.Data() + 400 * 120, again.Data())) << r.face;
  }
  // A font held while the caches forget it (a rocking text makes a new angle every frame) still
  // draws the same.
  const FontRequest held = Request("Lithos Pro Regular", 62, kBold, -93);
  // Held across the whole loop below, so its handle stays valid while the caches fill with other
  // fonts.
  ScopedFont f(held);
  Canvas before(400, 120, kPaper), after(400, 120, kPaper);
  Book().Draw(f.handle, before, before.Bounds(), 5, 60, "LOOP", kInk);
  for (std::int32_t angle = -100; angle <= 100; ++angle) {
    // The remainder keeps the sign of the angle, so sizes run from 56 to 68 points. At -93
    // degrees' worth of the loop, where the angle equals that of the held font, the remainder is
    // -2 and the size 64, so no request here shares the held font.
    ScopedFont other(Request("Lithos Pro Regular", 62 - angle % 7, kBold, angle));
    Canvas scratch(80, 80, kPaper);
    Book().Draw(other.handle, scratch, scratch.Bounds(), 0, 0, "LOOP", kInk);
  }
  Book().Draw(f.handle, after, after.Bounds(), 5, 60, "LOOP", kInk);
  EXPECT_TRUE(std::equal(before.Data(), before.Data() + 400 * 120, after.Data()));
}

TEST(FontAliases, ConfiguredFacesMapToTheirFreeFaces) {
  const FontMatcher matcher;
  // Upper and lower case spellings of one name must reach the same family.
  struct Case {
    const char* asked;
    const char* family;
  };
  for (const Case& k :
       {Case{"Charlemagne std", "Linux Libertine Display O"},
        Case{"CHARLEMAGNE STD", "Linux Libertine Display O"},
        Case{"Lithos Pro Regular", "GFS Neohellenic"},
        Case{"lithos pro regular", "GFS Neohellenic"}, Case{"Lucida console", "DejaVu Sans Mono"},
        Case{"Lucida Console", "DejaVu Sans Mono"}, Case{"MS Sans Serif", "DejaVu Sans"},
        Case{"Fixedsys", "DejaVu Sans Mono"}}) {
    EXPECT_EQ(matcher.MatchedFamily(k.asked), k.family) << k.asked;
  }
  // Being found is not enough: the match must also name a file to load.
  const FontMatch bold = matcher.Match("Charlemagne std", true, false);
  EXPECT_TRUE(bold.found);
  EXPECT_FALSE(bold.file.empty());
}

TEST(FontAliases, BuiltInTextIsTheConfigurationFile) {
  // Binary mode keeps line endings as they are, since the comparison is byte for byte. An edit to
  // the file or to kFontAliases has to be made in both.
  std::ifstream in(std::string(VETRINA_SOURCE_DIR) + "/assets/fonts.conf", std::ios::binary);
  // Without the file the comparison below would only report an empty text, so the test stops here.
  ASSERT_TRUE(in);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), std::string(kFontAliases));
}

}  // namespace
}  // namespace vetrina
