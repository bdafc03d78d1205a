// Coverage blending, turned bars and box fills for text.
#include "gfx/glyph_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vetrina {
namespace {

// d + (s - d) x a / 255 (the quotient truncated towards zero) in each of the four bytes; byte 3
// of a colour is 0, so byte 3 of a canvas pixel stays 0. For 0 <= x <= 65535,
// x / 255 = (x x 0x8081) >> 23, which the SSE2 path uses on 16-bit lanes.
std::uint32_t Mix(std::uint32_t dst, std::uint32_t src, std::int32_t a) {
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    const auto d = static_cast<std::int32_t>((dst >> shift) & 0xFF);
    const auto s = static_cast<std::int32_t>((src >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(d + (s - d) * a / 255) << shift;
  }
  return out;
}

void Blend(std::uint32_t& dst, std::uint32_t src, std::int32_t a) {
  if (a == 255)
    dst = src;
  else if (a != 0)
    dst = Mix(dst, src, a);
}

#if defined(__SSE2__)
// Two pixels (8 bytes widened to 16-bit lanes) mixed towards src16 by coverage a16.
__m128i MixLanes(__m128i d16, __m128i src16, __m128i a16) {
  const __m128i diff = _mm_sub_epi16(src16, d16);
  const __m128i magnitude = _mm_max_epi16(diff, _mm_sub_epi16(_mm_setzero_si128(), diff));
  const __m128i product = _mm_mullo_epi16(magnitude, a16);
  const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(product, _mm_set1_epi16(-32639)), 7);
  const __m128i negative = _mm_cmplt_epi16(diff, _mm_setzero_si128());
  return _mm_add_epi16(d16, _mm_sub_epi16(_mm_xor_si128(q, negative), negative));
}

// Four pixels at once; returns how many pixels it did (a multiple of 4).
std::int32_t BlendRowVector(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                            std::uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i solid = _mm_set1_epi32(static_cast<std::int32_t>(colour));
  const __m128i src16 = _mm_unpacklo_epi8(solid, zero);
  std::int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint32_t four;
    std::memcpy(&four, cov + i, 4);
    if (four == 0) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + i);
    if (four == 0xFFFFFFFFu) {
      _mm_storeu_si128(at, solid);
      continue;
    }
    const __m128i d = _mm_loadu_si128(at);
    const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<std::int32_t>(four)), zero);
    const __m128i pairs = _mm_unpacklo_epi16(a, a);  // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i lo =
        MixLanes(_mm_unpacklo_epi8(d, zero), src16, _mm_unpacklo_epi32(pairs, pairs));
    const __m128i hi =
        MixLanes(_mm_unpackhi_epi8(d, zero), src16, _mm_unpackhi_epi32(pairs, pairs));
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
  }
  return i;
}

// Eight pixels d mixed towards solid (a colour in every pixel) by eights, the eight coverage bytes
// in each 64-bit lane. Works on bytes as MixSixteen does: |s - d| for all eight pixels at once, the
// quotient |s - d| x a / 255 in 16-bit lanes as mulhi(|s - d|, a x 257 + 1), exact for a < 255;
// the 16-bit factor is the pair of bytes (a + 1, a). A pixel of coverage 255 (factor 65280) has
// 256 added to its |s - d| lanes, which makes the quotient at least 255 and below 32768 (packed
// to 255). The sign needs no mask: d + q (saturated), d - q (saturated) and s lie in that order
// or the reverse, so their median, max(d - q, min(d + q, s)), is d moved by q towards s, and s
// itself where q >= |s - d|.
__attribute__((target("avx2"))) __m256i MixEight(__m256i d, __m256i eights, __m256i solid) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                          4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  const __m256i a = _mm256_shuffle_epi8(eights, spread);  // each pixel's coverage in its 4 bytes
  const __m256i a1 = _mm256_sub_epi8(a, _mm256_set1_epi8(-1));
  const __m256i full = _mm256_subs_epu8(a, _mm256_set1_epi8(-2));  // 1 where a is 255, else 0
  const __m256i gap = _mm256_sub_epi8(_mm256_max_epu8(d, solid), _mm256_min_epu8(d, solid));
  const __m256i lo =
      _mm256_mulhi_epu16(_mm256_unpacklo_epi8(gap, full), _mm256_unpacklo_epi8(a1, a));
  const __m256i hi =
      _mm256_mulhi_epu16(_mm256_unpackhi_epi8(gap, full), _mm256_unpackhi_epi8(a1, a));
  const __m256i q = _mm256_packus_epi16(lo, hi);
  return _mm256_max_epu8(_mm256_subs_epu8(d, q), _mm256_min_epu8(_mm256_adds_epu8(d, q), solid));
}

