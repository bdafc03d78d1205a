#include "platform/canvas_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vetrina {

void Fill(Canvas& canvas, const Rect& clip, std::uint32_t word) {
  const Rect r = clip.Intersect(canvas.Bounds());
  if (r.Empty()) return;
  const auto width = static_cast<std::size_t>(r.Width());
  for (std::int32_t y = r.top; y < r.bottom; ++y) std::fill_n(canvas.Row(y) + r.left, width, word);
}

void CopyRect(Canvas& dst, const Rect& clip, std::int64_t dx, std::int64_t dy, const Canvas& src,
              std::int64_t sx, std::int64_t sy, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return;
  // Cut the source rectangle to the source canvas, moving the destination along.
  std::int64_t x0 = std::max<std::int64_t>(sx, 0), y0 = std::max<std::int64_t>(sy, 0);
  std::int64_t x1 = std::min<std::int64_t>(sx + width, src.Width());
  std::int64_t y1 = std::min<std::int64_t>(sy + height, src.Height());
  dx += x0 - sx;
  dy += y0 - sy;
  // Cut the destination to the clip, moving the source along.
  const Rect c = clip.Intersect(dst.Bounds());
  const std::int64_t cut_left = std::max<std::int64_t>(c.left - dx, 0);
  const std::int64_t cut_top = std::max<std::int64_t>(c.top - dy, 0);
  x0 += cut_left, dx += cut_left, y0 += cut_top, dy += cut_top;
  x1 = std::min<std::int64_t>(x1, x0 + (c.right - dx));
  y1 = std::min<std::int64_t>(y1, y0 + (c.bottom - dy));
  if (x1 <= x0 || y1 <= y0) return;

  const auto n = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  const auto rows = static_cast<std::int32_t>(y1 - y0);
  const auto sx0 = static_cast<std::int32_t>(x0), sy0 = static_cast<std::int32_t>(y0);
  const auto dx0 = static_cast<std::int32_t>(dx), dy0 = static_cast<std::int32_t>(dy);
  // Rows move bottom-up when they move down within one canvas, so no row is read after it is
  // overwritten; memmove takes care of overlap within a row.
  const bool bottom_up = &dst == &src && dy0 > sy0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t r = bottom_up ? rows - 1 - i : i;
    std::memmove(dst.Row(dy0 + r) + dx0, src.Row(sy0 + r) + sx0, n);
  }
}

namespace {

// One axis of a stretch after cutting: source pixels [s0, s1) onto destination pixels [d0, d1).
struct AxisCut {
  std::int64_t s0, s1, d0, d1;
  bool mirrored;
};

std::optional<AxisCut> CutAxis(Span s, Span d, std::int64_t source_size) {
  const std::int64_t n = s.Length(), m = d.Length();
  if (n == 0 || m == 0) return std::nullopt;
  const std::int64_t s0 = std::max<std::int64_t>(s.begin, 0);
  const std::int64_t s1 = std::min(s.end, source_size);
  if (s0 >= s1) return std::nullopt;
  const double scale = static_cast<double>(m) / static_cast<double>(n);
  auto to_dest = [&](std::int64_t v) {
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(v) * scale));
  };
  const std::int64_t a = to_dest(s0 - s.begin), b = to_dest(s1 - s.begin);
  const bool mirrored = s.reversed != d.reversed;
  AxisCut cut{s0, s1, mirrored ? d.end - b : d.begin + a, mirrored ? d.end - a : d.begin + b,
              mirrored};
  if (cut.d0 >= cut.d1) return std::nullopt;
  return cut;
}

// The taps of one axis: for every output pixel in [out0, out1), `taps` source pixels (relative
// to first) and their weights, which add up to exactly 1 << bits. Short lists are padded with
// weight 0.
struct AxisTaps {
  std::int64_t out0 = 0, out1 = 0;
  std::int32_t first = 0, last = 0;  // source pixels read: [first, last]
  std::int32_t taps = 0;
  std::vector<std::int32_t> index;
  std::vector<std::uint32_t> weight;
  std::size_t Count() const { return static_cast<std::size_t>(out1 - out0); }
};

// Source interval of output pixel j, in units of 1/m source pixel: [j n, (j + 1) n); source
// pixel i is [i m, (i + 1) m).
struct TapRange {
  std::int64_t lo, hi, first, last;
};

TapRange RangeOf(const AxisCut& c, std::int64_t out) {
  const std::int64_t n = c.s1 - c.s0, m = c.d1 - c.d0;
  std::int64_t j = out - c.d0;
  if (c.mirrored) j = m - 1 - j;
  const std::int64_t lo = j * n, hi = (j + 1) * n;
  return {lo, hi, lo / m, (hi - 1) / m};
}

