#include "gfx/canvas_ops.h"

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

// The ranges of successive output pixels from `out` on: j moves by one a pixel (down when
// mirrored), so the quotients by m follow from the last ones with no division a pixel.
class RangeWalk {
 public:
  RangeWalk(const AxisCut& c, std::int64_t out)
      : n_(c.s1 - c.s0),
        m_(c.d1 - c.d0),
        down_(c.mirrored),
        step_q_(n_ / m_),
        step_r_(n_ % m_),
        span_q_((n_ - 1) / m_),
        span_r_((n_ - 1) % m_) {
    const std::int64_t j = c.mirrored ? c.d1 - 1 - out : out - c.d0;
    q_ = j * n_ / m_;
    r_ = j * n_ % m_;
  }

  TapRange Next() {
    const std::int64_t lo = q_ * m_ + r_;
    const TapRange range{lo, lo + n_, q_, q_ + span_q_ + (r_ + span_r_ >= m_ ? 1 : 0)};
    if (down_) {
      q_ -= step_q_, r_ -= step_r_;
      if (r_ < 0) r_ += m_, --q_;
    } else {
      q_ += step_q_, r_ += step_r_;
      if (r_ >= m_) r_ -= m_, ++q_;
    }
    return range;
  }

 private:
  std::int64_t n_, m_;
  bool down_;
  std::int64_t step_q_, step_r_, span_q_, span_r_;
  std::int64_t q_ = 0, r_ = 0;  // lo = q m + r, 0 <= r < m
};

// floor(v / d) for 0 <= v < 2^53 and d >= 1: a multiply by the inverse is off by at most one.
class Divider {
 public:
  explicit Divider(std::int64_t d) : d_(d), inverse_(1.0 / static_cast<double>(d)) {}
  std::int64_t operator()(std::int64_t v) const {
    const auto q = static_cast<std::int64_t>(static_cast<double>(v) * inverse_);
    const std::int64_t r = v - q * d_;
    return r < 0 ? q - 1 : r >= d_ ? q + 1 : q;
  }

 private:
  std::int64_t d_;
  double inverse_;
};