std::uint64_t LoadEight(const std::uint8_t* cov) {
  std::uint64_t eight;
  std::memcpy(&eight, cov, 8);
  return eight;
}

// The n < 8 bytes at cov, read four, two and one at a time, so nothing past them is read.
std::uint64_t LoadFew(const std::uint8_t* cov, std::int32_t n) {
  std::uint64_t few = 0;
  std::int32_t k = 0;
  if (n & 4) {
    std::uint32_t four;
    std::memcpy(&four, cov, 4);
    few = four;
    k = 4;
  }
  if (n & 2) {
    std::uint16_t two;
    std::memcpy(&two, cov + k, 2);
    few |= std::uint64_t{two} << (8 * k);
    k += 2;
  }
  if (n & 1) few |= std::uint64_t{cov[k]} << (8 * k);
  return few;
}

// Eight pixels by the coverage bytes of eight; pixels without ink are not read or written.
__attribute__((target("avx2"))) inline void BlendEight(std::uint32_t* dst, std::uint64_t eight,
                                                       __m256i solid) {
  if (eight == 0) return;
  auto* at = reinterpret_cast<__m256i*>(dst);
  const __m256i eights = _mm256_set1_epi64x(static_cast<long long>(eight));
  _mm256_storeu_si256(at, MixEight(_mm256_loadu_si256(at), eights, solid));
}

// The first pixels of eight, those of lanes (lanes of 32 bits, set ones first), by the coverage
// bytes of few (0 beyond them).
__attribute__((target("avx2"))) inline void BlendFew(std::uint32_t* dst, std::uint64_t few,
                                                     __m256i lanes, __m256i solid) {
  if (few == 0) return;
  auto* at = reinterpret_cast<int*>(dst);
  const __m256i eights = _mm256_set1_epi64x(static_cast<long long>(few));
  _mm256_maskstore_epi32(at, lanes, MixEight(_mm256_maskload_epi32(at, lanes), eights, solid));
}

__attribute__((target("avx2"))) __m256i FirstLanes(std::int32_t n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// A whole row, eight pixels at a time where AVX2 is there; the last few through a lane mask.
__attribute__((target("avx2"))) void BlendRowWide(std::uint32_t* dst, const std::uint8_t* cov,
                                                  std::int32_t n, std::uint32_t colour) {
  const __m256i solid = _mm256_set1_epi32(static_cast<std::int32_t>(colour));
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) BlendEight(dst + i, LoadEight(cov + i), solid);
  if (i == n) return;
  // The row's last eight bytes, those already done shifted out; a row shorter than eight bytes
  // piece by piece.
  const std::uint64_t few =
      n >= 8 ? LoadEight(cov + n - 8) >> (8 * (8 - (n - i))) : LoadFew(cov, n);
  BlendFew(dst + i, few, FirstLanes(n - i), solid);
}