AxisTaps BuildTaps(const AxisCut& c, std::int64_t clip0, std::int64_t clip1, int bits) {
  AxisTaps t;
  t.out0 = std::max(c.d0, clip0);
  t.out1 = std::min(c.d1, clip1);
  if (t.out1 <= t.out0) return t;
  const std::int64_t n = c.s1 - c.s0, m = c.d1 - c.d0;
  for (std::int64_t o = t.out0; o < t.out1; ++o) {
    const TapRange r = RangeOf(c, o);
    t.taps = std::max(t.taps, static_cast<std::int32_t>(r.last - r.first + 1));
  }
  const auto taps = static_cast<std::size_t>(t.taps);
  t.index.assign(t.Count() * taps, 0);
  t.weight.assign(t.Count() * taps, 0);
  std::int64_t lowest = c.s1, highest = c.s0;
  const std::int64_t one = std::int64_t{1} << bits;
  for (std::size_t k = 0; k < t.Count(); ++k) {
    const TapRange r = RangeOf(c, t.out0 + static_cast<std::int64_t>(k));
    std::int64_t sum = 0;
    std::size_t heaviest = k * taps;
    for (std::int64_t i = r.first; i <= r.last; ++i) {
      const std::size_t at = k * taps + static_cast<std::size_t>(i - r.first);
      const std::int64_t overlap = std::min((i + 1) * m, r.hi) - std::max(i * m, r.lo);
      const std::int64_t w = (overlap * one * 2 + n) / (2 * n);
      t.index[at] = static_cast<std::int32_t>(c.s0 + i);
      t.weight[at] = static_cast<std::uint32_t>(w);
      if (t.weight[at] > t.weight[heaviest]) heaviest = at;
      sum += w;
    }
    t.weight[heaviest] = static_cast<std::uint32_t>(t.weight[heaviest] + (one - sum));
    for (std::int64_t i = r.last + 1 - r.first; i < t.taps; ++i)
      t.index[k * taps + static_cast<std::size_t>(i)] = static_cast<std::int32_t>(c.s0 + r.last);
    lowest = std::min(lowest, c.s0 + r.first);
    highest = std::max(highest, c.s0 + r.last);
  }
  t.first = static_cast<std::int32_t>(lowest);
  t.last = static_cast<std::int32_t>(highest);
  for (auto& i : t.index) i -= t.first;
  return t;
}

// Horizontal pass: pixels are spread into 21-bit lanes of a 64-bit word (blue at bit 0, green at
// 21, red at 42) so one multiply weighs all three channels. With 13-bit weights a lane holds at
// most 255 << 13 < 1 << 21. The result is narrowed to four 16-bit lanes (blue, green, red, 0)
// holding each channel x 256.
constexpr int kXBits = 13;
constexpr int kYBits = 15;
constexpr std::uint64_t kXRound =
    (std::uint64_t{16}) | (std::uint64_t{16} << 21) | (std::uint64_t{16} << 42);

constexpr std::uint64_t Spread(std::uint32_t p) {
  return (p & 0xFFu) | (std::uint64_t{p & 0xFF00u} << 13) | (std::uint64_t{p & 0xFF0000u} << 26);
}

// Each 21-bit lane divided by 32 into a 16-bit lane: blue bits 5-20, green 26-41, red 47-62.
constexpr std::uint64_t Narrow(std::uint64_t acc) {
  return ((acc >> 5) & 0xFFFFu) | ((acc >> 10) & 0xFFFF0000u) | ((acc >> 15) & 0xFFFF00000000u);
}

template <int kTaps>
void FilterRow(const std::uint64_t* spread, const AxisTaps& ax, std::uint16_t* out) {
  const std::int32_t taps = kTaps > 0 ? kTaps : ax.taps;
  const std::int32_t* idx = ax.index.data();
  const std::uint32_t* w = ax.weight.data();
  const std::size_t count = ax.Count();
  for (std::size_t k = 0; k < count; ++k, idx += taps, w += taps) {
    std::uint64_t acc = kXRound;
    for (std::int32_t t = 0; t < taps; ++t) acc += spread[idx[t]] * w[t];
    const std::uint64_t v = Narrow(acc);
    std::memcpy(out + 4 * k, &v, sizeof v);
  }
}

void FilterSourceRow(const Canvas& src, std::int32_t y, const AxisTaps& ax,
                     std::vector<std::uint64_t>& spread, std::uint16_t* out) {
  const std::uint32_t* row = src.Row(y) + ax.first;
  for (std::size_t i = 0; i < spread.size(); ++i) spread[i] = Spread(row[i]);
  if (ax.taps == 1) return FilterRow<1>(spread.data(), ax, out);
  if (ax.taps == 2) return FilterRow<2>(spread.data(), ax, out);
  if (ax.taps == 3) return FilterRow<3>(spread.data(), ax, out);
  FilterRow<0>(spread.data(), ax, out);
}