AxisTaps BuildTaps(const AxisCut& c, std::int64_t clip0, std::int64_t clip1, int bits) {
  AxisTaps t;
  t.out0 = std::max(c.d0, clip0);
  t.out1 = std::min(c.d1, clip1);
  if (t.out1 <= t.out0) return t;
  const std::int64_t n = c.s1 - c.s0, m = c.d1 - c.d0;
  RangeWalk spans(c, t.out0);
  for (std::size_t k = 0; k < t.Count(); ++k) {
    const TapRange r = spans.Next();
    t.taps = std::max(t.taps, static_cast<std::int32_t>(r.last - r.first + 1));
  }
  const auto taps = static_cast<std::size_t>(t.taps);
  t.index.assign(t.Count() * taps, 0);
  t.weight.assign(t.Count() * taps, 0);
  std::int64_t lowest = c.s1, highest = c.s0;
  const std::int64_t one = std::int64_t{1} << bits;
  const Divider by_2n(2 * n);
  RangeWalk ranges(c, t.out0);
  for (std::size_t k = 0; k < t.Count(); ++k) {
    const TapRange r = ranges.Next();
    std::int64_t sum = 0;
    std::size_t heaviest = k * taps;
    for (std::int64_t i = r.first; i <= r.last; ++i) {
      const std::size_t at = k * taps + static_cast<std::size_t>(i - r.first);
      const std::int64_t overlap = std::min((i + 1) * m, r.hi) - std::max(i * m, r.lo);
      const std::int64_t w = by_2n(overlap * one * 2 + n);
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

// Eight pixels of a resampled row on one cache line.
struct alignas(64) LaneLine {
  std::uint16_t lane[32];
};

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

// The same pixels of the row `ahead`, the next to come, are fetched into the cache on the way.
__attribute__((target("avx2"))) void ResampleRowAvx2(const std::uint32_t* row,
                                                     const std::uint32_t* ahead,
                                                     const PairBlocks& blocks, std::size_t k0,
                                                     std::uint16_t* out) {
  const __m256i low = _mm256_set1_epi8(static_cast<char>(kPairRound));
  const std::int32_t* base = blocks.base.data();
  const PairBlock* block = blocks.block.data();
  const std::size_t n = blocks.block.size();
  std::uint16_t* at = out + 4 * k0;
  for (std::size_t i = 0; i < n; ++i, at += 32) {
    const PairBlock& b = block[i];
    _mm_prefetch(reinterpret_cast<const char*>(ahead + base[i]), _MM_HINT_T0);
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

// Whole groups of eight output pixels from the start. Returns the first pixel not done.
__attribute__((target("avx2"))) std::size_t BlendRowsAvx2(const std::uint16_t* a,
                                                          const std::uint16_t* b, std::uint16_t wa,
                                                          std::uint16_t wb, std::size_t count,
                                                          std::uint32_t* out) {
  const __m256i va = _mm256_set1_epi16(static_cast<std::int16_t>(wa));
  const __m256i vb = _mm256_set1_epi16(static_cast<std::int16_t>(wb));
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const std::size_t i = 4 * k;
    StoreU(out + k, _mm256_packus_epi16(Blend4(a + i, b + i, va, vb),
                                        Blend4(a + i + 16, b + i + 16, va, vb)));
  }
  return k;
}

// AVX-512 rows: a row of its own layout, done whole by the AVX-512 kernels. Each group of sixteen
// output pixels is two registers of 32 lanes: the first holds pixels 0, 1, 4, 5, 8, 9, 12, 13, the
// second 2, 3, 6, 7, 10, 11, 14, 15, as unpacking bytes to lanes works per 128-bit lane. Alpha
// lanes carry whatever the source had; the blend writes byte 3 as 0. `lead` pixels stand in front
// of the first output pixel, so that the blend's stores fall on whole cache lines of the canvas.
//
// A group reads its source pixels from the 32 at its base with a dword permute; pixels past the
// end of the source row read 0 through masked loads. Every output pixel has one dword: its first
// weight w0 in the high half, its first source pixel less the base (at most 30) in the low half;
// the permute looks only at the low five bits, so the same dword plus 1 selects the second source
// pixel. The second weight is 0 - w0 in 16 bits: the weights of a pair add up to 1 << 16, and after
// a lone full weight 0xFFFF that leaves 1, which weighs nothing.
struct alignas(64) WideGroup {
  std::uint32_t word[16];
};

struct WideAxis {
  std::size_t lead = 0;
  std::vector<std::int32_t> base;
  std::vector<WideGroup> group;
  std::size_t whole0 = 0, whole1 = 0;  // the groups whose 32 source pixels lie on the row
  std::size_t Groups() const { return group.size(); }
};

constexpr bool SecondWeightDerived(std::uint16_t w0, std::uint16_t w1) {
  return w1 == static_cast<std::uint16_t>(0 - w0) || (w0 == 0xFFFF && w1 == 0);
}

// The groups of `lead` pixels and the output pixels of x on source rows of `avail` pixels, or none
// when sixteen pixels in a row spread over more than 31 source pixels or a pair of weights does
// not add up to 1 << 16. The pixels before and after the output ones read the first and last
// output pixel's source. The bases move one way, so the whole groups are one run.
std::optional<WideAxis> WideAxisOf(const PairAxis& x, std::size_t lead, std::int32_t avail) {
  const std::size_t n = x.Count(), groups = (lead + n + 15) / 16;
  WideAxis w{lead, std::vector<std::int32_t>(groups), std::vector<WideGroup>(groups)};
  for (std::size_t g = 0; g < groups; ++g) {
    std::int32_t first[16];
    std::uint16_t w0[16];
    for (std::size_t j = 0; j < 16; ++j) {
      const std::size_t at = 16 * g + j, k = std::clamp(at, lead, lead + n - 1) - lead;
      if (!SecondWeightDerived(x.w0[k], x.w1[k])) return std::nullopt;
      first[j] = x.first[k];
      w0[j] = at == k + lead ? x.w0[k] : 0xFFFF;
    }
    const auto [lo, hi] = std::minmax_element(first, first + 16);
    if (*hi - *lo > 30) return std::nullopt;
    w.base[g] = *lo;
    for (std::size_t j = 0; j < 16; ++j)
      w.group[g].word[j] = std::uint32_t{w0[j]} << 16 | static_cast<std::uint32_t>(first[j] - *lo);
    if (*lo + 32 > avail) continue;
    if (w.whole1 == 0) w.whole0 = g;
    w.whole1 = g + 1;
  }
  return w;
}

// The 32 source pixels from `from`, those at or past `avail` read as 0.
struct SourcePixels {
  __m512i low, high;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline SourcePixels ReadSource(
    const std::uint32_t* from, std::int32_t avail) {
  if (avail >= 32) return {_mm512_loadu_si512(from), _mm512_loadu_si512(from + 16)};
  const auto mask = [](std::int32_t n) { return static_cast<__mmask16>((1u << n) - 1); };
  const __m512i low = _mm512_maskz_loadu_epi32(mask(std::min(avail, 16)), from);
  if (avail <= 16) return {low, _mm512_setzero_si512()};
  return {low, _mm512_maskz_loadu_epi32(mask(avail - 16), from + 16)};
}

// One register of a resampled group: channels widened with kPairRound below them, times w0, plus
// the second source pixels times 0 - w0.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i WeighWide(__m512i p,
                                                                                __m512i q,
                                                                                __m512i w0) {
  const __m512i w1 = _mm512_sub_epi16(_mm512_setzero_si512(), w0);
  return _mm512_add_epi16(_mm512_mulhi_epu16(p, w0), _mm512_mulhi_epu16(q, w1));
}

// 64 bytes for a byte shuffle or permute.
struct ByteTable {
  alignas(64) std::uint8_t byte[64];
};

// w0 (the high half of each dword) of the first two, or of the last two, pixels of each 128-bit
// lane, in four lanes each.
constexpr ByteTable MakeSpreadTable(std::size_t pixel) {
  ByteTable t{};
  for (std::size_t i = 0; i < 64; ++i)
    t.byte[i] = static_cast<std::uint8_t>(4 * (pixel + (i % 16) / 8) + 2 + i % 2);
  return t;
}

constexpr ByteTable kSpreadLow = MakeSpreadTable(0), kSpreadHigh = MakeSpreadTable(2);

// The byte numbers that put a blended group's sixteen pixels in order (0-63 its first register,
// 64-127 its second): the high byte of each lane.
constexpr ByteTable MakePickTable() {
  ByteTable t{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t lane = k / 4, r = k % 4;
    for (std::size_t c = 0; c < 4; ++c)
      t.byte[4 * k + c] =
          static_cast<std::uint8_t>(64 * (r / 2) + 16 * lane + 8 * (r % 2) + 2 * c + 1);
  }
  return t;
}

constexpr ByteTable kPick = MakePickTable();

// The constants of the resampling kernel.
struct WideConstants {
  __m512i low, next, w0_low, w0_high;
};

// Group g from its 32 source pixels s.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void ResampleGroup(
    const SourcePixels& s, const WideGroup& group, const WideConstants& k, std::uint16_t* out) {
  const __m512i word = _mm512_load_si512(group.word);
  const __m512i p = _mm512_permutex2var_epi32(s.low, word, s.high);
  const __m512i q = _mm512_permutex2var_epi32(s.low, _mm512_add_epi32(word, k.next), s.high);
  _mm512_storeu_si512(out, WeighWide(_mm512_unpacklo_epi8(k.low, p), _mm512_unpacklo_epi8(k.low, q),
                                     _mm512_shuffle_epi8(word, k.w0_low)));
  _mm512_storeu_si512(out + 32,
                      WeighWide(_mm512_unpackhi_epi8(k.low, p), _mm512_unpackhi_epi8(k.low, q),
                                _mm512_shuffle_epi8(word, k.w0_high)));
}

// `avail`: the pixels of the source row from `row` on. The same pixels of the row `ahead`, the
// next to come, are fetched into the cache on the way.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ResampleRowAvx512(
    const std::uint32_t* row, const std::uint32_t* ahead, std::int32_t avail, const WideAxis& w,
    std::uint16_t* out) {
  const WideConstants k{_mm512_set1_epi8(static_cast<char>(kPairRound)), _mm512_set1_epi32(1),
                        _mm512_load_si512(kSpreadLow.byte), _mm512_load_si512(kSpreadHigh.byte)};
  const std::int32_t* base = w.base.data();
  const WideGroup* group = w.group.data();
  const std::size_t whole0 = w.whole0, whole1 = w.whole1, n = w.Groups();
  for (std::size_t g = whole0; g < whole1; ++g) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + base[g]), _MM_HINT_T0);
    const std::uint32_t* from = row + base[g];
    ResampleGroup({_mm512_loadu_si512(from), _mm512_loadu_si512(from + 16)}, group[g], k,
                  out + 64 * g);
  }
  for (std::size_t g = 0; g < n; ++g) {
    if (g == whole0 && whole1 > whole0) g = whole1;
    if (g == n) break;
    ResampleGroup(ReadSource(row + base[g], avail - base[g]), group[g], k, out + 64 * g);
  }
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i BlendWide(const std::uint16_t* a,
                                                                     const std::uint16_t* b,
                                                                     __m512i wa, __m512i wb) {
  return _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_load_si512(a), wa),
                          _mm512_mulhi_epu16(_mm512_load_si512(b), wb));
}

