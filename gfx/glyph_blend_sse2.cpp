// Glyph blending's SSE2 kernel: a row four pixels at a time.
#include <cstring>

#include "gfx/glyph_blend_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vetrina::glyph_blend {
namespace {

// Mul(x, y) of glyph_blend_kernels.h on 16-bit lanes: mulhi(x y + 128, 0x0101).
__m128i MulLanes(__m128i x, __m128i y) {
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(0x80)),
                         _mm_set1_epi16(0x0101));
}

// Four pixels d mixed towards the colour by a16 (each pixel's coverage in both 16-bit halves of its
// word): Mix's Mul(s, a) + Mul(d, 255 - a), bytes 0 and 2 in the even lanes, 1 and 3 in the odd
// ones (sums below 256, so each stays in its lane's low byte).
__m128i MixFour(__m128i d, __m128i even, __m128i odd, __m128i a16) {
  const __m128i na16 = _mm_xor_si128(a16, _mm_set1_epi16(0xFF));
  const __m128i low = _mm_set1_epi16(0xFF);
  const __m128i e = _mm_add_epi16(MulLanes(even, a16), MulLanes(_mm_and_si128(d, low), na16));
  const __m128i o = _mm_add_epi16(MulLanes(odd, a16), MulLanes(_mm_srli_epi16(d, 8), na16));
  return _mm_or_si128(e, _mm_slli_epi16(o, 8));
}

// Four pixels at once; returns how many pixels it did (a multiple of 4).
std::int32_t BlendRowVector(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                            std::uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i solid = _mm_set1_epi32(static_cast<std::int32_t>(colour));
  const __m128i even = _mm_and_si128(solid, _mm_set1_epi16(0xFF));
  const __m128i odd = _mm_srli_epi16(solid, 8);
  std::int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint32_t four;
    std::memcpy(&four, cov + i, 4);
    if (four == 0) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + i);
    const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<std::int32_t>(four)), zero);
    _mm_storeu_si128(at, MixFour(_mm_loadu_si128(at), even, odd, _mm_unpacklo_epi16(a, a)));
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