// Vertical pass over 16-bit lanes with 15-bit weights: a sum stays below 255 << 23 < 1 << 31.
void Accumulate(std::uint32_t* acc, const std::uint16_t* h, std::uint16_t w, std::size_t n,
                bool first) {
  if (first) {
    for (std::size_t i = 0; i < n; ++i) acc[i] = std::uint32_t{w} * h[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) acc[i] += std::uint32_t{w} * h[i];
  }
}

void PackRow(const std::uint32_t* acc, std::uint32_t* out, std::size_t count) {
  constexpr std::uint32_t kRound = 1u << (kYBits + 7);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t b = (acc[4 * k] + kRound) >> (kYBits + 8);
    const std::uint32_t g = (acc[4 * k + 1] + kRound) >> (kYBits + 8);
    const std::uint32_t r = (acc[4 * k + 2] + kRound) >> (kYBits + 8);
    out[k] = (r << 16) | (g << 8) | b;
  }
}

// Horizontally filtered source rows, kept while the vertical taps still need them. The source
// rows that successive output rows read move one way only, so a ring of `taps` rows suffices.
class RowCache {
 public:
  RowCache(const Canvas& src, const AxisTaps& x, std::int32_t slots)
      : src_(src),
        x_(x),
        stride_(4 * x.Count()),
        rows_(stride_ * static_cast<std::size_t>(slots)),
        tags_(static_cast<std::size_t>(slots), -1),
        spread_(static_cast<std::size_t>(x.last - x.first + 1)) {}

  const std::uint16_t* Row(std::int32_t y) {
    const auto slot = static_cast<std::size_t>(y) % tags_.size();
    std::uint16_t* row = rows_.data() + slot * stride_;
    if (tags_[slot] != y) {
      FilterSourceRow(src_, y, x_, spread_, row);
      tags_[slot] = y;
    }
    return row;
  }

 private:
  const Canvas& src_;
  const AxisTaps& x_;
  std::size_t stride_;
  std::vector<std::uint16_t> rows_;
  std::vector<std::int32_t> tags_;
  std::vector<std::uint64_t> spread_;
};

// Two-tap stretch: magnification and near 1:1 scales, where every output pixel reads at most two
// neighbouring source pixels on each axis. Each source row is resampled horizontally once into a
// row of 16-bit lanes (blue, green, red, alpha: channel x 256 plus a rounding term), kept while
// output rows need it; each output row then blends two such rows. Weights are 16-bit (a lone full
// weight is kept as 0xFFFF) and every product keeps the high half of a 16 x 16-bit multiply, so
// the vector kernels and the scalar ones give the same words.
//
// A resampled row keeps each group of eight pixels in the order 0, 1, 4, 5, 2, 3, 6, 7: packing
// two registers of 16-bit lanes works per 128-bit lane, and this order packs to words in order.
constexpr int kPairBits = 16;

// The low byte of every widened source channel. Through weights that add up to one it becomes the
// rounding term: half a channel, plus half of the under 4/256 that the four truncated products
// lose.
constexpr std::uint8_t kPairRound = 128 + 2;

constexpr std::size_t Slot(std::size_t k) {
  constexpr std::size_t kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  return (k & ~std::size_t{7}) | kOrder[k & 7];
}

constexpr std::size_t RoundUp8(std::size_t k) { return (k + 7) & ~std::size_t{7}; }

// Output pixel k reads source pixels (first[k], first[k] + 1), relative to the axis' first source
// pixel, with weights (w0[k], w1[k]).
struct PairAxis {
  std::vector<std::int32_t> first;
  std::vector<std::uint16_t> w0, w1;
  std::size_t Count() const { return first.size(); }
};

constexpr std::uint16_t Weight16(std::uint32_t w) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(w, 0xFFFF));
}

PairAxis PairsOf(const AxisTaps& t) {
  const std::size_t n = t.Count(), taps = static_cast<std::size_t>(t.taps);
  PairAxis p{std::vector<std::int32_t>(n), std::vector<std::uint16_t>(n),
             std::vector<std::uint16_t>(n)};
  for (std::size_t k = 0; k < n; ++k) {
    p.first[k] = t.index[k * taps];
    p.w0[k] = Weight16(t.weight[k * taps]);
    p.w1[k] = taps > 1 ? Weight16(t.weight[k * taps + 1]) : 0;
  }
  return p;
}

// A widened channel times w, as a 16-bit high multiply gives it.
constexpr std::uint32_t Weigh(std::uint32_t channel, std::uint32_t w) {
  return (((channel << 8) | kPairRound) * w) >> 16;
}

