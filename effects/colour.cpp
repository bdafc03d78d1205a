#include "effects/colour.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

// The hot loops get further builds for processors with AVX-512 and with AVX2, picked when the
// program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define VETRINA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VETRINA_VECTOR_CLONES
#endif

namespace vetrina {

// The products here are of a float and a component 0..255, so they are exact in double, and so
// are the sums of the grey weights. Every rounding below is therefore done on those exact values
// in integer arithmetic, which the compiler can vectorise.
namespace {

// A factor f in [0, 256) is kept as f = m / 2^k with m below 2^24 (its significand), so that
// n = m * c is exact in 32 bits for a component c, and round(n / 2^k) is taken as
//   N = n >> pre,  q = (N + bias + (halves ? N >> post & 1 : 0)) >> post,  pre + post = k.
// pre drops low bits that never decide the result, so that nothing leaves 32 bits; factors up to
// 1 get post = 24, so that rows and columns of them share one shift. f * c is an exact half only
// when n = 2^(k-1) * odd, that is c = 2^d * odd with d = k - 1 - (trailing zero bits of m) in
// 0..7. A factor without such halves rounds up what looks like one: bias = 2^(post-1). A factor
// with them has at least k - 8 trailing zero bits in m, so pre drops nothing, and bias =
// 2^(post-1) - 1 plus the parity of the quotient sends the halves to the even neighbour; the last
// bit of bias tells which case it is. Below 2^-9, f * 255 rounds to 0 and m is 0.
struct Scale {
  std::uint32_t m = 0, pre = 0, post = 24, bias = 1u << 23;

  bool HasHalves() const { return (bias & 1) != 0; }

