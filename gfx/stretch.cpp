// The stretch: its general path (any number of taps), the two-tap path with its scalar kernels,
// and the choice among the kernels of stretch_sse2.cpp, stretch_avx2.cpp and stretch_avx512.cpp.
#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "gfx/canvas_ops.h"
#include "gfx/stretch_kernels.h"

namespace vetrina {
namespace {

using namespace stretch;

// General path.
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

// Two-tap path, its scalar kernels and the choice of kernels (see stretch_kernels.h).

// Eight pixels of a resampled row on one cache line.
struct alignas(64) LaneLine {
  std::uint16_t lane[32];
};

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