// Output pixels [k0, k1) of one source row. The second pixel is read only when it weighs.
void ResampleRowScalar(const std::uint32_t* row, const PairAxis& x, std::size_t k0, std::size_t k1,
                       std::uint16_t* out) {
  for (std::size_t k = k0; k < k1; ++k) {
    const std::uint32_t p = row[x.first[k]], q = x.w1[k] != 0 ? row[x.first[k] + 1] : 0;
    std::uint16_t* lanes = out + 4 * Slot(k);
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t a = (p >> (8 * c)) & 0xFF, b = (q >> (8 * c)) & 0xFF;
      lanes[c] = static_cast<std::uint16_t>(Weigh(a, x.w0[k]) + Weigh(b, x.w1[k]));
    }
    lanes[3] = 0;
  }
}

// Output pixels [k0, count) of one output row from two resampled rows.
void BlendRowsScalar(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa,
                     std::uint16_t wb, std::size_t k0, std::size_t count, std::uint32_t* out) {
  for (std::size_t k = k0; k < count; ++k) {
    std::uint32_t word = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t i = 4 * Slot(k) + c;
      const std::uint32_t v =
          ((a[i] * std::uint32_t{wa}) >> 16) + ((b[i] * std::uint32_t{wb}) >> 16);
      word |= (v >> 8) << (8 * c);
    }
    out[k] = word;
  }
}

#if defined(__SSE2__)
// The weights of one output pixel in the lanes of its two source pixels; alpha lanes weigh 0.
struct alignas(16) PairLanes {
  std::uint16_t lane[8];
};

std::vector<PairLanes> LanesOf(const PairAxis& x) {
  std::vector<PairLanes> lanes(x.Count());
  for (std::size_t k = 0; k < x.Count(); ++k) {
    const std::uint16_t a = x.w0[k], b = x.w1[k];
    lanes[k] = {{a, a, a, 0, b, b, b, 0}};
  }
  return lanes;
}

// Output pixels [k0, k1), k0 even, two at a time, each from one 8-byte load of its two source
// pixels. Returns the first pixel not done.
std::size_t ResampleRowSse2(const std::uint32_t* row, const PairAxis& x,
                            const std::vector<PairLanes>& lanes, std::size_t k0, std::size_t k1,
                            std::uint16_t* out) {
  const __m128i low = _mm_set1_epi8(static_cast<char>(kPairRound));
  const auto weigh = [&](std::size_t k) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x.first[k]));
    return _mm_mulhi_epu16(_mm_unpacklo_epi8(low, pair),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(&lanes[k])));
  };
  std::size_t k = k0;
  for (; k + 2 <= k1; k += 2) {
    const __m128i a = weigh(k), b = weigh(k + 1);
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * Slot(k)), sum);
  }
  return k;
}

// Whole groups of eight output pixels from the start. Returns the first pixel not done.
std::size_t BlendRowsSse2(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa,
                          std::uint16_t wb, std::size_t count, std::uint32_t* out) {
  const __m128i va = _mm_set1_epi16(static_cast<std::int16_t>(wa));
  const __m128i vb = _mm_set1_epi16(static_cast<std::int16_t>(wb));
  const auto blend = [&](std::size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(x, va), _mm_mulhi_epu16(y, vb)), 8);
  };
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const std::size_t i = 4 * k;  // pixels 0-1, 4-5, 2-3, 6-7 at i, i + 8, i + 16, i + 24
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_packus_epi16(blend(i), blend(i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4),
                     _mm_packus_epi16(blend(i + 8), blend(i + 24)));
  }
  return k;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Eight output pixels whose sources lie within the nine source pixels from a base: a permute of the
// eight pixels at the base gathers their first source pixels, the same permute of the eight at
// base + 1 their second ones. Widening to 16 bits per 128-bit lane then leaves them in the order
// of a resampled row.
struct alignas(32) PairBlock {
  std::int32_t index[8];
  std::uint16_t w0[2][16], w1[2][16];  // pixels 0, 1, 4, 5 then 2, 3, 6, 7, four lanes each
};

struct PairBlocks {
  std::vector<std::int32_t> base;
  std::vector<PairBlock> block;
};

