// The stretch's SSE2 kernels of the two-tap path.
#include "gfx/stretch_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace vetrina::stretch {

// Resamples rows of 32-bit pixels by weighting two neighbours, first along the row and then
// between two rows. Each pair's weights are spread over 16-bit lanes once, then reused by the row
// pass, whose 16-bit output the blend pass turns back into pixels. Both passes return the first
// index not done, leaving the tail to the caller.
std::vector<PairLanes> LanesOf(const PairAxis& x) {
  std::vector<PairLanes> lanes(x.Count());
  for (std::size_t k = 0; k < x.Count(); ++k) {
    const std::uint16_t a = x.w0[k], b = x.w1[k];
    lanes[k] = {{a, a, a, 0, b, b, b, 0}};
  }
  return lanes;
}

std::size_t ResampleRowSse2(const std::uint32_t* row, const PairAxis& x,
                            const std::vector<PairLanes>& lanes, std::size_t k0, std::size_t k1,
                            std::uint16_t* out) {
  const __m128i low = _mm_set1_epi8(static_cast<char>(kPairRound));
  const auto weigh = [&](std::size_t k) {
    // Reads two adjacent pixels, so first[k] + 1 must be readable even where its weight is 0.
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x.first[k]));
    // A byte p becomes p * 256 + kPairRound before weighting; the zero weight clears each pixel's
    // fourth byte.
    return _mm_mulhi_epu16(_mm_unpacklo_epi8(low, pair),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(&lanes[k])));
  };
  std::size_t k = k0;
  for (; k + 2 <= k1; k += 2) {
    const __m128i a = weigh(k), b = weigh(k + 1);
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    // Two pixels go out together, so Slot(k + 1) must directly follow Slot(k).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * Slot(k)), sum);
  }
  return k;
}

std::size_t BlendRowsSse2(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa,
                          std::uint16_t wb, std::size_t count, std::uint32_t* out) {
  const __m128i va = _mm_set1_epi16(static_cast<std::int16_t>(wa));
  const __m128i vb = _mm_set1_epi16(static_cast<std::int16_t>(wb));
  const auto blend = [&](std::size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // The sum must fit 16 bits: 0xFF00 in both rows at weights 0x8000 gives 0x7F80 twice, then
    // 255.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(x, va), _mm_mulhi_epu16(y, vb)), 8);
  };
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const std::size_t i = 4 * k;  // pixels 0-1, 4-5, 2-3, 6-7 at i, i + 8, i + 16, i + 24
    // Pairing i with i + 16 restores pixel order 0 to 3.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_packus_epi16(blend(i), blend(i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4),
                     _mm_packus_epi16(blend(i + 8), blend(i + 24)));
  }
  return k;
}

}  // namespace vetrina::stretch
#endif
