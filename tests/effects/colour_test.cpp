// The effects that compute a new colour for every pixel, and the tone step.
#include "effects/colour.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "reference.h"

namespace vetrina {
namespace {

// Lays the words out as a picture one row high, so index i in the list is column i.
PixelBuffer Row(const std::vector<std::uint32_t>& words) {
  PixelBuffer b(static_cast<std::int32_t>(words.size()), 1);
  std::copy(words.begin(), words.end(), b.Words());
  return b;
}

std::vector<std::uint32_t> Words(const PixelBuffer& b) {
  return {b.Pixels().begin(), b.Pixels().end()};
}

constexpr std::uint32_t Rgb(int r, int g, int b) { return PackColour(r, g, b); }

TEST(Colour, NegativeAndGreyValues) {
  // Each component becomes 255 minus itself, 0x12 to 0xED for example, and byte 3 stays zero.
  PixelBuffer negative = Row({0x123456, 0xFFFFFF, 0x000000});
  Negative(negative);
  EXPECT_EQ(Words(negative), (std::vector<std::uint32_t>{0xEDCBA9, 0x000000, 0xFFFFFF}));

  const PixelBuffer colours = Row({Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), 0xFFFFFF,
                                   Rgb(200, 100, 50), Rgb(0x12, 0x34, 0x56)});
  const PixelBuffer grey = GreyCopy(colours);
  // The levels fit weights of 0.299, 0.587 and 0.114 rounded to nearest. For (200, 100, 50) that
  // is 59.8 + 58.7 + 5.7 = 124.2, so 124.
  const std::vector<int> levels = {76, 150, 29, 255, 124, 46};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Multiplying by 0x010101 repeats the level in all three components: 76 is 0x4C and gives
    // 0x4C4C4C.
    EXPECT_EQ(grey.Words()[i], static_cast<std::uint32_t>(levels[i]) * 0x010101u) << i;
  }
  EXPECT_EQ(colours.Words()[0], Rgb(255, 0, 0));  // the argument is left alone
}

// One pixel and what both threshold effects make of it at the same click ratio.
struct ThresholdCase {
  const char* when;
  float clickRatio;
  std::uint32_t pixel;
  std::uint32_t blackAndWhite;  // the pixel after "biancoenero"
  std::uint32_t blackOnWater;   // the pixel after "nerosuacqua"
};

// The finite, non-negative cases follow a level of 100 times the ratio, rounded with halves to
// even, compared as a whole grey word. Ratio 2 gives 200, so 0xC8C8C8 turns black and 0xC8C8C9
// white. BlackOnWater blackens what lies strictly between that level and one 40 higher, here
// 0xF0F0F0, and keeps the rest. At ratio 3 the level is 300, above every colour. Infinity, NaN and
// a large negative ratio whiten any non-black pixel listed, and BlackOnWater leaves it unchanged.
TEST(Colour, ThresholdsFollowTheLastClick) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<ThresholdCase> cases = {
      {"no click", 0.0f, 0x000000, 0x000000, 0x000000},
      {"no click", 0.0f, 0x000001, 0xFFFFFF, 0x000000},
      {"no click", 0.0f, 0x282827, 0xFFFFFF, 0x000000},
      {"no click", 0.0f, 0x282828, 0xFFFFFF, 0x282828},
      {"half width", 2.0f, 0xC8C8C8, 0x000000, 0xC8C8C8},
      {"half width", 2.0f, 0xC8C8C9, 0xFFFFFF, 0x000000},
      {"half width", 2.0f, 0xC90000, 0xFFFFFF, 0x000000},  // red decides first
      {"half width", 2.0f, 0xC7FFFF, 0x000000, 0xC7FFFF},
      {"half width", 2.0f, 0xF0F0EF, 0xFFFFFF, 0x000000},
      {"half width", 2.0f, 0xF0F0F0, 0xFFFFFF, 0xF0F0F0},
      {"far left", 3.0f, 0xFFFFFF, 0x000000, 0xFFFFFF},
      {"far left", 3.0f, 0xFFFFFE, 0x000000, 0xFFFFFE},
      {"x = 0", kInf, 0x000001, 0xFFFFFF, 0x000001},
      {"x = 0", kInf, 0x000000, 0x000000, 0x000000},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0x101010, 0xFFFFFF, 0x101010},
      {"leftmost column", -1920.0f, 0x000001, 0xFFFFFF, 0x000001},
      {"12.5 and 52.5 round to 12 and 52", 0.125f, 0x0C0C0D, 0xFFFFFF, 0x000000},
      {"12.5 and 52.5 round to 12 and 52", 0.125f, 0x343434, 0xFFFFFF, 0x343434},
  };
  for (const ThresholdCase& c : cases) {
    // Each effect gets its own one-pixel picture, since both write in place.
    PixelBuffer bw = Row({c.pixel}), water = Row({c.pixel});
    BlackAndWhite(bw, c.clickRatio);
    BlackOnWater(water, c.clickRatio);
    EXPECT_EQ(bw.Words()[0], c.blackAndWhite) << c.when << " " << std::hex << c.pixel;
    EXPECT_EQ(water.Words()[0], c.blackOnWater) << c.when << " " << std::hex << c.pixel;
  }
}