// The blocks of output pixels [k0, k0 + 8 n), or none when eight pixels in a row spread over more
// than eight source pixels (a shrinking axis).
PairBlocks BlocksOf(const PairAxis& x, std::size_t k0, std::size_t n) {
  PairBlocks blocks{std::vector<std::int32_t>(n), std::vector<PairBlock>(n)};
  for (std::size_t b = 0; b < n; ++b) {
    const std::size_t k = k0 + 8 * b;
    const auto [lo, hi] = std::minmax_element(&x.first[k], &x.first[k] + 8);
    if (*hi - *lo > 7) return {};
    blocks.base[b] = *lo;
    PairBlock& block = blocks.block[b];
    for (std::size_t j = 0; j < 8; ++j) {
      block.index[j] = x.first[k + j] - *lo;
      const std::size_t slot = Slot(j);
      for (std::size_t c = 0; c < 4; ++c) {
        block.w0[slot / 4][4 * (slot % 4) + c] = c < 3 ? x.w0[k + j] : 0;
        block.w1[slot / 4][4 * (slot % 4) + c] = c < 3 ? x.w1[k + j] : 0;
      }
    }
  }
  return blocks;
}

__attribute__((target("avx2"))) inline __m256i Load(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i LoadU(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void StoreU(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Sixteen lanes of a resampled row from the widened first and second source pixels.
__attribute__((target("avx2"))) inline __m256i Weigh16(__m256i p, __m256i q,
                                                       const std::uint16_t* w0,
                                                       const std::uint16_t* w1) {
  return _mm256_add_epi16(_mm256_mulhi_epu16(p, Load(w0)), _mm256_mulhi_epu16(q, Load(w1)));
}

__attribute__((target("avx2"))) void ResampleRowAvx2(const std::uint32_t* row,
                                                     const PairBlocks& blocks, std::size_t k0,
                                                     std::uint16_t* out) {
  const __m256i low = _mm256_set1_epi8(static_cast<char>(kPairRound));
  const std::int32_t* base = blocks.base.data();
  const PairBlock* block = blocks.block.data();
  const std::size_t n = blocks.block.size();
  std::uint16_t* at = out + 4 * k0;
  for (std::size_t i = 0; i < n; ++i, at += 32) {
    const PairBlock& b = block[i];
    const std::uint32_t* from = row + base[i];
    const __m256i index = Load(b.index);
    const __m256i p = _mm256_permutevar8x32_epi32(LoadU(from), index);
    const __m256i q = _mm256_permutevar8x32_epi32(LoadU(from + 1), index);
    StoreU(at,
           Weigh16(_mm256_unpacklo_epi8(low, p), _mm256_unpacklo_epi8(low, q), b.w0[0], b.w1[0]));
    StoreU(at + 16,
           Weigh16(_mm256_unpackhi_epi8(low, p), _mm256_unpackhi_epi8(low, q), b.w0[1], b.w1[1]));
  }
}

// Four output pixels of two resampled rows, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Blend4(const std::uint16_t* a,
                                                      const std::uint16_t* b, __m256i wa,
                                                      __m256i wb) {
  const __m256i sum =
      _mm256_add_epi16(_mm256_mulhi_epu16(LoadU(a), wa), _mm256_mulhi_epu16(LoadU(b), wb));
  return _mm256_srli_epi16(sum, 8);
}

// Whole groups of eight output pixels from k0, a multiple of 8. Returns the first pixel not done.
__attribute__((target("avx2"))) std::size_t BlendRowsAvx2(const std::uint16_t* a,
                                                          const std::uint16_t* b, std::uint16_t wa,
                                                          std::uint16_t wb, std::size_t k0,
                                                          std::size_t count, std::uint32_t* out) {
  const __m256i va = _mm256_set1_epi16(static_cast<std::int16_t>(wa));
  const __m256i vb = _mm256_set1_epi16(static_cast<std::int16_t>(wb));
  std::size_t k = k0;
  for (; k + 8 <= count; k += 8) {
    const std::size_t i = 4 * k;
    StoreU(out + k, _mm256_packus_epi16(Blend4(a + i, b + i, va, vb),
                                        Blend4(a + i + 16, b + i + 16, va, vb)));
  }
  return k;
}

// Eight output pixels whose sources lie within the sixteen source pixels from a base. A byte
// permute of those sixteen pixels and of a constant table widens the first source pixels straight
// into the lanes of a resampled row: the channel in the high byte, kPairRound from the table in
// the low one, alpha lanes from the table's zeros. Adding kWideNext to every lane of the index
// selects the second source pixels the same way. Only the first weight is kept: the weights of a
// pair add up to 1 << 16, so the second is 0 - w0 in 16 bits, and after a lone full weight 0xFFFF
// that leaves 1, which weighs nothing.
struct alignas(64) WideBlock {
  std::uint16_t index[32];  // lanes of pixels 0, 1, 4, 5, 2, 3, 6, 7: byte numbers high and low
  std::uint16_t w0[32];
};

struct WideBlocks {
  std::vector<std::int32_t> base;
  std::vector<WideBlock> block;
};

// Byte numbers of the permute: 0-63 the sixteen source pixels, 64-127 the table, which holds
// kPairRound except zeros at 59 and 63.
constexpr std::uint16_t kWideRound = 64;
constexpr std::uint16_t kWideZeros = (64 + 59) << 8 | (64 + 59);
constexpr std::uint16_t kWideNext = 4 << 8;

constexpr bool SecondWeightDerived(std::uint16_t w0, std::uint16_t w1) {
  return w1 == static_cast<std::uint16_t>(0 - w0) || (w0 == 0xFFFF && w1 == 0);
}

// The blocks of output pixels [k0, k0 + 8 n), or none when eight pixels in a row spread over
// more than fifteen source pixels or a pair of weights does not add up to 1 << 16.
WideBlocks WideBlocksOf(const PairAxis& x, std::size_t k0, std::size_t n) {
  WideBlocks blocks{std::vector<std::int32_t>(n), std::vector<WideBlock>(n)};
  for (std::size_t b = 0; b < n; ++b) {
    const std::size_t k = k0 + 8 * b;
    const auto [lo, hi] = std::minmax_element(&x.first[k], &x.first[k] + 8);
    if (*hi - *lo > 14) return {};
    blocks.base[b] = *lo;
    WideBlock& block = blocks.block[b];
    for (std::size_t j = 0; j < 8; ++j) {
      if (!SecondWeightDerived(x.w0[k + j], x.w1[k + j])) return {};
      const auto byte = static_cast<std::uint16_t>(4 * (x.first[k + j] - *lo));
      for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t lane = 4 * Slot(j) + c;
        block.index[lane] =
            c < 3 ? static_cast<std::uint16_t>((byte + c) << 8 | kWideRound) : kWideZeros;
        block.w0[lane] = x.w0[k + j];
      }
    }
  }
  return blocks;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ResampleRowAvx512(
    const std::uint32_t* row, const WideBlocks& blocks, std::size_t k0, std::uint16_t* out) {
  constexpr __mmask64 kZeros = (__mmask64{1} << 59) | (__mmask64{1} << 63);
  const __m512i table = _mm512_maskz_set1_epi8(~kZeros, static_cast<char>(kPairRound));
  const __m512i next = _mm512_set1_epi16(static_cast<std::int16_t>(kWideNext));
  const std::int32_t* base = blocks.base.data();
  const WideBlock* block = blocks.block.data();
  const std::size_t n = blocks.block.size();
  std::uint16_t* at = out + 4 * k0;
  for (std::size_t i = 0; i < n; ++i, at += 32) {
    const __m512i pixels = _mm512_loadu_si512(row + base[i]);
    const __m512i index = _mm512_load_si512(block[i].index);
    const __m512i p = _mm512_permutex2var_epi8(pixels, index, table);
    const __m512i q = _mm512_permutex2var_epi8(pixels, _mm512_add_epi16(index, next), table);
    const __m512i w0 = _mm512_load_si512(block[i].w0);
    const __m512i w1 = _mm512_sub_epi16(_mm512_setzero_si512(), w0);
    _mm512_storeu_si512(at, _mm512_add_epi16(_mm512_mulhi_epu16(p, w0), _mm512_mulhi_epu16(q, w1)));
  }
}

// The byte numbers that put sixteen output pixels in order from two groups of eight blended
// lanes (0-63 the first group, 64-127 the second): the high byte of each lane.
struct PickTable {
  alignas(64) std::uint8_t byte[64];
};

constexpr PickTable MakePickTable() {
  PickTable t{};
  for (std::size_t k = 0; k < 16; ++k)
    for (std::size_t c = 0; c < 4; ++c)
      t.byte[4 * k + c] = static_cast<std::uint8_t>(64 * (k / 8) + 2 * (4 * Slot(k % 8) + c) + 1);
  return t;
}

constexpr PickTable kPick = MakePickTable();

// Eight output pixels of two resampled rows, in 16-bit lanes before the final shift.
__attribute__((target("avx512f,avx512bw"))) inline __m512i Blend8(const std::uint16_t* a,
                                                                  const std::uint16_t* b,
                                                                  __m512i wa, __m512i wb) {
  return _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_loadu_si512(a), wa),
                          _mm512_mulhi_epu16(_mm512_loadu_si512(b), wb));
}

