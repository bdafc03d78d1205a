// The server-side back-end of the drawing model.
#include "gfx/server_draw.h"

#include <algorithm>
#include <cstring>

namespace vetrina {
namespace {

bool SameBytes(const std::vector<std::uint8_t>& held, const CoverageImage& image) {
  return held.size() == static_cast<std::size_t>(image.width) * image.height &&
         std::memcmp(held.data(), image.data, held.size()) == 0;
}

Span Shifted(Span s, std::int64_t by) { return {s.begin - by, s.end - by, s.reversed}; }

constexpr std::uint32_t kUnwritten = 0xFF000000u;

// The rectangle of words with byte 3 clear (a stretch writes a rectangle).
Rect WrittenRect(const Canvas& part) {
  Rect r{part.Width(), part.Height(), 0, 0};
  for (std::int32_t y = 0; y < part.Height(); ++y)
    for (std::int32_t x = 0; x < part.Width(); ++x)
      if (part.At(x, y) != kUnwritten)
        r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
             std::max(r.bottom, y + 1)};
  return r;
}

}  // namespace

void ServerDraw::SendRun() {
  target_.Glyphs(run_, run_colour_, run_clip_);
  run_.clear();
}

std::uint32_t ServerDraw::UploadGlyph(const CoverageImage& image) {
  if (glyphs_.size() >= kMostGlyphs) {
    if (!run_.empty()) SendRun();  // its glyphs go with the set
    target_.ForgetGlyphs();
    glyphs_.clear();
  }
  const std::uint32_t id = next_id_++;
  target_.AddGlyph(id, image.data, image.width, image.height);
  return id;
}

std::uint32_t ServerDraw::GlyphId(const CoverageImage& image) {
  Held& held = glyphs_[image.data];
  if (held.id != 0 && held.width == image.width && held.height == image.height &&
      SameBytes(held.bytes, image))
    return held.id;
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
  const Held fresh{UploadGlyph(image), image.width, image.height,
                   std::vector<std::uint8_t>(image.data, image.data + size)};
  return (glyphs_[image.data] = fresh).id;  // UploadGlyph may have emptied the map
}

const ServerImage* ServerDraw::KeptImage(const Canvas& canvas, std::uint64_t version) {
  auto it = std::ranges::find(kept_, &canvas, &Kept::canvas);
  if (it == kept_.end()) {
    if (kept_.size() < kMostKept)
      it = kept_.emplace(kept_.end());
    else
      it = std::ranges::min_element(kept_, {}, &Kept::used);
  }
  if (!it->image || it->canvas != &canvas || it->version != version) {
    it->image.reset();  // the old one leaves the server first
    *it = Kept{&canvas, version, 0, target_.Upload(canvas)};
  }
  it->used = ++uses_;
  return it->image.get();
}

void ServerDraw::Execute(const DrawList& list) {
  const Rect bounds{0, 0, target_.Width(), target_.Height()};
  std::unordered_map<const Canvas*, std::unique_ptr<ServerImage>> sources;
  auto uploaded = [&](const Canvas* canvas, std::uint64_t version) -> const ServerImage* {
    if (version != 0) return KeptImage(*canvas, version);
    std::unique_ptr<ServerImage>& image = sources[canvas];
    if (!image) image = target_.Upload(*canvas);
    return image.get();
  };
  std::vector<std::uint8_t> bar;
  for (const DrawOp& any : list.Ops()) {
    if (!run_.empty() && !std::holds_alternative<GlyphOp>(any)) SendRun();
    if (const auto* op = std::get_if<FillOp>(&any)) {
      target_.Fill(op->area, op->word);
    } else if (const auto* op = std::get_if<CopyOp>(&any)) {
      // CopiedRect gives what CopyRect writes; its source lies at the same offset.
      const Rect to =
          CopiedRect(bounds, op->clip, op->dx, op->dy, *op->source, op->x1, op->y1, op->w, op->h);
      if (to.Empty()) continue;
      if (const ServerImage* image = uploaded(op->source, op->version))
        target_.Copy(*image, to, to, static_cast<std::int32_t>(op->x1 + (to.left - op->dx)),
                     static_cast<std::int32_t>(op->y1 + (to.top - op->dy)));
    } else if (const auto* op = std::get_if<StretchOp>(&any)) {
      const Rect area = Rect{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::min(op->dx.begin, op->dx.end), -1, bounds.right)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::min(op->dy.begin, op->dy.end), -1, bounds.bottom)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::max(op->dx.begin, op->dx.end), -1, bounds.right)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::max(op->dy.begin, op->dy.end), -1, bounds.bottom))}
                            .Intersect(op->clip)
                            .Intersect(bounds);
      if (area.Empty()) continue;
      // Words start with byte 3 set, which no stretched word has: what the stretch left alone
      // (a source span beyond its canvas) is told from what it wrote, and not sent.
      Canvas part(area.Width(), area.Height(), kUnwritten);
      StretchRect(part, part.Bounds(), Shifted(op->dx, area.left), Shifted(op->dy, area.top),
                  *op->source, op->sx, op->sy);
      const Rect written = WrittenRect(part);
      if (written.Empty()) continue;
      if (const auto image = target_.Upload(part)) {
        const Rect to{area.left + written.left, area.top + written.top, area.left + written.right,
                      area.top + written.bottom};
        target_.Copy(*image, to, to, written.left, written.top);
      }
    } else if (const auto* op = std::get_if<GlyphOp>(&any)) {
      // Glyphs of one colour under one clip go in one request.
      if (!run_.empty() && (op->colour != run_colour_ || op->clip != run_clip_)) SendRun();
      if (op->image.width <= 0 || op->image.height <= 0) continue;
      const std::uint32_t id = GlyphId(op->image);  // may send the run first
      run_colour_ = op->colour;
      run_clip_ = op->clip;
      run_.push_back({id, op->x, op->y});
      continue;
    } else if (const auto* op = std::get_if<BarOp>(&any)) {
      const Rect box = BarCoverage(op->clip.Intersect(bounds), op->bar, bar);
      if (box.Empty()) continue;
      const std::uint32_t id = UploadGlyph(CoverageImage{bar.data(), box.Width(), box.Height()});
      target_.Glyph(id, box.left, box.top, op->colour, box);
    }
  }
  if (!run_.empty()) SendRun();
}

}  // namespace vetrina
