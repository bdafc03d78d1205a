#include "platform/canvas_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
// The common case of magnification and near 1:1 scales: every output pixel reads at most two
// source pixels on each axis. Per output row, the two source rows are blended into 16-bit lanes
// (channel x 256, 8-bit weights), then each output pixel blends its two neighbours of that row
// with one multiply of a 128-bit register (15-bit weights).
constexpr int kFastXBits = 15;
constexpr int kFastYBits = 8;

void BlendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint16_t wa, std::uint16_t wb,
               std::size_t count, std::uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_set1_epi16(static_cast<std::int16_t>(wa));
  const __m128i vb = _mm_set1_epi16(static_cast<std::int16_t>(wb));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), va),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), vb));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), va),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), vb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 8), hi);
  }
  for (; i < count; ++i)
    for (std::size_t c = 0; c < 4; ++c) {
      const std::uint32_t ca = (a[i] >> (8 * c)) & 0xFF, cb = (b[i] >> (8 * c)) & 0xFF;
      out[4 * i + c] = static_cast<std::uint16_t>(ca * wa + cb * wb);
    }
}

// Output pixel k blends source pixels at (first, first + 1) with (w0, w1); the alpha lanes weigh
// 0, so byte 3 of the result is 0.
struct alignas(16) PairWeight {
  std::uint16_t lane[8];
};

struct ColumnPairs {
  std::vector<std::int32_t> first;
  std::vector<PairWeight> weight;
};

ColumnPairs PairsOf(const AxisTaps& x) {
  ColumnPairs p{std::vector<std::int32_t>(x.Count()), std::vector<PairWeight>(x.Count())};
  const auto taps = static_cast<std::size_t>(x.taps);
  for (std::size_t k = 0; k < x.Count(); ++k) {
    const auto w0 = static_cast<std::uint16_t>(x.weight[k * taps]);
    const auto w1 = static_cast<std::uint16_t>(taps > 1 ? x.weight[k * taps + 1] : 0);
    p.first[k] = x.index[k * taps];
    p.weight[k] = {{w0, w0, w0, 0, w1, w1, w1, 0}};
  }
  return p;
}

// The weighted pair of output pixel k, in the 64-bit halves of one register.
inline __m128i WeighPair(const std::uint16_t* row, const ColumnPairs& p, std::size_t k) {
  const std::uint16_t* at = row + 4 * static_cast<std::size_t>(p.first[k]);
  return _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(&p.weight[k])));
}

// Two weighted pairs to two output pixels (16-bit lanes, in the low half after packing).
inline __m128i SumPairs(__m128i a, __m128i b) {
  constexpr int kShift = kFastXBits + kFastYBits - 16;
  const __m128i round = _mm_set1_epi16(1 << (kShift - 1));
  const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
  return _mm_srli_epi16(_mm_add_epi16(sum, round), kShift);
}

void BlendColumns(const std::uint16_t* row, const ColumnPairs& p, std::uint32_t* out) {
  const std::size_t count = p.first.size();
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i lo = SumPairs(WeighPair(row, p, k), WeighPair(row, p, k + 1));
    const __m128i hi = SumPairs(WeighPair(row, p, k + 2), WeighPair(row, p, k + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
  }
  for (; k < count; ++k) {
    const __m128i one = SumPairs(WeighPair(row, p, k), _mm_setzero_si128());
    out[k] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
  }
}

bool StretchTwoTaps(Canvas& dst, const Rect& c, const Canvas& src, const AxisCut& cx,
                    const AxisCut& cy) {
  const AxisTaps x = BuildTaps(cx, c.left, c.right, kFastXBits);
  const AxisTaps y = BuildTaps(cy, c.top, c.bottom, kFastYBits);
  if (x.taps > 2 || y.taps > 2) return false;
  const ColumnPairs pairs = PairsOf(x);
  const auto width = static_cast<std::size_t>(x.last - x.first + 1);
  std::vector<std::uint16_t> row(4 * (width + 1), 0);  // one more pixel: a second tap of 0
  const auto taps = static_cast<std::size_t>(y.taps);
  for (std::size_t k = 0; k < y.Count(); ++k) {
    const std::int32_t a = y.first + y.index[k * taps];
    const std::int32_t b = taps > 1 ? y.first + y.index[k * taps + 1] : a;
    const auto wa = static_cast<std::uint16_t>(y.weight[k * taps]);
    const auto wb = static_cast<std::uint16_t>(taps > 1 ? y.weight[k * taps + 1] : 0);
    BlendRows(src.Row(a) + x.first, src.Row(b) + x.first, wa, wb, width, row.data());
    const auto out = static_cast<std::int32_t>(y.out0 + static_cast<std::int64_t>(k));
    BlendColumns(row.data(), pairs, dst.Row(out) + x.out0);
  }
  return true;
}
#else
bool StretchTwoTaps(Canvas&, const Rect&, const Canvas&, const AxisCut&, const AxisCut&) {
  return false;
}
#endif

void StretchCut(Canvas& dst, const Rect& clip, const Canvas& src, const AxisCut& cx,
                const AxisCut& cy) {
  if (!cx.mirrored && !cy.mirrored && cx.s1 - cx.s0 == cx.d1 - cx.d0 &&
      cy.s1 - cy.s0 == cy.d1 - cy.d0) {
    return CopyRect(dst, clip, cx.d0, cy.d0, src, cx.s0, cy.s0, cx.s1 - cx.s0, cy.s1 - cy.s0);
  }
  const Rect c = clip.Intersect(dst.Bounds());
  if (c.Empty() || StretchTwoTaps(dst, c, src, cx, cy)) return;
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

void StretchRect(Canvas& dst, const Rect& clip, Span dx, Span dy, const Canvas& src, Span sx,
                 Span sy) {
  const auto cx = CutAxis(sx, dx, src.Width());
  const auto cy = CutAxis(sy, dy, src.Height());
  if (!cx || !cy) return;
  if (&dst == &src) {
    const Canvas copy = src;  // the source must not change under the filter
    return StretchCut(dst, clip, copy, *cx, *cy);
  }
  StretchCut(dst, clip, src, *cx, *cy);
}

}  // namespace vetrina
