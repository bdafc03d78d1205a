// Glyph blending's AVX-512 kernel: sixteen pixels at a time under lane masks.
#include "gfx/glyph_blend_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vetrina::glyph_blend {
namespace {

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

}  // namespace

// A box of at most 32 columns (the glyphs of text but the largest) takes one or two steps a row
// under lane masks fixed for the box: no span or row-end work, and lanes without ink are neither
// read nor written anyway.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlendBoxAvx512(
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

}  // namespace vetrina::glyph_blend
#endif
