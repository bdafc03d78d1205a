// vetrina: what the glyph blending's general path and its per-instruction-set kernels share.
// Internal to gfx/: only glyph_blend*.cpp include it.
//
// Every kernel gives the words of Blend, the scalar rule, for every pixel of a box (a clip cut
// to a coverage image placed at (x, y)):
//   BlendRowSse2     one row, four pixels at a time, the rest by Blend (glyph_blend_sse2.cpp);
//   BlendBoxAvx2     a box, eight pixels at a time (glyph_blend_avx2.cpp);
//   BlendBoxAvx512   a box, sixteen pixels at a time under lane masks (glyph_blend_avx512.cpp).
// The AVX2 and AVX-512 kernels carry their instruction set as a function attribute (the files are
// built with the same flags as the rest, so no shared inline code is ever compiled for a wider set
// than the processor has); callers check the processor first (HasBlendKernel).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gfx/glyph_blend.h"
#include "system/canvas.h"

namespace vetrina::glyph_blend {

// The solid colour src over dst through coverage a, as X's RENDER composes it (OVER through an
// A8 mask, pixman's rounding): in each of the four bytes Mul(s, a) + Mul(d, 255 - a), where
// Mul(x, y) is x y / 255 rounded to nearest, computed as t = x y + 128, ((t >> 8) + t) >> 8, which
// equals (t x 257) >> 16 (the vector kernels' mulhi by 0x0101). The sum never exceeds 255. Byte 3
// of a colour is 0, so byte 3 of a canvas pixel stays 0. Coverage 0 keeps dst, 255 gives src.
constexpr std::uint32_t Mul(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 0x80;
  return ((t >> 8) + t) >> 8;
}

inline std::uint32_t Mix(std::uint32_t dst, std::uint32_t src, std::int32_t a) {
  const auto m = static_cast<std::uint32_t>(a);
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8)
    out |= (Mul((src >> shift) & 0xFF, m) + Mul((dst >> shift) & 0xFF, 255 - m)) << shift;
  return out;
}

inline void Blend(std::uint32_t& dst, std::uint32_t src, std::int32_t a) {
  if (a == 255)
    dst = src;
  else if (a != 0)
    dst = Mix(dst, src, a);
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
inline void BlendRows(Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
                      const CoverageImage& image, std::uint32_t colour, Row row) {
  BoxRows r(canvas, box, x, y, image);
  const std::uint16_t* span = image.spans ? image.spans + 2 * (box.top - y) : nullptr;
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
void BlendRowSse2(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                  std::uint32_t colour);
#endif

#if defined(__SSE2__)
__attribute__((target("avx2"))) void BlendBoxAvx2(Canvas& canvas, const Rect& box, std::int32_t x,
                                                  std::int32_t y, const CoverageImage& image,
                                                  std::uint32_t colour);

__attribute__((target("avx512f,avx512bw,avx512vl"))) void BlendBoxAvx512(
    Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y, const CoverageImage& image,
    std::uint32_t colour);
#endif

}  // namespace vetrina::glyph_blend