TEST(Colour, FadesRoundHalvesToEven) {
  // With 768 rows, row 384 has the factor exactly 1/2, which puts odd components on a half: 101
  // gives 50.5 and goes to 50, 103 gives 51.5 and goes to 52. Rounding halves up would give 51 for
  // the first.
  PixelBuffer tall(2, 768);
  tall.At(0, 0) = Rgb(101, 101, 103);
  tall.At(0, 384) = Rgb(101, 101, 103);
  tall.At(1, 384) = Rgb(103, 103, 101);
  ColourFade(tall);
  EXPECT_EQ(tall.At(0, 0), Rgb(101, 0, 103));  // the top row loses its green
  EXPECT_EQ(tall.At(0, 384), Rgb(50, 50, 52));
  EXPECT_EQ(tall.At(1, 384), Rgb(52, 52, 50));

  // Column 3 of 6 again has the factor 1/2. 255 becomes 127.5 and goes to the even 128, while
  // column 0 keeps its full colour.
  PixelBuffer wide(6, 1);
  wide.At(0, 0) = Rgb(101, 103, 255);
  wide.At(3, 0) = Rgb(101, 103, 255);
  FadeToBlack(wide);
  EXPECT_EQ(wide.At(0, 0), Rgb(101, 103, 255));
  EXPECT_EQ(wide.At(3, 0), Rgb(50, 52, 128));
}

// Red and blue are multiplied by 1.2, rounded and capped at 255, and green stays. 3 gives 3.6 and
// so 4, 212 gives 254.4 and so 254, and 213 gives 255.6, which is capped.
TEST(Colour, ToneStepScalesRedAndBlue) {
  const std::vector<std::pair<int, int>> components = {
      {0, 0},     {1, 1},     {2, 2},     {3, 4},     {100, 120},
      {105, 126}, {106, 127}, {212, 254}, {213, 255}, {255, 255}};
  for (const auto& [in, out] : components) {
    PixelBuffer b = Row({Rgb(in, in, in)});
    ToneAdjustPixels(b, 1.2f);
    EXPECT_EQ(b.Words()[0], Rgb(out, in, out)) << in;
  }
  // Unequal components show that a capped red, 250 * 1.2 = 300, does not spill into its
  // neighbours.
  PixelBuffer b = Row({Rgb(250, 10, 3)});
  ToneAdjustPixels(b, 1.2f);
  EXPECT_EQ(b.Words()[0], Rgb(255, 10, 4));
}

// The fast per-pixel paths against plain loops: every colour word for the grey and negative
// words, every red and blue pair for the tone step.
TEST(Colour, EveryColourMatchesPlainLoops) {
  // 4096 * 4096 is 2^24, so using the index as the word covers each 24-bit colour exactly once.
  PixelBuffer all(4096, 4096);
  for (std::size_t i = 0; i < all.PixelCount(); ++i) all.Words()[i] = static_cast<std::uint32_t>(i);
  EXPECT_EQ(GreyCopy(all), reference::GreyCopy(all));
  PixelBuffer fast = all, plain = all;
  Negative(fast);
  reference::Negative(plain);
  EXPECT_EQ(fast, plain);

  PixelBuffer pairs(256, 256);
  // Red is x and blue is y, which gives all 65536 pairs. Green varies with both, so a product that
  // leaks into the middle component changes a value the comparison looks at.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) pairs.At(x, y) = Rgb(x, x ^ y, y);
  for (const float factor :
       {1.2f, 0.5f, 0.0f, -1.0f, 3.7f, 0.001f, 0.00195f, 255.9f, 300.0f, 1.0f,
        // exact halves above 1, below 1/2 and at the smallest factor that has them; the edge
        // between 32-bit products that can take 24 fraction bits and those that cannot
        1.5f, 100.5f, 0.375f, 0x1p-7f, 0x1p-8f, 0x1p-9f, 1.0039f, 1.004f}) {
    // Both copies are taken afresh for each factor, because the tone step overwrites its argument
    // and would otherwise build on the factor before.
    fast = pairs;
    plain = pairs;
    ToneAdjustPixels(fast, factor);
    reference::ToneAdjustPixels(plain, factor);
    EXPECT_EQ(fast, plain) << factor;
  }
}

TEST(Colour, FadesAndThresholdsMatchPlainLoopsOnEverySize) {
  // 256, 768, 1024 and 1920 give factors with exact halves in some rows or columns.
  const std::vector<std::pair<int, int>> sizes = {{1, 1},      {3, 2},      {7, 9},    {256, 768},
                                                  {1919, 300}, {300, 1079}, {1920, 2}, {5, 1024}};
  for (const auto& [w, h] : sizes) {
    const PixelBuffer start = reference::RandomPicture(w, h, true, static_cast<unsigned>(w + h));
    // Every comparison below starts again from the same untouched picture. Without the resets a
    // difference in one effect would also show up under the names of those after it.
    PixelBuffer fast = start, plain = start;
    ColourFade(fast);
    reference::ColourFade(plain);
    EXPECT_EQ(fast, plain) << "colorgrigio " << w << "x" << h;
    fast = start;
    plain = start;
    FadeToBlack(fast);
    reference::FadeToBlack(plain);
    EXPECT_EQ(fast, plain) << "colorstop " << w << "x" << h;
    // The last ratio puts the level at about 255.5, at the very top of the component range. From
    // 2.555 on, and already well before it, the upper bound of BlackOnWater, 40 higher, lies
    // beyond 255.
    for (const float ratio : {0.0f, 0.37f, 1.0f, 1.995f, 2.0f, 2.555f}) {
      fast = start;
      plain = start;
      BlackAndWhite(fast, ratio);
      reference::BlackAndWhite(plain, ratio);
      EXPECT_EQ(fast, plain) << "biancoenero " << ratio;
      fast = start;
      plain = start;
      BlackOnWater(fast, ratio);
      reference::BlackOnWater(plain, ratio);
      EXPECT_EQ(fast, plain) << "nerosuacqua " << ratio;
    }
  }
}

}  // namespace
}  // namespace vetrina
