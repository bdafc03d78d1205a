// Glyph blending's AVX2 kernel: eight pixels at a time, narrow boxes in fixed steps a row.
#include <cstring>

#include "gfx/glyph_blend_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace vetrina::glyph_blend {
namespace {

// Mul(x, y) of glyph_blend_kernels.h on 16-bit lanes: mulhi(x y + 128, 0x0101).
__attribute__((target("avx2"))) inline __m256i MulLanes(__m256i x, __m256i y) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80)),
                            _mm256_set1_epi16(0x0101));
}

// Eight pixels d mixed towards solid (a colour in every pixel) by eights, the eight coverage bytes
// in each 64-bit lane: Mix's Mul(s, a) + Mul(d, 255 - a), bytes 0 and 2 of each pixel in its even
// 16-bit lanes, 1 and 3 in its odd ones (masks and shifts, no unpacking), each pixel's coverage
// spread over both halves of its word by one shuffle. The sums are below 256, so each stays in
// its lane's low byte.
__attribute__((target("avx2"))) __m256i MixEight(__m256i d, __m256i eights, __m256i solid) {
  constexpr char z = -128;  // a shuffle index that gives 0
  const __m256i spread = _mm256_setr_epi8(0, z, 0, z, 1, z, 1, z, 2, z, 2, z, 3, z, 3, z,  //
                                          4, z, 4, z, 5, z, 5, z, 6, z, 6, z, 7, z, 7, z);
  const __m256i a16 = _mm256_shuffle_epi8(eights, spread);
  const __m256i na16 = _mm256_xor_si256(a16, _mm256_set1_epi16(0xFF));
  const __m256i low = _mm256_set1_epi16(0xFF);
  const __m256i e = _mm256_add_epi16(MulLanes(_mm256_and_si256(solid, low), a16),
                                     MulLanes(_mm256_and_si256(d, low), na16));
  const __m256i o = _mm256_add_epi16(MulLanes(_mm256_srli_epi16(solid, 8), a16),
                                     MulLanes(_mm256_srli_epi16(d, 8), na16));
  return _mm256_or_si256(e, _mm256_slli_epi16(o, 8));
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

}  // namespace

// Boxes of at most 32 columns (the glyphs of text but the largest) as above, wider ones row by
// row.
__attribute__((target("avx2"))) void BlendBoxAvx2(Canvas& canvas, const Rect& box, std::int32_t x,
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

}  // namespace vetrina::glyph_blend
#endif