// Sixteen pixels d mixed towards solid (a colour in every pixel) by the sixteen coverage bytes of
// a, a pixel of coverage 255 made solid itself. Works on bytes: |s - d| and the sign of s - d
// for all sixteen pixels at once; only the quotient |s - d| x a / 255 is taken in 16-bit lanes,
// as mulhi(|s - d|, a x 257 + 1), which is exact for a < 255. In each 128-bit lane k the low
// half works on pixels 4k and 4k + 1, the high half on 4k + 2 and 4k + 3; the shuffles copy
// their coverage bytes into both bytes of the 16-bit channel lanes (a x 257).
__attribute__((target("avx512f,avx512bw,avx512vl"))) __m512i MixSixteen(__m512i d, __m128i a,
                                                                        __mmask16 full,
                                                                        __m512i solid) {
  alignas(64) static constexpr std::uint8_t kSpread[2][64] = {
      {0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  1,  4,  4,  4,  4, 4, 4,
       4, 4, 5, 5, 5,  5,  5,  5,  5,  5,  8,  8,  8,  8,  8,  8,  8,  8,  9,  9, 9, 9,
       9, 9, 9, 9, 12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13},
      {2,  2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  6,  6,  6,  6,  6,  6,
       6,  6,  7,  7,  7,  7,  7,  7,  7,  7,  10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11,
       11, 11, 11, 11, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15}};
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi16(1);
  const __m512i every = _mm512_maskz_broadcast_i32x4(0xFFFF, a);
  const __m512i gap = _mm512_sub_epi8(_mm512_max_epu8(d, solid), _mm512_min_epu8(d, solid));
  const __mmask64 down = _mm512_cmpgt_epu8_mask(d, solid);
  __m512i q[2];
  for (int half = 0; half < 2; ++half) {
    const __m512i gap16 =
        half == 0 ? _mm512_unpacklo_epi8(gap, zero) : _mm512_unpackhi_epi8(gap, zero);
    const __m512i a257 = _mm512_shuffle_epi8(every, _mm512_load_si512(kSpread[half]));
    q[half] = _mm512_mulhi_epu16(gap16, _mm512_add_epi16(a257, one));
  }
  const __m512i step = _mm512_packus_epi16(q[0], q[1]);
  const __m512i mixed = _mm512_mask_sub_epi8(_mm512_add_epi8(d, step), down, d, step);
  return _mm512_mask_mov_epi32(mixed, full, solid);
}

// Sixteen pixels of a row under lanes, blank ones neither read nor written.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void BlendSixteen(
    std::uint32_t* dst, const std::uint8_t* cov, __mmask16 lanes, __m512i solid) {
  const __m128i a = _mm_maskz_loadu_epi8(lanes, cov);
  const __mmask16 ink = _mm_test_epi8_mask(a, a);
  if (ink == 0) return;
  const __mmask16 full = _mm_cmpeq_epi8_mask(a, _mm_set1_epi8(-1));
  const __m512i d = _mm512_maskz_loadu_epi32(ink, dst);
  _mm512_mask_storeu_epi32(dst, ink, MixSixteen(d, a, full, solid));
}

// A whole row, sixteen pixels at a time; lane masks cut the row's end.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlendRowMasked(std::uint32_t* dst,
                                                                         const std::uint8_t* cov,
                                                                         std::int32_t n,
                                                                         std::uint32_t colour) {
  const __m512i solid = _mm512_set1_epi32(static_cast<std::int32_t>(colour));
  for (std::int32_t i = 0; i < n; i += 16) {
    const auto lanes = static_cast<__mmask16>(n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1);
    BlendSixteen(dst + i, cov + i, lanes, solid);
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
}
#else
bool HasAvx2() { return false; }
bool HasAvx512() { return false; }
std::int32_t BlendRowVector(std::uint32_t*, const std::uint8_t*, std::int32_t, std::uint32_t) {
  return 0;
}
#endif

void BlendRow(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n, std::uint32_t colour) {
  for (std::int32_t i = BlendRowVector(dst, cov, n, colour); i < n; ++i)
    Blend(dst[i], colour, cov[i]);
}

void BlendRowScalar(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                    std::uint32_t colour) {
  for (std::int32_t i = 0; i < n; ++i) Blend(dst[i], colour, cov[i]);
}

// A glyph's rows lie a canvas row apart, each in cache lines of its own: while one row is
// blended, the one kRowsAhead rows below is asked for. The address is formed as a number, as it
// may lie beyond the canvas (a prefetch never faults).
constexpr std::ptrdiff_t kRowsAhead = 6;

// A walk down the rows of box, image placed at (x, y): the canvas row and the coverage row at
// the box's left edge. The canvas's row step is read once: stores to the canvas could otherwise
// be taken to change it. Prefetch asks for the row kRowsAhead below, from inside the blending
// loop (a loop of prefetches alone is dropped by the compiler as one without effect).
struct BoxRows {
  BoxRows(Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
          const CoverageImage& image)
      : stride(canvas.Width()),
        width(image.width),
        ahead(static_cast<std::uintptr_t>(kRowsAhead * stride) * sizeof(std::uint32_t)),
        rows(box.bottom - box.top),
        dst(canvas.Row(box.top) + box.left),
        cov(image.data + (box.top - y) * width + (box.left - x)) {}

  void Next() { dst += stride, cov += width; }
  void Prefetch(std::ptrdiff_t column = 0) const {
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(dst + column) + ahead));
  }

  std::ptrdiff_t stride, width;
  std::uintptr_t ahead;
  std::int32_t rows;
  std::uint32_t* dst;
  const std::uint8_t* cov;
};

