#include "effects/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

// The hot loops get a second build for processors with AVX2, picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define VETRINA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VETRINA_VECTOR_CLONES
#endif

namespace vetrina {

// The products here are of a float and a component 0..255, so they are exact in double, and so
// are the sums of the grey weights. Every rounding below is therefore done on those exact values
// in integer arithmetic, which the compiler can vectorise.
namespace {

// round(n / 2^shift), an exact half to the even neighbour.
constexpr std::uint64_t RoundShift(std::uint64_t n, int shift) {
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return (n + half - 1 + ((n >> shift) & 1)) >> shift;
}

// A float f in [0, 256) as f = m / 2^k with m below 2^24 (its significand), so that m * c is
// exact in 32 bits for a component c; Apply gives round(f * c), halves to even, at most 255.
// Below 2^-9, f * 255 rounds to 0 and m is 0. k runs up to 32, so the quotient is taken as
// (n >> 1) >> (k - 1) and the remainder with a mask that wraps round for k = 32.
struct FixedScale {
  std::uint32_t m = 0, shift = 31;  // shift holds k - 1

  std::uint32_t Apply(std::uint32_t c) const {
    const std::uint32_t half = 1u << shift, mask = (half << 1) - 1;  // 2^k - 1 wraps to ~0
    const std::uint32_t n = m * c, q = (n >> 1) >> shift, r = n & mask;
    const std::uint32_t up = (r > half) | ((r == half) & q);
    return std::min(q + (up & 1), 255u);
  }
};

std::optional<FixedScale> ToFixed(float f) {
  if (!(f >= 0.0f && f < 256.0f)) return std::nullopt;
  if (f < 0x1p-9f) return FixedScale{};
  int exponent = 0;
  const double significand = std::frexp(static_cast<double>(f), &exponent);  // f = s * 2^exponent
  const int k = 24 - exponent;                                               // 16..32
  return FixedScale{static_cast<std::uint32_t>(std::ldexp(significand, 24)),
                    static_cast<std::uint32_t>(k - 1)};
}

std::uint32_t Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
std::uint32_t Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
std::uint32_t Blue(std::uint32_t p) { return p & 0xFF; }

std::uint32_t* RowOf(PixelBuffer& pixels, std::int32_t y) {
  return pixels.Words() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.Width());
}

std::int32_t ClickLevel(float clickRatio, double offset) {
  if (!std::isfinite(clickRatio)) return 0;
  return RoundHalfEven(static_cast<double>(clickRatio) * 100.0 + offset);
}

std::int32_t GreyWord(std::int32_t level) {
  return static_cast<std::int32_t>(PackColour(level, level, level));
}

// The grey weights times 2^27, whole numbers.
constexpr double kGreyScale = 134217728.0;  // 2^27
constexpr std::uint64_t kGreyRed = static_cast<std::uint64_t>(0.299f * kGreyScale);
constexpr std::uint64_t kGreyGreen = static_cast<std::uint64_t>(0.587f * kGreyScale);
constexpr std::uint64_t kGreyBlue = static_cast<std::uint64_t>(0.114f * kGreyScale);
static_assert(kGreyRed == 0.299f * kGreyScale && kGreyGreen == 0.587f * kGreyScale &&
              kGreyBlue == 0.114f * kGreyScale);

// The general tone step for factors ToFixed cannot take: a table per component value.
void ToneByTable(PixelBuffer& pixels, float factor) {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t c = 0; c < 256; ++c) {
    t[c] = ClampByte(RoundHalfEven(static_cast<double>(factor) * c));
  }
  for (std::uint32_t& p : pixels.Pixels()) p = t[Red(p)] << 16 | (p & 0xFF00u) | t[Blue(p)];
}

}  // namespace

// ~p & 0xFFFFFF holds 255 - c in each of the three colour bytes and 0 in byte 3.
void Negative(PixelBuffer& pixels) {
  for (std::uint32_t& p : pixels.Pixels()) p = ~p & 0xFFFFFFu;
}

VETRINA_VECTOR_CLONES void Grey(PixelBuffer& pixels) {
  for (std::uint32_t& p : pixels.Pixels()) {
    const std::uint64_t sum = kGreyRed * Red(p) + kGreyGreen * Green(p) + kGreyBlue * Blue(p);
    const auto level = static_cast<std::uint32_t>(RoundShift(sum, 27));
    p = std::min(level, 255u) * 0x010101u;
  }
}

PixelBuffer GreyCopy(const PixelBuffer& pixels) {
  PixelBuffer out = pixels;
  Grey(out);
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
    p = (low < v) & (v < high) ? 0u : p;
  }
}

VETRINA_VECTOR_CLONES void ColourFade(PixelBuffer& pixels) {
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  for (std::int32_t y = 0; y < h && !pixels.Empty(); ++y) {
    const FixedScale a = *ToFixed(static_cast<float>(static_cast<double>(h - y) / h));
    const FixedScale b = *ToFixed(static_cast<float>(static_cast<double>(y) / h));
    std::uint32_t* row = RowOf(pixels, y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      row[x] = a.Apply(Red(p)) << 16 | b.Apply(Green(p)) << 8 | a.Apply(Blue(p));
    }
  }
}

// The column scales are kept field by field, so that the loop over a row reads each as a vector.
VETRINA_VECTOR_CLONES void FadeToBlack(PixelBuffer& pixels) {
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  if (pixels.Empty()) return;
  const auto width = static_cast<std::size_t>(w);
  std::vector<std::uint32_t> m(width), shift(width);
  for (std::size_t x = 0; x < width; ++x) {
    const auto c = static_cast<float>(static_cast<double>(w - static_cast<std::int32_t>(x)) / w);
    const FixedScale s = *ToFixed(c);
    m[x] = s.m, shift[x] = s.shift;
  }
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint32_t* row = RowOf(pixels, y);
    for (std::size_t x = 0; x < width; ++x) {
      const FixedScale s{m[x], shift[x]};
      const std::uint32_t p = row[x];
      row[x] = s.Apply(Red(p)) << 16 | s.Apply(Green(p)) << 8 | s.Apply(Blue(p));
    }
  }
}

VETRINA_VECTOR_CLONES void ToneAdjustPixels(PixelBuffer& pixels, float factor) {
  const std::optional<FixedScale> f = ToFixed(factor);
  if (!f) return ToneByTable(pixels, factor);
  const FixedScale s = *f;
  for (std::uint32_t& p : pixels.Pixels())
    p = s.Apply(Red(p)) << 16 | (p & 0xFF00u) | s.Apply(Blue(p));
}

}  // namespace vetrina
