// Coverage blending, turned bars and box fills for text.
#include "platform/glyph_blend.h"

#include <algorithm>
#include <cmath>

namespace vetrina {
namespace {

// Needs a from 0 to 255, which keeps each result between its two input bytes. The top byte comes
// out zero.
std::uint32_t Mix(std::uint32_t dst, std::uint32_t src, std::int32_t a) {
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 24; shift += 8) {
    const auto d = static_cast<std::int32_t>((dst >> shift) & 0xFF);
    const auto s = static_cast<std::int32_t>((src >> shift) & 0xFF);
    // The difference is signed, so bytes can fall as well as rise, and the division drops the
    // fraction: d 200, s 100 and a 128 give 200 - 12800 / 255 = 150.
    out |= static_cast<std::uint32_t>(d + (s - d) * a / 255) << shift;
  }
  return out;
}

void Blend(std::uint32_t& dst, std::uint32_t src, std::int32_t a) {
  if (a == 255)
    dst = src;
  else if (a != 0)
    dst = Mix(dst, src, a);
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

void BlendCoverage(Canvas& canvas, const Rect& clip, std::int32_t x, std::int32_t y,
                   const CoverageImage& image, std::uint32_t colour) {
  const Rect box = Rect{x, y, x + image.width, y + image.height}.Intersect(clip);
  if (box.Empty()) return;
  // Full coverage stores this word unmixed, so its top byte is cleared here to match what Mix
  // gives.
  colour &= 0xFFFFFFu;
  for (std::int32_t py = box.top; py < box.bottom; ++py) {
    // Rows are image.width bytes apart. Taking x off lets canvas columns index the row: with x 10,
    // px 12 reads its byte 2.
    const std::uint8_t* src = image.data + static_cast<std::size_t>(py - y) * image.width - x;
    std::uint32_t* dst = canvas.Row(py);
    for (std::int32_t px = box.left; px < box.right; ++px) Blend(dst[px], colour, src[px]);
  }
}

void BlendBar(Canvas& canvas, const Rect& clip, const TurnedBar& b, std::uint32_t colour) {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (double s : {b.s0, b.s1})
    for (double t : {b.t0, b.t1}) {
      const double px = b.originX + s * b.alongX + t * b.acrossX;
      const double py = b.originY + s * b.alongY + t * b.acrossY;
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  // The extra pixel on each side takes in the soft edge. The 1e9 limits come before the casts
  // because a double beyond int32's range has no defined conversion.
  const Rect box = Rect{static_cast<std::int32_t>(std::max(std::floor(minX) - 1, -1e9)),
                        static_cast<std::int32_t>(std::max(std::floor(minY) - 1, -1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxX) + 1, 1e9)),
                        static_cast<std::int32_t>(std::min(std::ceil(maxY) + 1, 1e9))}
                       .Intersect(clip);
  colour &= 0xFFFFFFu;
  for (std::int32_t py = box.top; py < box.bottom; ++py) {
    std::uint32_t* dst = canvas.Row(py);
    for (std::int32_t px = box.left; px < box.right; ++px) {
      // Pixel centre in the bar's own axes; coverage approximated per axis.
      const double dx = px + 0.5 - b.originX, dy = py + 0.5 - b.originY;
      // These dot products undo the corner formula above only if the along and across vectors have
      // unit length and stand at right angles.
      const double s = dx * b.alongX + dy * b.alongY, t = dx * b.acrossX + dy * b.acrossY;
      // Distance to the nearer end plus a half gives a ramp one pixel wide: with s0 2 and s1 10, s
      // 1.5 gives 0 and 2.25 gives 0.75.
      const double cs = Clamp01(std::min(s - b.s0, b.s1 - s) + 0.5);
      const double ct = Clamp01(std::min(t - b.t0, b.t1 - t) + 0.5);
      Blend(dst[px], colour, static_cast<std::int32_t>(std::lround(cs * ct * 255)));
    }
  }
}

void FillBox(Canvas& canvas, const Rect& clip, const Rect& box, std::uint32_t colour) {
  const Rect r = box.Intersect(clip);
  // std::fill needs an end that is not before its start, so an empty intersection leaves here.
  if (r.Empty()) return;
  for (std::int32_t y = r.top; y < r.bottom; ++y)
    std::fill(canvas.Row(y) + r.left, canvas.Row(y) + r.right, colour & 0xFFFFFFu);
}

}  // namespace vetrina