  template <bool Halves>
  std::uint32_t Apply(std::uint32_t c) const {
    const std::uint32_t n = m * c >> pre;
    if constexpr (Halves) return (n + bias + ((n >> post) & bias & 1)) >> post;
    return (n + bias) >> post;
  }
};

std::optional<Scale> ToScale(float f) {
  if (!(f >= 0.0f && f < 256.0f)) return std::nullopt;
  if (f < 0x1p-9f) return Scale{};
  const auto bits = std::bit_cast<std::uint32_t>(f);  // a normal float: m * 2^(exponent - 150)
  const int k = 150 - static_cast<int>(bits >> 23);   // 16..32
  std::uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
  const int d = k - 1 - std::countr_zero(m);
  const int pre = std::max(k - 24, 0);
  int post = k - pre;
  if (post < 24 && (m << (24 - post)) * 255 + (1u << 23) < (std::uint64_t{1} << 32)) {
    m <<= 24 - post;
    post = 24;
  }
  const std::uint32_t halves = d >= 0 && d <= 7 ? 1 : 0;
  return Scale{static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(pre),
               static_cast<std::uint32_t>(post), (1u << (post - 1)) - halves};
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

// The grey weights times 2^27, whole numbers, each split as 8 * high + low. The weighted sum
// S = 8 * U + sticky, U = (high products) + (low products) / 8, stays below 2^32 in U, and
// round(S / 2^27) is U / 2^24 rounded with the remainder's half decided by sticky and parity.
constexpr double kGreyScale = 134217728.0;  // 2^27
constexpr std::uint64_t kGreyRed = static_cast<std::uint64_t>(0.299f * kGreyScale);
constexpr std::uint64_t kGreyGreen = static_cast<std::uint64_t>(0.587f * kGreyScale);
constexpr std::uint64_t kGreyBlue = static_cast<std::uint64_t>(0.114f * kGreyScale);
static_assert(kGreyRed == 0.299f * kGreyScale && kGreyGreen == 0.587f * kGreyScale &&
              kGreyBlue == 0.114f * kGreyScale);
static_assert((kGreyRed + kGreyGreen + kGreyBlue) * 255 / 8 + (1u << 23) < (1ull << 32));

constexpr std::uint32_t High(std::uint64_t weight) {
  return static_cast<std::uint32_t>(weight >> 3);
}
constexpr std::uint32_t Low(std::uint64_t weight) { return static_cast<std::uint32_t>(weight & 7); }

std::uint32_t GreyWordOf(std::uint32_t p) {
  const std::uint32_t r = Red(p), g = Green(p), b = Blue(p);
  const std::uint32_t low = Low(kGreyRed) * r + Low(kGreyGreen) * g + Low(kGreyBlue) * b;
  const std::uint32_t u =
      High(kGreyRed) * r + High(kGreyGreen) * g + High(kGreyBlue) * b + (low >> 3);
  const std::uint32_t odd = (u >> 24) & 1, sticky = (low & 7) != 0;
  const std::uint32_t level = (u + (1u << 23) - 1 + (odd | sticky)) >> 24;
  return std::min(level, 255u) * 0x010101u;
}

template <bool Halves>
[[gnu::always_inline]] inline void FadeRow(std::uint32_t* row, std::int32_t w, Scale a, Scale b) {
  for (std::int32_t x = 0; x < w; ++x) {
    const std::uint32_t p = row[x];
    row[x] =
        a.Apply<Halves>(Red(p)) << 16 | b.Apply<Halves>(Green(p)) << 8 | a.Apply<Halves>(Blue(p));
  }
}

// The horizontal fade's column factors, one word each, so that the loop over a row reads one
// vector of them: m in bits 0..24, pre in bits 25..28, whether the factor gives exact halves in
// bit 29. All are at most 1, so post is 24 for every column.
struct ColumnScales {
  std::vector<std::uint32_t> words;
  bool halves = false;
};

ColumnScales ScalesOfColumns(std::int32_t w) {
  ColumnScales s;
  s.words.reserve(static_cast<std::size_t>(w));
  for (std::int32_t x = 0; x < w; ++x) {
    const Scale c = *ToScale(static_cast<float>(static_cast<double>(w - x) / w));
    const std::uint32_t halves = c.HasHalves() ? 1 : 0;
    s.words.push_back(c.m | c.pre << 25 | halves << 29);
    s.halves = s.halves || halves != 0;
  }
  return s;
}

template <bool Halves>
[[gnu::always_inline]] inline void FadeColumns(std::uint32_t* __restrict__ row, std::int32_t w,
                                               const std::uint32_t* __restrict__ scales) {
  for (std::int32_t x = 0; x < w; ++x) {
    const std::uint32_t word = scales[x];
    const Scale c{word & 0x1FFFFFFu, (word >> 25) & 15, 24, (1u << 23) - (word >> 29)};
    const std::uint32_t p = row[x];
    row[x] =
        c.Apply<Halves>(Red(p)) << 16 | c.Apply<Halves>(Green(p)) << 8 | c.Apply<Halves>(Blue(p));
  }
}

template <bool Halves>
[[gnu::always_inline]] inline void ToneWords(std::span<std::uint32_t> words, Scale s) {
  for (std::uint32_t& p : words) {
    p = std::min(s.Apply<Halves>(Red(p)), 255u) << 16 | (p & 0xFF00u) |
        std::min(s.Apply<Halves>(Blue(p)), 255u);
  }
}

// The general tone step for factors ToScale cannot take: a table per component value.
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
  for (std::uint32_t& p : pixels.Pixels()) p = GreyWordOf(p);
}

// Reads the argument once and writes the new buffer once.
VETRINA_VECTOR_CLONES PixelBuffer GreyCopy(const PixelBuffer& pixels) {
  if (pixels.Empty()) return pixels;
  PixelBuffer out(pixels.Width(), pixels.Height());
  const std::uint32_t* __restrict__ from = pixels.Words();
  std::uint32_t* __restrict__ to = out.Words();
  const std::size_t n = pixels.PixelCount();
  for (std::size_t i = 0; i < n; ++i) to[i] = GreyWordOf(from[i]);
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
    const Scale a = *ToScale(static_cast<float>(static_cast<double>(h - y) / h));
    const Scale b = *ToScale(static_cast<float>(static_cast<double>(y) / h));
    if (a.HasHalves() || b.HasHalves()) {
      FadeRow<true>(RowOf(pixels, y), w, a, b);
    } else {
      FadeRow<false>(RowOf(pixels, y), w, a, b);
    }
  }
}

VETRINA_VECTOR_CLONES void FadeToBlack(PixelBuffer& pixels) {
  if (pixels.Empty()) return;
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  const ColumnScales s = ScalesOfColumns(w);
  for (std::int32_t y = 0; y < h; ++y) {
    if (s.halves) {
      FadeColumns<true>(RowOf(pixels, y), w, s.words.data());
    } else {
      FadeColumns<false>(RowOf(pixels, y), w, s.words.data());
    }
  }
}

VETRINA_VECTOR_CLONES void ToneAdjustPixels(PixelBuffer& pixels, float factor) {
  const std::optional<Scale> s = ToScale(factor);
  if (!s) return ToneByTable(pixels, factor);
  if (s->HasHalves()) return ToneWords<true>(pixels.Pixels(), *s);
  ToneWords<false>(pixels.Pixels(), *s);
}

}  // namespace vetrina
