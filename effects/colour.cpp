#include "effects/colour.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace vetrina {

namespace {

using Table = std::array<std::uint32_t, 256>;

// Round half to even of a value in [0, 2^51): adding and taking away 2^52 leaves the integer
// that the default rounding mode (nearest, ties to even) picks. Same result as RoundHalfEven in
// that range, without its branches.
// Needs double arithmetic carried out in double precision (no wider intermediates).
static_assert(FLT_EVAL_METHOD == 0);
inline std::int32_t RoundSmall(double v) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return static_cast<std::int32_t>((v + kShift) - kShift);
}

// table[c] = round(factor * c), clamped to 0..255 and moved to bit `shift`.
Table ScaleTable(float factor, int shift) {
  Table t{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    t[c] = ClampByte(RoundHalfEven(static_cast<double>(factor) * c)) << shift;
  }
  return t;
}

std::uint32_t Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
std::uint32_t Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
std::uint32_t Blue(std::uint32_t p) { return p & 0xFF; }

std::int32_t ClickLevel(float clickRatio, double offset) {
  if (!std::isfinite(clickRatio)) return 0;
  return RoundHalfEven(static_cast<double>(clickRatio) * 100.0 + offset);
}

std::int32_t GreyWord(std::int32_t level) {
  return static_cast<std::int32_t>(PackColour(level, level, level));
}

}  // namespace

// ~p & 0xFFFFFF holds 255 - c in each of the three colour bytes and 0 in byte 3.
void Negative(PixelBuffer& pixels) {
  for (std::uint32_t& p : pixels.Pixels()) p = ~p & 0xFFFFFFu;
}

PixelBuffer GreyCopy(const PixelBuffer& pixels) {
  PixelBuffer out = pixels;
  std::array<double, 256> r{}, g{}, b{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    r[c] = static_cast<double>(0.299f) * c;
    g[c] = static_cast<double>(0.587f) * c;
    b[c] = static_cast<double>(0.114f) * c;
  }
  for (std::uint32_t& p : out.Pixels()) {
    const std::int32_t level = RoundSmall((r[Red(p)] + g[Green(p)]) + b[Blue(p)]);
    p = PackColour(level, level, level);
  }
  return out;
}

void BlackAndWhite(PixelBuffer& pixels, float clickRatio) {
  const std::int32_t threshold = GreyWord(ClickLevel(clickRatio, 0.0));
  for (std::uint32_t& p : pixels.Pixels()) {
    p = threshold < static_cast<std::int32_t>(p) ? 0xFFFFFFu : 0u;
  }
}

void BlackOnWater(PixelBuffer& pixels, float clickRatio) {
  const std::int32_t low = GreyWord(ClickLevel(clickRatio, 0.0));
  const std::int32_t high = GreyWord(ClickLevel(clickRatio, 40.0));
  for (std::uint32_t& p : pixels.Pixels()) {
    const auto v = static_cast<std::int32_t>(p);
    if (low < v && v < high) p = 0;
  }
}

void ColourFade(PixelBuffer& pixels) {
  if (pixels.Empty()) return;
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  for (std::int32_t y = 0; y < h; ++y) {
    const auto a = static_cast<float>(static_cast<double>(h - y) / h);
    const auto b = static_cast<float>(static_cast<double>(y) / h);
    const Table red = ScaleTable(a, 16), green = ScaleTable(b, 8), blue = ScaleTable(a, 0);
    std::uint32_t* row = pixels.Words() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      row[x] = red[Red(p)] | green[Green(p)] | blue[Blue(p)];
    }
  }
}

void FadeToBlack(PixelBuffer& pixels) {
  if (pixels.Empty()) return;
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  std::vector<double> factor(static_cast<std::size_t>(w));
  for (std::int32_t x = 0; x < w; ++x) {
    factor[static_cast<std::size_t>(x)] = static_cast<float>(static_cast<double>(w - x) / w);
  }
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint32_t* row = pixels.Words() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (std::size_t x = 0; x < factor.size(); ++x) {
      const std::uint32_t p = row[x];
      const double c = factor[x];
      row[x] =
          PackColour(RoundSmall(c * Red(p)), RoundSmall(c * Green(p)), RoundSmall(c * Blue(p)));
    }
  }
}

void ToneAdjustPixels(PixelBuffer& pixels, float factor) {
  const Table red = ScaleTable(factor, 16), blue = ScaleTable(factor, 0);
  for (std::uint32_t& p : pixels.Pixels()) p = red[Red(p)] | (p & 0xFF00u) | blue[Blue(p)];
}

}  // namespace vetrina
