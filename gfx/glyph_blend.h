// vetrina: painting text pixels on a canvas.
//
// BlendCoverage lays an 8-bit coverage image over the canvas in one colour (a pixel word):
// per channel dst = round(src x a / 255) + round(dst x (255 - a) / 255), the X server's OVER of a
// solid colour through an A8 mask to the bit (see Mix in glyph_blend_kernels.h), byte 3 stays 0;
// only pixels inside clip change. Rows are blended 16 pixels at a time where the
// processor has AVX-512 (BW and VL), else 8 (AVX2), else 4 (SSE2), with the same result; the
// overload with a BlendKernel uses that one (nothing when the processor lacks it), for tests.
// BlendBar paints a turned, anti-aliased rectangle (underline, strike-out): the points
// origin + s x along + t x across with s in [s0, s1] and t in [t0, t1]; along and across are unit
// vectors at right angles; BarCoverage gives the coverage it lays, as the box (within clip) and
// its rows of bytes in `coverage`. FillBox fills a rectangle with one pixel word, cut to clip.
#pragma once

#include <cstdint>
#include <vector>

#include "system/canvas.h"

namespace vetrina {

struct CoverageImage {
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0, height = 0;  // rows of width bytes, top to bottom
  // Optional: per row, first and end column of its non-zero coverage (2 x height); the rest of
  // the row is skipped.
  const std::uint16_t* spans = nullptr;
  // Optional: a number no other image had (GlyphImage::serial); 0 where there is none.
  std::uint64_t serial = 0;
  // Optional: the name a keeper gave the image (GlyphImage::kept); 0 where there is none.
  std::uint32_t kept = 0;
};

struct TurnedBar {
  double originX = 0, originY = 0;
  double alongX = 1, alongY = 0, acrossX = 0, acrossY = 1;
  double s0 = 0, s1 = 0, t0 = 0, t1 = 0;
};

enum class BlendKernel { kAvx512, kAvx2, kSse2, kScalar };
bool HasBlendKernel(BlendKernel kernel);

// clip must lie within the canvas.
void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour);
void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour, BlendKernel kernel);
void BlendBar(Canvas& canvas, const Rect& clip, const TurnedBar& bar, std::uint32_t colour);
Rect BarCoverage(const Rect& clip, const TurnedBar& bar, std::vector<std::uint8_t>& coverage);
void FillBox(Canvas& canvas, const Rect& clip, const Rect& box, std::uint32_t colour);

}  // namespace vetrina
