// vetrina: a frame's drawing as a list of operations, and the software back-end that carries
// them out.
//
// DrawList records what the facility draws on its window: fills of one pixel word, copies and
// stretches from other canvases, glyph coverage in a colour, turned bars, each with the clip it
// was drawn under. ExecuteInto carries them out in order into a canvas, with the very painters
// (Fill, CopyRect, StretchRect, BlendCoverage, BlendBar) that drawing straight into the canvas
// uses, so the pixels are the same to the bit; then the list is empty again (its memory kept for
// the next frame). A back-end that composes elsewhere (the X server) reads Ops() instead.
//
// Lifetimes: a copy or stretch keeps a pointer to its source canvas, which must neither change nor
// go before the list is carried out (the facility carries out the window's list before any other
// target is drawn on or released). Glyph images belong to their font instance: Keep holds it (or
// anything else the coverage lives in) until the list is carried out or cleared.
//
// TextSink is where FontBook draws text: straight into a canvas, or recorded into a list with the
// bounds of the canvas it stands for. It chooses once per glyph, never per pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "gfx/canvas_ops.h"
#include "gfx/glyph_blend.h"
#include "system/canvas.h"

namespace vetrina {

struct FillOp {
  Rect area;  // cut to the canvas
  std::uint32_t word = 0;
};

// CopyRect(dst, clip, dx, dy, *source, x1, y1, w, h). A source's version, where not 0, is a
// number that no other content of any canvas has had: a back-end that keeps a copy of the source
// may use it for as long as the version stays.
struct CopyOp {
  const Canvas* source = nullptr;
  Rect clip;
  std::int64_t dx = 0, dy = 0;
  std::int32_t x1 = 0, y1 = 0;
  std::int64_t w = 0, h = 0;
  std::uint64_t version = 0;
};

// StretchRect(dst, clip, dx, dy, *source, sx, sy).
struct StretchOp {
  const Canvas* source = nullptr;
  Rect clip;
  Span dx, dy, sx, sy;
};

// BlendCoverage(dst, clip, x, y, image, colour).
struct GlyphOp {
  CoverageImage image;
  std::int32_t x = 0, y = 0;
  std::uint32_t colour = 0;
  Rect clip;
};

// BlendBar(dst, clip, bar, colour).
struct BarOp {
  TurnedBar bar;
  Rect clip;
  std::uint32_t colour = 0;
};

using DrawOp = std::variant<FillOp, CopyOp, StretchOp, GlyphOp, BarOp>;

class DrawList {
 public:
  void Add(const DrawOp& op) { ops_.push_back(op); }
  // Keeps owner alive until the list is carried out or cleared; the same owner twice in a row is
  // kept once.
  void Keep(std::shared_ptr<const void> owner);
  bool Empty() const { return ops_.empty(); }
  std::span<const DrawOp> Ops() const { return ops_; }
  void ExecuteInto(Canvas& canvas);
  void Clear();

 private:
  std::vector<DrawOp> ops_;
  std::vector<std::shared_ptr<const void>> kept_;
};

// One operation into canvas.
void Execute(const DrawOp& op, Canvas& canvas);

class TextSink {
 public:
  TextSink(Canvas& canvas) : canvas_(&canvas), bounds_(canvas.Bounds()) {}  // NOLINT: implicit
  TextSink(DrawList& list, const Rect& bounds) : list_(&list), bounds_(bounds) {}

  const Rect& Bounds() const { return bounds_; }
  DrawList* List() const { return list_; }
  void Glyph(const Rect& clip, std::int32_t x, std::int32_t y, const CoverageImage& image,
             std::uint32_t colour) {
    if (canvas_)
      BlendCoverage(*canvas_, clip, x, y, image, colour);
    else
      list_->Add(GlyphOp{image, x, y, colour, clip});
  }
  void Bar(const Rect& clip, const TurnedBar& bar, std::uint32_t colour) {
    if (canvas_)
      BlendBar(*canvas_, clip, bar, colour);
    else
      list_->Add(BarOp{bar, clip, colour});
  }
  void Box(const Rect& clip, const Rect& box, std::uint32_t colour) {
    if (canvas_)
      FillBox(*canvas_, clip, box, colour);
    else if (const Rect r = box.Intersect(clip); !r.Empty())
      list_->Add(FillOp{r, colour & 0xFFFFFFu});
  }

 private:
  Canvas* canvas_ = nullptr;
  DrawList* list_ = nullptr;
  Rect bounds_;
};

}  // namespace vetrina