// Whole groups of sixteen output pixels from the start. Returns the first pixel not done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t BlendRowsAvx512(
    const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
    std::size_t count, std::uint32_t* out) {
  const __m512i va = _mm512_set1_epi16(static_cast<std::int16_t>(wa));
  const __m512i vb = _mm512_set1_epi16(static_cast<std::int16_t>(wb));
  const __m512i pick = _mm512_load_si512(kPick.byte);
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const std::size_t i = 4 * k;
    const __m512i low = Blend8(a + i, b + i, va, vb);
    const __m512i high = Blend8(a + i + 32, b + i + 32, va, vb);
    _mm512_storeu_si512(out + k, _mm512_permutex2var_epi8(low, pick, high));
  }
  return k;
}
#endif

// The run of output pixels whose source pixels first + [0, reach] lie on the source row. It is
// one run, as first moves one way along the row.
std::pair<std::size_t, std::size_t> RunWithin(const PairAxis& x, std::int32_t avail,
                                              std::int32_t reach) {
  std::size_t begin = 0, end = 0;
  for (std::size_t k = 0; k < x.Count(); ++k) {
    if (x.first[k] + reach >= avail) continue;
    if (end == 0) begin = k;
    end = k + 1;
  }
  return {begin, end};
}

// Horizontally resampled source rows, two kept at a time: the rows an output row blends are
// neighbours, and successive output rows move through the source one way. Each row is done in
// runs: the scalar kernel for the pixels whose loads would leave the source row, SSE2 pairs next
// to them, and blocks of eight (AVX-512 or AVX2) in the middle.
class PairRows {
 public:
  PairRows(const Canvas& src, std::int32_t first, const PairAxis& x, StretchKernels kernels)
      : src_(src), first_(first), x_(x), stride_(4 * RoundUp8(x.Count())), rows_(2 * stride_) {
    if (kernels < StretchKernels::kSse2) return;
    const std::int32_t avail = src.Width() - first;
    std::tie(pairs0_, pairs1_) = RunWithin(x, avail, 1);
    pairs0_ = std::min(pairs0_ + (pairs0_ & 1), pairs1_);
    blocks0_ = blocks1_ = pairs0_;
#if defined(__SSE2__)
    lanes_ = LanesOf(x);
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (kernels >= StretchKernels::kAvx512) {
      const auto [k0, n] = Blocks(avail, 15);
      if (n > 0) wide_ = WideBlocksOf(x, k0, n);
      if (!wide_.base.empty()) blocks0_ = k0, blocks1_ = k0 + 8 * n;
    }
    if (kernels >= StretchKernels::kAvx2 && wide_.base.empty()) {
      const auto [k0, n] = Blocks(avail, 8);
      if (n > 0) blocks_ = BlocksOf(x, k0, n);
      if (!blocks_.base.empty()) blocks0_ = k0, blocks1_ = k0 + 8 * n;
    }
#endif
  }

