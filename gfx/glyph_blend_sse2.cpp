// Glyph blending's SSE2 kernel: a row four pixels at a time.
#include <cstring>

#include "gfx/glyph_blend_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vetrina::glyph_blend {
namespace {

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

}  // namespace

void BlendRowSse2(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                  std::uint32_t colour) {
  for (std::int32_t i = BlendRowVector(dst, cov, n, colour); i < n; ++i)
    Blend(dst[i], colour, cov[i]);
}

}  // namespace vetrina::glyph_blend
#endif
