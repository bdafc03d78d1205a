#include "gfx/canvas_ops.h"

#include <algorithm>
#include <cstring>

namespace vetrina {

void Fill(Canvas& canvas, const Rect& clip, std::uint32_t word) {
  const Rect r = clip.Intersect(canvas.Bounds());
  if (r.Empty()) return;
  const auto width = static_cast<std::size_t>(r.Width());
  for (std::int32_t y = r.top; y < r.bottom; ++y) std::fill_n(canvas.Row(y) + r.left, width, word);
}

namespace {

// What CopyRect moves: the source rectangle cut to the source canvas, then its destination cut to
// the clip and the canvas, the source moved along with it. Empty (x1 <= x0 or y1 <= y0) when
// nothing is copied.
struct CopyArea {
  std::int64_t x0, y0, x1, y1;  // source
  std::int64_t dx, dy;          // destination of (x0, y0)
};

CopyArea CutCopy(const Rect& dst_bounds, const Rect& clip, std::int64_t dx, std::int64_t dy,
                 const Canvas& src, std::int64_t sx, std::int64_t sy, std::int64_t width,
                 std::int64_t height) {
  if (width <= 0 || height <= 0) return {0, 0, 0, 0, 0, 0};
  // Cut the source rectangle to the source canvas, moving the destination along.
  std::int64_t x0 = std::max<std::int64_t>(sx, 0), y0 = std::max<std::int64_t>(sy, 0);
  std::int64_t x1 = std::min<std::int64_t>(sx + width, src.Width());
  std::int64_t y1 = std::min<std::int64_t>(sy + height, src.Height());
  dx += x0 - sx;
  dy += y0 - sy;
  // Cut the destination to the clip, moving the source along.
  const Rect c = clip.Intersect(dst_bounds);
  const std::int64_t cut_left = std::max<std::int64_t>(c.left - dx, 0);
  const std::int64_t cut_top = std::max<std::int64_t>(c.top - dy, 0);
  x0 += cut_left, dx += cut_left, y0 += cut_top, dy += cut_top;
  x1 = std::min<std::int64_t>(x1, x0 + (c.right - dx));
  y1 = std::min<std::int64_t>(y1, y0 + (c.bottom - dy));
  return {x0, y0, x1, y1, dx, dy};
}

}  // namespace

Rect CopiedRect(const Canvas& dst, const Rect& clip, std::int64_t dx, std::int64_t dy,
                const Canvas& src, std::int64_t sx, std::int64_t sy, std::int64_t width,
                std::int64_t height) {
  return CopiedRect(dst.Bounds(), clip, dx, dy, src, sx, sy, width, height);
}

Rect CopiedRect(const Rect& dst_bounds, const Rect& clip, std::int64_t dx, std::int64_t dy,
                const Canvas& src, std::int64_t sx, std::int64_t sy, std::int64_t width,
                std::int64_t height) {
  const CopyArea a = CutCopy(dst_bounds, clip, dx, dy, src, sx, sy, width, height);
  if (a.x1 <= a.x0 || a.y1 <= a.y0) return {};
  // Within the destination canvas, so each side fits 32 bits.
  return {static_cast<std::int32_t>(a.dx), static_cast<std::int32_t>(a.dy),
          static_cast<std::int32_t>(a.dx + (a.x1 - a.x0)),
          static_cast<std::int32_t>(a.dy + (a.y1 - a.y0))};
}

RectsAround PartsAround(const Rect& area, const Rect& hole) {
  RectsAround out;
  const Rect h = hole.Intersect(area);
  auto add = [&](const Rect& r) {
    if (!r.Empty()) out.rects[out.count++] = r;
  };
  if (h.Empty()) {
    add(area);
    return out;
  }
  add({area.left, area.top, area.right, h.top});
  add({area.left, h.top, h.left, h.bottom});
  add({h.right, h.top, area.right, h.bottom});
  add({area.left, h.bottom, area.right, area.bottom});
  return out;
}

void CopyRect(Canvas& dst, const Rect& clip, std::int64_t dx, std::int64_t dy, const Canvas& src,
              std::int64_t sx, std::int64_t sy, std::int64_t width, std::int64_t height) {
  const CopyArea a = CutCopy(dst.Bounds(), clip, dx, dy, src, sx, sy, width, height);
  const std::int64_t x0 = a.x0, y0 = a.y0, x1 = a.x1, y1 = a.y1;
  dx = a.dx, dy = a.dy;
  if (x1 <= x0 || y1 <= y0) return;

  const auto n = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
  const auto rows = static_cast<std::int32_t>(y1 - y0);
  const auto sx0 = static_cast<std::int32_t>(x0), sy0 = static_cast<std::int32_t>(y0);
  const auto dx0 = static_cast<std::int32_t>(dx), dy0 = static_cast<std::int32_t>(dy);
  // Rows move bottom-up when they move down within one canvas, so no row is read after it is
  // overwritten; memmove takes care of overlap within a row.
  const bool bottom_up = &dst == &src && dy0 > sy0;
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int32_t r = bottom_up ? rows - 1 - i : i;
    std::memmove(dst.Row(dy0 + r) + dx0, src.Row(sy0 + r) + sx0, n);
  }
}

}  // namespace vetrina
