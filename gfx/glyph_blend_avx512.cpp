// Glyph blending's AVX-512 kernel: sixteen pixels at a time under lane masks.
#include "gfx/glyph_blend_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vetrina::glyph_blend {
namespace {

// Mul(x, y) of glyph_blend_kernels.h on 16-bit lanes: mulhi(x y + 128, 0x0101).
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i MulLanes(__m512i x, __m512i y) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, y), _mm512_set1_epi16(0x80)),
                            _mm512_set1_epi16(0x0101));
}

// Sixteen pixels d mixed towards solid (a colour in every pixel) by the sixteen coverage bytes of
// a: Mix's Mul(s, a) + Mul(d, 255 - a), bytes 0 and 2 of each pixel in its even 16-bit lanes, 1
// and 3 in its odd ones, each pixel's coverage widened into both halves of its word. The sums are
// below 256, so each stays in its lane's low byte.
__attribute__((target("avx512f,avx512bw,avx512vl"))) __m512i MixSixteen(__m512i d, __m128i a,
                                                                        __m512i solid) {
  // The maskz forms: GCC's plain ones start from an undefined register that it warns about.
  const __m512i a32 = _mm512_maskz_cvtepu8_epi32(0xFFFF, a);
  const __m512i a16 = _mm512_or_si512(a32, _mm512_maskz_slli_epi32(0xFFFF, a32, 16));
  const __m512i na16 = _mm512_xor_si512(a16, _mm512_set1_epi16(0xFF));
  const __m512i low = _mm512_set1_epi16(0xFF);
  const __m512i e = _mm512_add_epi16(MulLanes(_mm512_and_si512(solid, low), a16),
                                     MulLanes(_mm512_and_si512(d, low), na16));
  const __m512i o = _mm512_add_epi16(MulLanes(_mm512_srli_epi16(solid, 8), a16),
                                     MulLanes(_mm512_srli_epi16(d, 8), na16));
  return _mm512_or_si512(e, _mm512_slli_epi16(o, 8));
}

// Sixteen pixels of a row under lanes, blank ones neither read nor written.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void BlendSixteen(
    std::uint32_t* dst, const std::uint8_t* cov, __mmask16 lanes, __m512i solid) {
  const __m128i a = _mm_maskz_loadu_epi8(lanes, cov);
  const __mmask16 ink = _mm_test_epi8_mask(a, a);
  if (ink == 0) return;
  const __m512i d = _mm512_maskz_loadu_epi32(ink, dst);
  _mm512_mask_storeu_epi32(dst, ink, MixSixteen(d, a, solid));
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
