// vetrina: the painters that draw on a Canvas.
//
// Every painter writes only inside its clip Rect (itself cut to the destination canvas) and
// never reads or writes outside a canvas, whatever the coordinates it is given. Coordinates
// here are plain canvas pixels; the facility turns drawing coordinates into these.
//
//   Fill        the clip filled with one pixel word.
//   CopyRect    w x h source pixels from (sx, sy) to (dx, dy). Parts of that rectangle outside
//               the source bring nothing: the destination stays as it was there. Source and
//               destination may be the same canvas, overlapping.
//   CopiedRect  the destination pixels that CopyRect with the same arguments writes (empty when
//               none).
//   PartsAround the parts of an area outside a hole, as at most four disjoint rectangles.
//   StretchRect an area-averaging (box filter) scale of a source span onto a destination span
//               on each axis: every destination pixel is the coverage-weighted mean of the source
//               area that maps onto it. A mirrored axis runs the source backwards. The source
//               span is first cut to the source canvas and the destination cut in proportion, so
//               parts of the source outside its canvas bring nothing and leave the destination
//               untouched. An empty span draws nothing.
//
// Output words keep byte 3 = 0 (Fill and CopyRect move words as they are).
//
// StretchRect uses the widest instruction set the processor offers (WidestStretchKernels);
// StretchRectUsing takes at most the one it is given. Every choice gives the same words.
//
// CanvasSizeAllowed says whether a canvas of w x h can be asked for: both sides positive and
// at most kMaxCanvasBytes of pixel words.
#pragma once

#include <cstdint>

#include "system/canvas.h"

namespace vetrina {

inline constexpr std::int64_t kMaxCanvasBytes = std::int64_t{256} << 20;

constexpr bool CanvasSizeAllowed(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && std::int64_t{width} <= kMaxCanvasBytes / 4 / height;
}

// A half-open pixel interval [begin, end) on one axis; reversed: drawn back to front.
struct Span {
  std::int64_t begin = 0, end = 0;
  bool reversed = false;
  std::int64_t Length() const { return end > begin ? end - begin : 0; }
  friend bool operator==(const Span&, const Span&) = default;
};

// The span of two inclusive corners a and b: e = b - a + 1; e > 0 spans [a, a + e);
// e < 0 spans [a + e, a) reversed; e = 0 is empty.
constexpr Span SpanFromCorners(std::int64_t a, std::int64_t b) {
  const std::int64_t e = b - a + 1;
  if (e >= 0) return {a, a + e, false};
  return {a + e, a, true};
}

void Fill(Canvas& canvas, const Rect& clip, std::uint32_t word);

void CopyRect(Canvas& dst, const Rect& clip, std::int64_t dx, std::int64_t dy, const Canvas& src,
              std::int64_t sx, std::int64_t sy, std::int64_t width, std::int64_t height);

Rect CopiedRect(const Canvas& dst, const Rect& clip, std::int64_t dx, std::int64_t dy,
                const Canvas& src, std::int64_t sx, std::int64_t sy, std::int64_t width,
                std::int64_t height);
// The same for a destination of those bounds (one the X server holds).
Rect CopiedRect(const Rect& dst_bounds, const Rect& clip, std::int64_t dx, std::int64_t dy,
                const Canvas& src, std::int64_t sx, std::int64_t sy, std::int64_t width,
                std::int64_t height);

struct RectsAround {
  Rect rects[4];
  std::size_t count = 0;
};
RectsAround PartsAround(const Rect& area, const Rect& hole);

// Source span sx/sy on src onto destination span dx/dy on dst; an axis is mirrored when exactly
// one of its two spans is reversed. src may be dst.
void StretchRect(Canvas& dst, const Rect& clip, Span dx, Span dy, const Canvas& src, Span sx,
                 Span sy);

enum class StretchKernels { kScalar, kSse2, kAvx2, kAvx512 };

StretchKernels WidestStretchKernels();

void StretchRectUsing(StretchKernels most, Canvas& dst, const Rect& clip, Span dx, Span dy,
                      const Canvas& src, Span sx, Span sy);

}  // namespace vetrina
