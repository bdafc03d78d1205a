// The server-side back-end of the drawing model.
#include "gfx/server_draw.h"

#include <algorithm>
#include <cstring>

namespace vetrina {
namespace {

// The coverage's bytes in 64 bits, eight at a time: what tells a glyph from another that a
// freed one's memory went to.
std::uint64_t HashOf(const CoverageImage& image) {
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
  std::uint64_t h = size * 0x9E3779B97F4A7C15u;
  auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, image.data + i, 8);
    mix(word);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, image.data + i, size - i);
  mix(tail);
  return h;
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
  if (uploaded_ >= kMostGlyphs) {
    if (!run_.empty()) SendRun();  // its glyphs go with the set
    target_.ForgetGlyphs();
    glyphs_.clear();
    serials_.clear();
    uploaded_ = 0;
  }
  ++uploaded_;
  const std::uint32_t id = next_id_++;
  target_.AddGlyph(id, image.data, image.width, image.height);
  return id;
}

// An image with a serial is known by it; one without by its address, size and bytes.
std::uint32_t ServerDraw::GlyphId(const CoverageImage& image) {
  if (image.serial != 0) {
    if (const auto it = serials_.find(image.serial); it != serials_.end()) return it->second;
    const std::uint32_t id = UploadGlyph(image);
    serials_[image.serial] = id;  // after UploadGlyph, which may have emptied the map
    return id;
  }
  Held& held = glyphs_[image.data];
  const std::uint64_t hash = HashOf(image);
  if (held.id != 0 && held.width == image.width && held.height == image.height && held.hash == hash)
    return held.id;
  const Held fresh{UploadGlyph(image), image.width, image.height, hash};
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
  bool stretched = false;
  for (const DrawOp& any : list.Ops()) {
    if (!run_.empty() && !std::holds_alternative<GlyphOp>(any)) SendRun();
    if (const auto* fill = std::get_if<FillOp>(&any)) {
      target_.Fill(fill->area, fill->word);
    } else if (const auto* copy = std::get_if<CopyOp>(&any)) {
      // CopiedRect gives what CopyRect writes; its source lies at the same offset.
      const Rect to = CopiedRect(bounds, copy->clip, copy->dx, copy->dy, *copy->source, copy->x1,
                                 copy->y1, copy->w, copy->h);
      if (to.Empty()) continue;
      if (const ServerImage* image = uploaded(copy->source, copy->version))
        target_.Copy(*image, to, to, static_cast<std::int32_t>(copy->x1 + (to.left - copy->dx)),
                     static_cast<std::int32_t>(copy->y1 + (to.top - copy->dy)));
    } else if (const auto* stretch = std::get_if<StretchOp>(&any)) {
      const Rect area = Rect{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::min(stretch->dx.begin, stretch->dx.end), -1, bounds.right)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::min(stretch->dy.begin, stretch->dy.end), -1, bounds.bottom)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::max(stretch->dx.begin, stretch->dx.end), -1, bounds.right)),
                             static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::max(stretch->dy.begin, stretch->dy.end), -1, bounds.bottom))}
                            .Intersect(stretch->clip)
                            .Intersect(bounds);
      if (area.Empty()) continue;
      // Words start with byte 3 set, which no stretched word has: what the stretch left alone
      // (a source span beyond its canvas) is told from what it wrote, and not sent.
      // In memory shared with the server where it can be had, which the server reads in place.
      stretched = true;
      Canvas own;
      Canvas* staged = target_.Staging(area.Width(), area.Height());
      if (staged) {
        Fill(*staged, staged->Bounds(), kUnwritten);
      } else {
        own = Canvas(area.Width(), area.Height(), kUnwritten);
      }
      Canvas& part = staged ? *staged : own;
      StretchRect(part, part.Bounds(), Shifted(stretch->dx, area.left),
                  Shifted(stretch->dy, area.top), *stretch->source, stretch->sx, stretch->sy);
      const Rect written = WrittenRect(part);
      if (written.Empty()) continue;
      if (staged) {
        target_.PutStaged(written, area.left + written.left, area.top + written.top);
      } else if (const auto image = target_.Upload(part)) {
        const Rect to{area.left + written.left, area.top + written.top, area.left + written.right,
                      area.top + written.bottom};
        target_.Copy(*image, to, to, written.left, written.top);
      }
    } else if (const auto* glyph = std::get_if<GlyphOp>(&any)) {
      // Glyphs of one colour under one clip go in one request.
      if (!run_.empty() && (glyph->colour != run_colour_ || glyph->clip != run_clip_)) SendRun();
      if (glyph->image.width <= 0 || glyph->image.height <= 0) continue;
      const std::uint32_t id = GlyphId(glyph->image);  // may send the run first
      run_colour_ = glyph->colour;
      run_clip_ = glyph->clip;
      run_.push_back({id, glyph->x, glyph->y});
      continue;
    } else if (const auto* barOp = std::get_if<BarOp>(&any)) {
      const Rect box = BarCoverage(barOp->clip.Intersect(bounds), barOp->bar, bar);
      if (box.Empty()) continue;
      const std::uint32_t id = UploadGlyph(CoverageImage{bar.data(), box.Width(), box.Height()});
      target_.Glyph(id, box.left, box.top, barOp->colour, box);
    }
  }
  if (!run_.empty()) SendRun();
  // The shared memory goes back once stretches have stopped coming (the background rolls).
  unstretched_ = stretched ? 0 : unstretched_ + 1;
  if (unstretched_ == kKeepStaging) target_.ReleaseStaging();
}

}  // namespace vetrina
