// The software back-end of the drawing model: a recorded frame carried out into a canvas.
#include "gfx/draw_ops.h"

#include <utility>

namespace vetrina {
namespace {

// Carries out recorded operations by visiting the variant with one overload per operation type,
// which hands the recorded fields to the matching painter. A list is replayed in the order it was
// recorded, so later operations paint over earlier ones, and it is cleared after the last one,
// because operations may point into memory that kept_ holds.
struct Executor {
  Canvas& canvas;
  void operator()(const FillOp& op) const { Fill(canvas, op.area, op.word); }
  void operator()(const CopyOp& op) const {
    CopyRect(canvas, op.clip, op.dx, op.dy, *op.source, op.x1, op.y1, op.w, op.h);
  }
  void operator()(const StretchOp& op) const {
    StretchRect(canvas, op.clip, op.dx, op.dy, *op.source, op.sx, op.sy);
  }
  void operator()(const GlyphOp& op) const {
    BlendCoverage(canvas, op.clip, op.x, op.y, op.image, op.colour);
  }
  void operator()(const BarOp& op) const { BlendBar(canvas, op.clip, op.bar, op.colour); }
};

}  // namespace

void Execute(const DrawOp& op, Canvas& canvas) { std::visit(Executor{canvas}, op); }

void DrawList::Keep(std::shared_ptr<const void> owner) {
  // Just the last owner is compared, so A, A, B, A is kept as A, B, A.
  if (kept_.empty() || kept_.back() != owner) kept_.push_back(std::move(owner));
}

void DrawList::ExecuteInto(Canvas& canvas) {
  for (const DrawOp& op : ops_) Execute(op, canvas);
  Clear();
}

void DrawList::Clear() {
  ops_.clear();
  kept_.clear();
}

}  // namespace vetrina
