// The stretch's AVX2 kernels of the two-tap path.
#include <algorithm>

#include "gfx/stretch_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vetrina::stretch {

// Prepares and runs the AVX2 side of a two-tap stretch. BlocksOf turns the pairs of an axis into
// blocks of permute indices and lane weights, and ResampleRowAvx2 uses them on a source row to
// write 16-bit lanes in Slot order. BlendRowsAvx2 then mixes two such rows into packed output
// pixels. An empty result from BlocksOf means the axis does not fit, and resampling with it would
// write nothing.
PairBlocks BlocksOf(const PairAxis& x, std::size_t k0, std::size_t n) {
  PairBlocks blocks{std::vector<std::int32_t>(n), std::vector<PairBlock>(n)};
  for (std::size_t b = 0; b < n; ++b) {
    const std::size_t k = k0 + 8 * b;
    const auto [lo, hi] = std::minmax_element(&x.first[k], &x.first[k] + 8);
    // A permute index can name only the eight pixels of one load: sources 10 to 17 fit with base
    // 10, while 10 to 18 would need index 8.
    if (*hi - *lo > 7) return {};
    blocks.base[b] = *lo;
    PairBlock& block = blocks.block[b];
    for (std::size_t j = 0; j < 8; ++j) {
      block.index[j] = x.first[k + j] - *lo;
      // Weights go where unpacking will leave the pixel: pixel 2 has slot 4, so its weights fill
      // lanes 0 to 3 of the second register.
      const std::size_t slot = Slot(j);
      for (std::size_t c = 0; c < 4; ++c) {
        block.w0[slot / 4][4 * (slot % 4) + c] = c < 3 ? x.w0[k + j] : 0;
        block.w1[slot / 4][4 * (slot % 4) + c] = c < 3 ? x.w1[k + j] : 0;
      }
    }
  }
  return blocks;
}

namespace {

__attribute__((target("avx2"))) inline __m256i Load(const void* p) {
  // Needs a 32-byte aligned address, which alignas(32) on PairBlock gives index and each 16-lane
  // weight row.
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

// Four output pixels of two resampled rows, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Blend4(const std::uint16_t* a,
                                                      const std::uint16_t* b, __m256i wa,
                                                      __m256i wb) {
  const __m256i sum =
      _mm256_add_epi16(_mm256_mulhi_epu16(LoadU(a), wa), _mm256_mulhi_epu16(LoadU(b), wb));
  // Leaves at most 255 in a lane, so the later pack never saturates.
  return _mm256_srli_epi16(sum, 8);
}

}  // namespace

__attribute__((target("avx2"))) void ResampleRowAvx2(const std::uint32_t* row,
                                                     const std::uint32_t* ahead,
                                                     const PairBlocks& blocks, std::size_t k0,
                                                     std::uint16_t* out) {
  // Unpacked below a channel, this fills the low byte: channel 200 becomes 200 * 256 + 130 =
  // 51330.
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
    // Together the two loads touch base to base + 8, so all nine pixels must be readable whichever
    // ones the index selects.
    const __m256i q = _mm256_permutevar8x32_epi32(LoadU(from + 1), index);
    StoreU(at,
           Weigh16(_mm256_unpacklo_epi8(low, p), _mm256_unpacklo_epi8(low, q), b.w0[0], b.w1[0]));
    StoreU(at + 16,
           Weigh16(_mm256_unpackhi_epi8(low, p), _mm256_unpackhi_epi8(low, q), b.w0[1], b.w1[1]));
  }
}

__attribute__((target("avx2"))) std::size_t BlendRowsAvx2(const std::uint16_t* a,
                                                          const std::uint16_t* b, std::uint16_t wa,
                                                          std::uint16_t wb, std::size_t count,
                                                          std::uint32_t* out) {
  // The cast changes only the type; the unsigned multiply still sees 0xFFFF as 65535.
  const __m256i va = _mm256_set1_epi16(static_cast<std::int16_t>(wa));
  const __m256i vb = _mm256_set1_epi16(static_cast<std::int16_t>(wb));
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const std::size_t i = 4 * k;
    StoreU(out + k, _mm256_packus_epi16(Blend4(a + i, b + i, va, vb),
                                        Blend4(a + i + 16, b + i + 16, va, vb)));
  }
  // A count of 20 returns 16, leaving four pixels to the caller.
  return k;
}

}  // namespace vetrina::stretch
#endif