// Each row of box: its part that can change, [left, right) cut to the row's span of ink when the
// image has spans, goes to row().
template <class Row>
void BlendRows(Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
               const CoverageImage& image, std::uint32_t colour, Row row) {
  BoxRows r(canvas, box, x, y, image);
  const std::int32_t* span = image.spans ? image.spans + 2 * (box.top - y) : nullptr;
  for (; r.rows > 0; --r.rows, r.Next()) {
    std::int32_t left = 0, right = box.right - box.left;
    if (span) {
      left = std::max(left, x + span[0] - box.left);
      right = std::min(right, x + span[1] - box.left);
      span += 2;
    }
    r.Prefetch(left);
    if (left < right) row(r.dst + left, r.cov + left, right - left, colour);
  }
}

#if defined(__SSE2__)
// A box of 8 x kWhole + rest columns (rest < 8) takes kWhole steps of eight pixels a row and one
// of rest pixels under lanes fixed for the box: no span or row-end work. The rest's coverage
// comes from the row's last eight bytes when the box has eight columns or more; otherwise as
// eight bytes (those past the box masked off) where they lie within the image, and piece by
// piece near its end.
template <int kWhole>
__attribute__((target("avx2"))) void BlendNarrowBox(Canvas& canvas, const Rect& box, std::int32_t x,
                                                    std::int32_t y, const CoverageImage& image,
                                                    __m256i solid) {
  const std::int32_t columns = box.right - box.left, rest = columns - 8 * kWhole;
  const __m256i lanes = FirstLanes(rest);
  const auto cut = static_cast<std::uint32_t>(8 * (8 - rest));  // bits past the rest's bytes
  const std::uint64_t keep = rest > 0 ? ~std::uint64_t{0} >> cut : 0;
  const std::uint8_t* end = image.data + static_cast<std::ptrdiff_t>(image.width) * image.height;
  for (BoxRows r(canvas, box, x, y, image); r.rows > 0; --r.rows, r.Next()) {
    r.Prefetch();
    for (int k = 0; k < kWhole; ++k) BlendEight(r.dst + 8 * k, LoadEight(r.cov + 8 * k), solid);
    if (rest == 0) continue;
    std::uint64_t few;
    if constexpr (kWhole > 0)
      few = LoadEight(r.cov + columns - 8) >> cut;
    else
      few = end - r.cov >= 8 ? LoadEight(r.cov) & keep : LoadFew(r.cov, rest);
    BlendFew(r.dst + 8 * kWhole, few, lanes, solid);
  }
}

// Boxes of at most 32 columns (the glyphs of text but the largest) as above, wider ones row by
// row.
__attribute__((target("avx2"))) void BlendRowsWide(Canvas& canvas, const Rect& box, std::int32_t x,
                                                   std::int32_t y, const CoverageImage& image,
                                                   std::uint32_t colour) {
  const __m256i solid = _mm256_set1_epi32(static_cast<std::int32_t>(colour));
  switch ((box.right - box.left) / 8) {
    case 0:
      return BlendNarrowBox<0>(canvas, box, x, y, image, solid);
    case 1:
      return BlendNarrowBox<1>(canvas, box, x, y, image, solid);
    case 2:
      return BlendNarrowBox<2>(canvas, box, x, y, image, solid);
    case 3:
      return BlendNarrowBox<3>(canvas, box, x, y, image, solid);
    case 4:
      if (box.right - box.left == 32) return BlendNarrowBox<4>(canvas, box, x, y, image, solid);
      [[fallthrough]];
    default:
      return BlendRows(canvas, box, x, y, image, colour, BlendRowWide);
  }
}

