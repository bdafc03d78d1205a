// The stretch's axes: cutting a span pair and building the taps of its output pixels.
#include <algorithm>
#include <cmath>

#include "gfx/stretch_kernels.h"

namespace vetrina::stretch {
namespace {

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

}  // namespace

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

}  // namespace vetrina::stretch