  const std::uint16_t* Row(std::int32_t y) {
    const auto slot = static_cast<std::size_t>(y & 1);
    std::uint16_t* row = rows_.data() + slot * stride_;
    if (tags_[slot] != y) {
      Resample(src_.Row(y) + first_, row);
      tags_[slot] = y;
    }
    return row;
  }

 private:
  // The whole groups of eight output pixels whose loads reach `reach` pixels past their first
  // source pixel: the first pixel and the number of groups.
  std::pair<std::size_t, std::size_t> Blocks(std::int32_t avail, std::int32_t reach) const {
    const auto [begin, end] = RunWithin(x_, avail, reach);
    const std::size_t start = RoundUp8(begin);
    return {start, start < end ? (end - start) / 8 : 0};
  }

  void Resample(const std::uint32_t* row, std::uint16_t* out) const {
    ResampleRowScalar(row, x_, 0, pairs0_, out);
    std::size_t k = Pairs(row, pairs0_, blocks0_, out);
    ResampleRowScalar(row, x_, k, blocks0_, out);
#if defined(__x86_64__) || defined(__i386__)
    if (!wide_.base.empty()) ResampleRowAvx512(row, wide_, blocks0_, out);
    if (!blocks_.base.empty()) ResampleRowAvx2(row, blocks_, blocks0_, out);
#endif
    k = Pairs(row, blocks1_, pairs1_, out);
    ResampleRowScalar(row, x_, k, x_.Count(), out);
  }

  std::size_t Pairs(const std::uint32_t* row, std::size_t k0, std::size_t k1,
                    std::uint16_t* out) const {
#if defined(__SSE2__)
    return ResampleRowSse2(row, x_, lanes_, k0, k1, out);
#else
    (void)row, (void)k1, (void)out;
    return k0;
#endif
  }

  const Canvas& src_;
  std::int32_t first_;
  const PairAxis& x_;
  std::size_t stride_;
  std::size_t pairs0_ = 0, pairs1_ = 0, blocks0_ = 0, blocks1_ = 0;
#if defined(__x86_64__) || defined(__i386__)
  PairBlocks blocks_;
  WideBlocks wide_;
#endif
#if defined(__SSE2__)
  std::vector<PairLanes> lanes_;
#endif
  std::vector<std::uint16_t> rows_;
  std::int32_t tags_[2] = {-1, -1};
};