// The sixteen words of group g.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i BlendGroup(
    const std::uint16_t* a, const std::uint16_t* b, __m512i wa, __m512i wb, __m512i pick,
    std::size_t g) {
  constexpr __mmask64 kNoAlpha = 0x7777777777777777;
  const std::size_t i = 64 * g;
  return _mm512_maskz_permutex2var_epi8(kNoAlpha, BlendWide(a + i, b + i, wa, wb), pick,
                                        BlendWide(a + i + 32, b + i + 32, wa, wb));
}

// Output pixels [0, count) at `out` from two rows of w's layout: whole groups in the middle, then
// the groups at either end, only their output pixels, stored through the address of the group
// (at most `lead` pixels before `out`). The cache lines of `next`, the same pixels of the next
// output row, are fetched for writing on the way.
__attribute__((target("avx512f,avx512bw,avx512vbmi,prfchw"))) void BlendRowsAvx512(
    const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
    const WideAxis& w, std::size_t count, std::uint32_t* out, std::uint32_t* next) {
  const __m512i va = _mm512_set1_epi16(static_cast<std::int16_t>(wa));
  const __m512i vb = _mm512_set1_epi16(static_cast<std::int16_t>(wb));
  const __m512i pick = _mm512_load_si512(kPick.byte);
  const std::size_t lead = w.lead, end = lead + count, n = w.Groups();
  const std::size_t g0 = (lead + 15) / 16, g1 = std::max(end / 16, g0);
  std::uint32_t *at = out - lead, *ahead = next - lead;
  for (std::size_t g = g0; g < g1; ++g) {
    __builtin_prefetch(ahead + 16 * g, 1, 3);
    _mm512_storeu_si512(at + 16 * g, BlendGroup(a, b, va, vb, pick, g));
  }
  for (const std::size_t g : {std::size_t{0}, n - 1}) {
    if (g >= g0 && g < g1) continue;
    const std::size_t p0 = 16 * g, from = std::max(p0, lead), to = std::min(p0 + 16, end);
    const auto mask = static_cast<__mmask16>(((1u << (to - p0)) - 1) & ~((1u << (from - p0)) - 1));
    _mm512_mask_storeu_epi32(at + p0, mask, BlendGroup(a, b, va, vb, pick, g));
    if (n == 1) break;
  }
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
// neighbours, and successive output rows move through the source one way. With AVX-512 a row is
// done whole in its own layout (WideAxis). Otherwise it is done in runs: the scalar kernel for the
// pixels whose loads would leave the source row, SSE2 pairs next to them, and AVX2 blocks of eight
// in the middle.
class PairRows {
 public:
  // `lead`: the output pixels that stand before the first one on a whole cache line.
  PairRows(const Canvas& src, std::int32_t first, const PairAxis& x, std::int32_t step,
           StretchKernels kernels, std::size_t lead)
      : src_(src), first_(first), avail_(src.Width() - first), step_(step), x_(x) {
    stride_ = 4 * RoundUp8(x.Count());
#if defined(__x86_64__) || defined(__i386__)
    if (kernels >= StretchKernels::kAvx512) wide_ = WideAxisOf(x, lead, avail_);
    if (wide_) stride_ = 64 * wide_->Groups();
    if (kernels == StretchKernels::kAvx512 && !wide_) kernels = StretchKernels::kAvx2;
#else
    (void)lead;
#endif
    kernels_ = kernels;
    rows_.resize(2 * stride_ / std::size(LaneLine{}.lane));
    if (kernels < StretchKernels::kSse2 || wide_) return;
    std::tie(pairs0_, pairs1_) = RunWithin(x, avail_, 1);
    pairs0_ = std::min(pairs0_ + (pairs0_ & 1), pairs1_);
    blocks0_ = blocks1_ = pairs0_;
#if defined(__SSE2__)
    lanes_ = LanesOf(x);
#endif
#if defined(__x86_64__) || defined(__i386__)
    const auto [begin, end] = RunWithin(x, avail_, 8);
    const std::size_t start = RoundUp8(begin);
    if (kernels >= StretchKernels::kAvx2 && start < end)
      blocks_ = BlocksOf(x, start, (end - start) / 8);
    if (!blocks_.base.empty()) blocks0_ = start, blocks1_ = start + 8 * blocks_.base.size();
#endif
  }

  const std::uint16_t* Row(std::int32_t y) {
    const auto slot = static_cast<std::size_t>(y & 1);
    std::uint16_t* row = rows_.data()->lane + slot * stride_;
    if (tags_[slot] != y) {
      const std::int32_t ahead = y + step_ >= 0 && y + step_ < src_.Height() ? y + step_ : y;
      Resample(src_.Row(y) + first_, src_.Row(ahead) + first_, row);
      tags_[slot] = y;
    }
    return row;
  }

  // Output pixels [0, x.Count()) at `out` from two resampled rows; `next`: the same pixels of the
  // next output row.
  void Blend(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
             std::uint32_t* out, std::uint32_t* next) const {
    const std::size_t count = x_.Count();
#if defined(__x86_64__) || defined(__i386__)
    if (wide_) return BlendRowsAvx512(a, b, wa, wb, *wide_, count, out, next);
#else
    (void)next;
#endif
    std::size_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (kernels_ >= StretchKernels::kAvx2) k = BlendRowsAvx2(a, b, wa, wb, count, out);
#endif
#if defined(__SSE2__)
    if (kernels_ == StretchKernels::kSse2) k = BlendRowsSse2(a, b, wa, wb, count, out);
#endif
    BlendRowsScalar(a, b, wa, wb, k, count, out);
  }

 private:
  void Resample(const std::uint32_t* row, const std::uint32_t* ahead, std::uint16_t* out) const {
    (void)ahead;  // only the x86 kernels fetch ahead
#if defined(__x86_64__) || defined(__i386__)
    if (wide_) return ResampleRowAvx512(row, ahead, avail_, *wide_, out);
#endif
    ResampleRowScalar(row, x_, 0, pairs0_, out);
    std::size_t k = Pairs(row, pairs0_, blocks0_, out);
    ResampleRowScalar(row, x_, k, blocks0_, out);
#if defined(__x86_64__) || defined(__i386__)
    if (blocks1_ > blocks0_) ResampleRowAvx2(row, ahead, blocks_, blocks0_, out);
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
  std::int32_t first_, avail_, step_;
  const PairAxis& x_;
  StretchKernels kernels_ = StretchKernels::kScalar;
  std::size_t stride_ = 0;
  std::size_t pairs0_ = 0, pairs1_ = 0, blocks0_ = 0, blocks1_ = 0;
#if defined(__x86_64__) || defined(__i386__)
  PairBlocks blocks_;
  std::optional<WideAxis> wide_;
#else
  std::optional<int> wide_;
#endif
#if defined(__SSE2__)
  std::vector<PairLanes> lanes_;
#endif
  std::vector<LaneLine> rows_;
  std::int32_t tags_[2] = {-1, -1};
};

// The pixels from `out` back to the start of its cache line, when they lie on the canvas row.
std::size_t LeadOf(const std::uint32_t* out, std::int32_t column) {
  const auto lead = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(out) % 64 / 4);
  return lead <= static_cast<std::size_t>(column) ? lead : 0;
}

bool StretchTwoTaps(Canvas& dst, const Rect& c, const Canvas& src, const AxisCut& cx,
                    const AxisCut& cy, StretchKernels kernels) {
  const AxisTaps tx = BuildTaps(cx, c.left, c.right, kPairBits);
  const AxisTaps ty = BuildTaps(cy, c.top, c.bottom, kPairBits);
  if (tx.taps > 2 || ty.taps > 2) return false;
  if (tx.Count() == 0 || ty.Count() == 0) return true;
  const PairAxis x = PairsOf(tx), y = PairsOf(ty);
  const auto column = static_cast<std::int32_t>(tx.out0);
  const auto top = static_cast<std::int32_t>(ty.out0);
  PairRows rows(src, tx.first, x, cy.mirrored ? -1 : 1, kernels,
                LeadOf(dst.Row(top) + column, column));
  for (std::size_t k = 0; k < y.Count(); ++k) {
    const std::int32_t a = ty.first + y.first[k], b = y.w1[k] != 0 ? a + 1 : a;
    const std::uint16_t* upper = rows.Row(a);
    const auto row = top + static_cast<std::int32_t>(k);
    const std::int32_t next = k + 1 < y.Count() ? row + 1 : row;
    rows.Blend(upper, rows.Row(b), y.w0[k], y.w1[k], dst.Row(row) + column, dst.Row(next) + column);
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
