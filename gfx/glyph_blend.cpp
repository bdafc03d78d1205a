// Coverage blending, turned bars and box fills for text: the general path and the choice among the
// kernels of glyph_blend_sse2.cpp, glyph_blend_avx2.cpp and glyph_blend_avx512.cpp.
#include "gfx/glyph_blend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/glyph_blend_kernels.h"

namespace vetrina {
namespace {

using namespace glyph_blend;

// Blends text coverage, turned bars and plain boxes into a canvas. Each painter cuts its shape to
// the clip, stops if nothing is left, and masks the colour to its low three bytes before any pixel
// is written. Glyph images go through BlendBox to a kernel that both the build and the processor
// support, while bars first compute their own coverage and then take the scalar row.
double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void BlendRowScalar(std::uint32_t* dst, const std::uint8_t* cov, std::int32_t n,
                    std::uint32_t colour) {
  for (std::int32_t i = 0; i < n; ++i) Blend(dst[i], colour, cov[i]);
}

bool HasAvx2() {
#if defined(__SSE2__)
  // The processor is asked once, at the first call, and the answer is kept. A build without SSE2
  // has no vector kernels, so there the answer is false.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool HasAvx512() {
#if defined(__SSE2__)
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
#else
  return false;
#endif
}

// The box through one kernel, which the processor has.
void BlendBox(BlendKernel kernel, Canvas& canvas, const Rect& box, std::int32_t x, std::int32_t y,
              const CoverageImage& image, std::uint32_t colour) {
  // Without SSE2 the vector cases are not compiled, and the default takes their place.
  switch (kernel) {
#if defined(__SSE2__)
    case BlendKernel::kAvx512:
      return BlendBoxAvx512(canvas, box, x, y, image, colour);
    case BlendKernel::kAvx2:
      return BlendBoxAvx2(canvas, box, x, y, image, colour);
    case BlendKernel::kSse2:
      return BlendRows(canvas, box, x, y, image, colour, BlendRowSse2);
#endif
    default:
      return BlendRows(canvas, box, x, y, image, colour, BlendRowScalar);
  }
}

}  // namespace

bool HasBlendKernel(BlendKernel kernel) {
  switch (kernel) {
    case BlendKernel::kAvx512:
      return HasAvx512();
    case BlendKernel::kAvx2:
      return HasAvx2();
    case BlendKernel::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case BlendKernel::kScalar:
      return true;
  }
  return false;
}

void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour, BlendKernel kernel) {
  const Rect box = Rect{x, y, x + image.width, y + image.height}.Intersect(clip);
  if (box.Empty() || !HasBlendKernel(kernel)) return;
  // The image's uncut corner goes along with the cut box, so coverage is read from the right
  // column: with x = -3 and a box starting at 0, the first column used is 3.
  BlendBox(kernel, canvas, box, x, y, image, colour & 0xFFFFFFu);
}

void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour) {
  const Rect box = Rect{x, y, x + image.width, y + image.height}.Intersect(clip);
  if (box.Empty()) return;
  BlendKernel widest = BlendKernel::kScalar;
  // The kernels are listed from narrow to wide, so the last one available wins, and scalar remains
  // if none is.
  for (const BlendKernel k : {BlendKernel::kSse2, BlendKernel::kAvx2, BlendKernel::kAvx512})
    if (HasBlendKernel(k)) widest = k;
  BlendBox(widest, canvas, box, x, y, image, colour & 0xFFFFFFu);
}

Rect BarCoverage(const Rect& clip, const TurnedBar& b, std::vector<std::uint8_t>& coverage) {
  // The bounds start inside out, so the first of the four corners sets all of them.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double s : {b.s0, b.s1})
    for (double t : {b.t0, b.t1}) {
      const double px = b.originX + s * b.alongX + t * b.acrossX;
      const double py = b.originY + s * b.alongY + t * b.acrossY;
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel beyond
  // the bar. The limits of 1e9 fit in 32 bits and hold back a far-reaching bar before the
  // conversion.
  const Rect box = Rect{static_cast<std::int32_t>(std::max(std::floor(minX) - 1, -1e9)),
                        static_cast<std::int32_t>(std::max(std::floor(minY) - 1, -1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxX) + 1, 1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxY) + 1, 1e9))}
                       .Intersect(clip);
  coverage.clear();
  if (box.Empty()) return box;
  coverage.reserve(static_cast<std::size_t>(box.Width()) * box.Height());
  for (std::int32_t py = box.top; py < box.bottom; ++py)
    for (std::int32_t px = box.left; px < box.right; ++px) {
      // Pixel centre in the bar's own axes; coverage approximated per axis.
      const double dx = px + 0.5 - b.originX, dy = py + 0.5 - b.originY;
      // Along and across are perpendicular unit vectors, so these dot products give the centre's
      // position on each axis in pixels.
      const double s = dx * b.alongX + dy * b.alongY, t = dx * b.acrossX + dy * b.acrossY;
      // Coverage falls from 1 to 0 over one pixel around an end: with s0 = 0 and a distant s1, s =
      // 0.5 gives 1, s = 0 gives 0.5 and s = -0.5 gives 0.
      const double cs = Clamp01(std::min(s - b.s0, b.s1 - s) + 0.5);
      const double ct = Clamp01(std::min(t - b.t0, b.t1 - t) + 0.5);
      // Half coverage on both axes gives 0.25 x 255 = 63.75, stored as 64. Both factors are at
      // most 1, so the byte cannot overflow.
      coverage.push_back(static_cast<std::uint8_t>(std::lround(cs * ct * 255)));
    }
  return box;
}

void BlendBar(Canvas& canvas, const Rect& clip, const TurnedBar& b, std::uint32_t colour) {
  std::vector<std::uint8_t> coverage;
  const Rect box = BarCoverage(clip, b, coverage);
  if (box.Empty()) return;
  // The coverage was computed for the cut box, so the box's own corner is the image's origin. The
  // vector must live until the rows are blended, since the image merely points into it.
  BlendRows(canvas, box, box.left, box.top,
            CoverageImage{coverage.data(), box.Width(), box.Height()}, colour & 0xFFFFFFu,
            BlendRowScalar);
}

// The pixels are replaced, not blended. TextSink::Box records the same cut and mask, so both
// routes write the same words.
void FillBox(Canvas& canvas, const Rect& clip, const Rect& box, std::uint32_t colour) {
  const Rect r = box.Intersect(clip);
  if (r.Empty()) return;
  for (std::int32_t y = r.top; y < r.bottom; ++y)
    std::fill(canvas.Row(y) + r.left, canvas.Row(y) + r.right, colour & 0xFFFFFFu);
}

}  // namespace vetrina
