#include "effects/blurs.h"

#include <cstring>

namespace vetrina {

namespace {

// For even y <= H - 1 - shift and x = 0..W - 1 - shift (every `stride`-th x): P(x, y) <- P(x +
// shift, y + shift). Row y + shift is written only later in the same pass, and never overlaps
// row y, so each row is a plain copy from the picture as it stood at the start of the pass.
void ShiftEvenRows(PixelBuffer& pixels, std::int32_t shift, std::int32_t stride) {
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  if (pixels.Empty() || w <= shift || h <= shift) return;
  const auto width = static_cast<std::size_t>(w);
  const auto count = static_cast<std::size_t>(w - shift);
  const auto down = static_cast<std::size_t>(shift) * width + static_cast<std::size_t>(shift);
  for (std::int32_t y = 0; y + shift < h; y += 2) {
    std::uint32_t* dst = pixels.Words() + static_cast<std::size_t>(y) * width;
    const std::uint32_t* src = dst + down;
    if (stride == 1) {
      std::memcpy(dst, src, count * sizeof(std::uint32_t));
    } else {
      for (std::size_t x = 0; x < count; x += 2) dst[x] = src[x];
    }
  }
}

}  // namespace

void LatticeBlur(PixelBuffer& pixels) {
  for (int pass = 0; pass < 4; ++pass) ShiftEvenRows(pixels, 2, 2);
}

void RowBlur(PixelBuffer& pixels) {
  ShiftEvenRows(pixels, 2, 1);
  ShiftEvenRows(pixels, 10, 1);
}

}  // namespace vetrina
