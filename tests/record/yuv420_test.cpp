// The video's colour conversion against BT.709's formulas in double: the primaries, black, white
// and greys land on their nominal codes, and every sample of a random picture is within one step
// of the exact value rounded.
#include "record/yuv420.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace vetrina {
namespace {

struct Exact {
  double y, u, v;
};

// The limited-range Y'CbCr of BT.709 of the colour (r, g, b) in 0..255.
Exact Bt709(double r, double g, double b) {
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * y / 255, 128 + 224 * (b - y) / 1.8556 / 255,
          128 + 224 * (r - y) / 1.5748 / 255};
}

std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b) | 0xFF000000u;  // a top byte is ignored
}

struct Planes {
  std::vector<std::uint8_t> y, u, v;
};

Planes Convert(const std::vector<std::uint32_t>& pixels, int width, int height) {
  Planes p{std::vector<std::uint8_t>(std::size_t(width * height)),
           std::vector<std::uint8_t>(std::size_t(width * height / 4)),
           std::vector<std::uint8_t>(std::size_t(width * height / 4))};
  ConvertToYuv420(pixels.data(), width, width, height,
                  {p.y.data(), width, p.u.data(), width / 2, p.v.data(), width / 2});
  return p;
}

TEST(Yuv420, PlainColoursGiveTheirNominalCodes) {
  struct Case {
    std::uint32_t pixel;
    int y, u, v;
  };
  const Case cases[] = {
      {Rgb(0, 0, 0), 16, 128, 128},        {Rgb(255, 255, 255), 235, 128, 128},
      {Rgb(128, 128, 128), 126, 128, 128}, {Rgb(255, 0, 0), 63, 102, 240},
      {Rgb(0, 255, 0), 173, 42, 26},       {Rgb(0, 0, 255), 32, 240, 118},
      {Rgb(255, 255, 0), 219, 16, 138},
  };
  for (const Case& c : cases) {
    // 34 wide: the vector loops' tails are taken too.
    const Planes p = Convert(std::vector<std::uint32_t>(34 * 2, c.pixel), 34, 2);
    for (std::uint8_t y : p.y) ASSERT_EQ(y, c.y) << std::hex << c.pixel;
    for (std::uint8_t u : p.u) ASSERT_EQ(u, c.u) << std::hex << c.pixel;
    for (std::uint8_t v : p.v) ASSERT_EQ(v, c.v) << std::hex << c.pixel;
  }
}

TEST(Yuv420, RandomPictureIsWithinOneStepOfTheExactRounding) {
  constexpr int kWidth = 70, kHeight = 6;
  std::mt19937 random(7);
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (auto& p : pixels) p = static_cast<std::uint32_t>(random());
  const Planes p = Convert(pixels, kWidth, kHeight);
  const auto channel = [&](int x, int y, int shift) {
    return pixels[y * kWidth + x] >> shift & 255;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Exact e = Bt709(channel(x, y, 16), channel(x, y, 8), channel(x, y, 0));
      ASSERT_LE(std::abs(p.y[y * kWidth + x] - std::lround(e.y)), 1) << x << "," << y;
    }
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      const auto mean = [&](int shift) {
        return (channel(2 * x, 2 * y, shift) + channel(2 * x + 1, 2 * y, shift) +
                channel(2 * x, 2 * y + 1, shift) + channel(2 * x + 1, 2 * y + 1, shift)) /
               4.0;
      };
      const Exact e = Bt709(mean(16), mean(8), mean(0));
      const int at = y * kWidth / 2 + x;
      ASSERT_LE(std::abs(p.u[at] - std::lround(e.u)), 1) << x << "," << y;
      ASSERT_LE(std::abs(p.v[at] - std::lround(e.v)), 1) << x << "," << y;
    }
}

}  // namespace
}  // namespace vetrina