// A box of at most 32 columns (the glyphs of text but the largest) takes one or two steps a row
// under lane masks fixed for the box: no span or row-end work, and lanes without ink are neither
// read nor written anyway.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlendRowsMasked(
    Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y, const CoverageImage& image,
    std::uint32_t colour) {
  const std::int32_t columns = box.right - box.left;
  if (columns > 32) return BlendRows(canvas, box, x, y, image, colour, BlendRowMasked);
  const __m512i solid = _mm512_set1_epi32(static_cast<std::int32_t>(colour));
  BoxRows r(canvas, box, x, y, image);
  if (columns <= 16) {
    const auto lanes = static_cast<__mmask16>((1u << columns) - 1);
    for (; r.rows > 0; --r.rows, r.Next()) {
      r.Prefetch();
      BlendSixteen(r.dst, r.cov, lanes, solid);
    }
    return;
  }
  const auto second = static_cast<__mmask16>((1u << (columns - 16)) - 1);
  for (; r.rows > 0; --r.rows, r.Next()) {
    r.Prefetch();
    BlendSixteen(r.dst, r.cov, 0xFFFF, solid);
    BlendSixteen(r.dst + 16, r.cov + 16, second, solid);
  }
}
#else
void BlendRowsWide(Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour) {
  BlendRows(canvas, box, x, y, image, colour, BlendRow);
}
void BlendRowsMasked(Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
                     const CoverageImage& image, std::uint32_t colour) {
  BlendRows(canvas, box, x, y, image, colour, BlendRow);
}
#endif

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

bool HasBlendKernel(BlendKernel kernel) {
  switch (kernel) {
    case BlendKernel::kAvx512:
      return HasAvx512();
    case BlendKernel::kAvx2:
      return HasAvx2();
    case BlendKernel::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case BlendKernel::kScalar:
      return true;
  }
  return false;
}

void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour, BlendKernel kernel) {
  const Rect box = Rect{x, y, x + image.width, y + image.height}.Intersect(clip);
  if (box.Empty() || !HasBlendKernel(kernel)) return;
  colour &= 0xFFFFFFu;
  switch (kernel) {
    case BlendKernel::kAvx512:
      return BlendRowsMasked(canvas, box, x, y, image, colour);
    case BlendKernel::kAvx2:
      return BlendRowsWide(canvas, box, x, y, image, colour);
    case BlendKernel::kSse2:
      return BlendRows(canvas, box, x, y, image, colour, BlendRow);
    case BlendKernel::kScalar:
      return BlendRows(canvas, box, x, y, image, colour, BlendRowScalar);
  }
}

void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour) {
  const Rect box = Rect{x, y, x + image.width, y + image.height}.Intersect(clip);
  if (box.Empty()) return;
  colour &= 0xFFFFFFu;
  if (HasAvx512())
    BlendRowsMasked(canvas, box, x, y, image, colour);
  else if (HasAvx2())
    BlendRowsWide(canvas, box, x, y, image, colour);
  else
    BlendRows(canvas, box, x, y, image, colour, BlendRow);
}

void BlendBar(Canvas& canvas, const Rect& clip, const TurnedBar& b, std::uint32_t colour) {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double s : {b.s0, b.s1})
    for (double t : {b.t0, b.t1}) {
      const double px = b.originX + s * b.alongX + t * b.acrossX;
      const double py = b.originY + s * b.alongY + t * b.acrossY;
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  const Rect box = Rect{static_cast<std::int32_t>(std::max(std::floor(minX) - 1, -1e9)),
                        static_cast<std::int32_t>(std::max(std::floor(minY) - 1, -1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxX) + 1, 1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxY) + 1, 1e9))}
                       .Intersect(clip);
  colour &= 0xFFFFFFu;
  for (std::int32_t py = box.top; py < box.bottom; ++py) {
    std::uint32_t* dst = canvas.Row(py);
    for (std::int32_t px = box.left; px < box.right; ++px) {
      // Pixel centre in the bar's own axes; coverage approximated per axis.
      const double dx = px + 0.5 - b.originX, dy = py + 0.5 - b.originY;
      const double s = dx * b.alongX + dy * b.alongY, t = dx * b.acrossX + dy * b.acrossY;
      const double cs = Clamp01(std::min(s - b.s0, b.s1 - s) + 0.5);
      const double ct = Clamp01(std::min(t - b.t0, b.t1 - t) + 0.5);
      Blend(dst[px], colour, static_cast<std::int32_t>(std::lround(cs * ct * 255)));
    }
  }
}

void FillBox(Canvas& canvas, const Rect& clip, const Rect& box, std::uint32_t colour) {
  const Rect r = box.Intersect(clip);
  if (r.Empty()) return;
  for (std::int32_t y = r.top; y < r.bottom; ++y)
    std::fill(canvas.Row(y) + r.left, canvas.Row(y) + r.right, colour & 0xFFFFFFu);
}

}  // namespace vetrina