void BlendRows(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
               std::size_t count, std::uint32_t* out, StretchKernels kernels) {
  std::size_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (kernels >= StretchKernels::kAvx512) k = BlendRowsAvx512(a, b, wa, wb, count, out);
  if (kernels >= StretchKernels::kAvx2) k = BlendRowsAvx2(a, b, wa, wb, k, count, out);
#endif
#if defined(__SSE2__)
  if (kernels == StretchKernels::kSse2) k = BlendRowsSse2(a, b, wa, wb, count, out);
#endif
  BlendRowsScalar(a, b, wa, wb, k, count, out);
}

bool StretchTwoTaps(Canvas& dst, const Rect& c, const Canvas& src, const AxisCut& cx,
                    const AxisCut& cy, StretchKernels kernels) {
  const AxisTaps tx = BuildTaps(cx, c.left, c.right, kPairBits);
  const AxisTaps ty = BuildTaps(cy, c.top, c.bottom, kPairBits);
  if (tx.taps > 2 || ty.taps > 2) return false;
  if (tx.Count() == 0 || ty.Count() == 0) return true;
  const PairAxis x = PairsOf(tx), y = PairsOf(ty);
  PairRows rows(src, tx.first, x, kernels);
  for (std::size_t k = 0; k < y.Count(); ++k) {
    const std::int32_t a = ty.first + y.first[k], b = y.w1[k] != 0 ? a + 1 : a;
    const auto out = static_cast<std::int32_t>(ty.out0 + static_cast<std::int64_t>(k));
    const std::uint16_t* upper = rows.Row(a);
    BlendRows(upper, rows.Row(b), y.w0[k], y.w1[k], x.Count(), dst.Row(out) + tx.out0, kernels);
  }
  return true;
}

void StretchCut(Canvas& dst, const Rect& clip, const Canvas& src, const AxisCut& cx,
                const AxisCut& cy, StretchKernels kernels) {
  if (!cx.mirrored && !cy.mirrored && cx.s1 - cx.s0 == cx.d1 - cx.d0 &&
      cy.s1 - cy.s0 == cy.d1 - cy.d0) {
    return CopyRect(dst, clip, cx.d0, cy.d0, src, cx.s0, cy.s0, cx.s1 - cx.s0, cy.s1 - cy.s0);
  }
  const Rect c = clip.Intersect(dst.Bounds());
  if (c.Empty() || StretchTwoTaps(dst, c, src, cx, cy, kernels)) return;
  const AxisTaps x = BuildTaps(cx, c.left, c.right, kXBits);
  const AxisTaps y = BuildTaps(cy, c.top, c.bottom, kYBits);
  if (x.Count() == 0 || y.Count() == 0) return;
  RowCache cache(src, x, y.taps);
  std::vector<std::uint32_t> acc(4 * x.Count());
  const auto taps = static_cast<std::size_t>(y.taps);
  for (std::size_t k = 0; k < y.Count(); ++k) {
    for (std::size_t t = 0; t < taps; ++t) {
      const std::uint16_t* h = cache.Row(y.first + y.index[k * taps + t]);
      const auto w = static_cast<std::uint16_t>(y.weight[k * taps + t]);
      Accumulate(acc.data(), h, w, acc.size(), t == 0);
    }
    const auto row = static_cast<std::int32_t>(y.out0 + static_cast<std::int64_t>(k));
    PackRow(acc.data(), dst.Row(row) + x.out0, x.Count());
  }
}

}  // namespace

StretchKernels WidestStretchKernels() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return StretchKernels::kAvx512;
  if (__builtin_cpu_supports("avx2")) return StretchKernels::kAvx2;
#endif
#if defined(__SSE2__)
  return StretchKernels::kSse2;
#else
  return StretchKernels::kScalar;
#endif
}

void StretchRectUsing(StretchKernels most, Canvas& dst, const Rect& clip, Span dx, Span dy,
                      const Canvas& src, Span sx, Span sy) {
  const auto cx = CutAxis(sx, dx, src.Width());
  const auto cy = CutAxis(sy, dy, src.Height());
  if (!cx || !cy) return;
  const StretchKernels kernels = std::min(most, WidestStretchKernels());
  if (&dst == &src) {
    const Canvas copy = src;  // the source must not change under the filter
    return StretchCut(dst, clip, copy, *cx, *cy, kernels);
  }
  StretchCut(dst, clip, src, *cx, *cy, kernels);
}

void StretchRect(Canvas& dst, const Rect& clip, Span dx, Span dy, const Canvas& src, Span sx,
                 Span sy) {
  StretchRectUsing(StretchKernels::kAvx512, dst, clip, dx, dy, src, sx, sy);
}

}  // namespace vetrina
