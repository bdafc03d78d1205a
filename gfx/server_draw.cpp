// The server-side back-end of the drawing model.
#include "gfx/server_draw.h"

#include <algorithm>
#include <cstring>

#include "gfx/byte_hash.h"

namespace vetrina {
namespace {

// The coverage's bytes in 64 bits: what tells a glyph from another that a freed one's memory
// went to.
std::uint64_t HashOf(const CoverageImage& image) {
  return MixBytes(kGoldenGamma, {image.data, static_cast<std::size_t>(image.width) * image.height});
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

Rect Moved(const Rect& r, std::int32_t dy) { return {r.left, r.top + dy, r.right, r.bottom + dy}; }

// Whether the parts together cover area.
bool Covered(std::span<const Rect> parts, const Rect& area) {
  if (area.Empty()) return true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].Intersect(area).Empty()) continue;
    const RectsAround rest = PartsAround(area, parts[i]);
    for (std::size_t k = 0; k < rest.count; ++k)
      if (!Covered(parts.subspan(i + 1), rest.rects[k])) return false;
    return true;
  }
  return false;
}

}  // namespace

void ServerDraw::DrawnAreas::Clear() {
  for (const std::size_t i : used_) bands_[i].count = 0;
  used_.clear();
  pending_ = Rect{};
}

// Consecutive rectangles in the same bands that meet (a line's glyphs) are joined first.
void ServerDraw::DrawnAreas::Add(const Rect& r) {
  if (r.Empty() || r.top < 0) return;
  const Rect& p = pending_;
  if (!p.Empty() && r.top / kBandRows == p.top / kBandRows &&
      (r.bottom - 1) / kBandRows == (p.bottom - 1) / kBandRows && r.left <= p.right + kBandRows &&
      p.left <= r.right + kBandRows) {
    pending_ = p.Union(r);
    return;
  }
  Put(pending_);
  pending_ = r;
}

void ServerDraw::DrawnAreas::Put(const Rect& r) {
  if (r.Empty()) return;
  const auto last = static_cast<std::size_t>((r.bottom - 1) / kBandRows);
  if (bands_.size() <= last) bands_.resize(last + 1);
  for (auto i = static_cast<std::size_t>(r.top / kBandRows); i <= last; ++i) {
    if (bands_[i].count == 0) used_.push_back(i);
    AddSpan(bands_[i], r.left, r.right);
  }
}

// The spans stay in order and apart; the new one takes in those it meets, in place.
void ServerDraw::DrawnAreas::AddSpan(Band& band, std::int32_t left, std::int32_t right) {
  std::int32_t* e = band.edges.data();
  std::size_t n = band.count;
  std::size_t first = 0;  // the first span that does not end before left
  while (first < n && e[2 * first + 1] < left) ++first;
  std::size_t end = first;  // past the last that begins by right
  for (; end < n && e[2 * end] <= right; ++end) {
    left = std::min(left, e[2 * end]);
    right = std::max(right, e[2 * end + 1]);
  }
  if (end == first) {  // none met: one goes in
    std::copy_backward(e + 2 * first, e + 2 * n, e + 2 * n + 2);
    ++n;
  } else if (end > first + 1) {  // several met: they become one
    std::copy(e + 2 * end, e + 2 * n, e + 2 * first + 2);
    n -= end - first - 1;
  }
  e[2 * first] = left;
  e[2 * first + 1] = right;
  if (n > kSpans) {  // the two closest join
    std::size_t closest = 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (e[2 * i + 2] - e[2 * i + 1] < e[2 * closest + 2] - e[2 * closest + 1]) closest = i;
    e[2 * closest + 1] = e[2 * closest + 3];
    std::copy(e + 2 * closest + 4, e + 2 * n, e + 2 * closest + 2);
    --n;
  }
  band.count = n;
}

std::vector<Rect> ServerDraw::DrawnAreas::Rects(std::int32_t rows) {
  Put(pending_);
  pending_ = Rect{};
  std::vector<Rect> rects;
  for (const std::size_t i : used_) {
    const auto top = static_cast<std::int32_t>(i) * kBandRows;
    const std::int32_t bottom = std::min(rows, top + kBandRows);
    for (std::size_t k = 0; k < bands_[i].count; ++k)
      rects.push_back({bands_[i].edges[2 * k], top, bands_[i].edges[2 * k + 1], bottom});
  }
  return rects;
}

// Fills in one word, then copies from one kept source, which together fill a rectangle: the
// copies each give whole rows of one band of columns, their source rows agreeing modulo a period
// (the rows between two copies, the difference of their offsets, or else the source's height),
// and the rows that no copy gives fall where that period has rows the source lacks.
std::optional<ServerDraw::RollingFrame> ServerDraw::RollingBackground(
    std::span<const DrawOp> ops, std::span<const FillOp> before) const {
  const Rect bounds{0, 0, target_.Width(), target_.Height()};
  std::vector<Rect> parts;  // what the fills and the copies draw
  std::optional<std::uint32_t> word;
  // A background is a few parts (the clear keeps at most 16, DrawBackground copies twice); more
  // are something else, and would make the look at them dear.
  auto fill = [&](const FillOp& f) {
    if (parts.size() == kMostParts || (word && *word != f.word)) return false;
    word = f.word;
    if (const Rect r = f.area.Intersect(bounds); !r.Empty()) parts.push_back(r);
    return true;
  };
  for (const FillOp& f : before)
    if (!fill(f)) return std::nullopt;
  std::size_t i = 0;
  for (; i < ops.size() && std::holds_alternative<FillOp>(ops[i]); ++i)
    if (!fill(std::get<FillOp>(ops[i]))) return std::nullopt;
  const std::size_t fills = parts.size();
  RollingFrame frame;
  Rolling& r = frame.rolling;
  std::vector<std::int64_t> offsets;  // of the source's rows from the frame's, one a copy
  for (; i < ops.size(); ++i) {
    const auto* copy = std::get_if<CopyOp>(&ops[i]);
    if (!copy || copy->version == 0 || parts.size() == kMostParts) break;
    const Rect to = CopiedRect(bounds, copy->clip, copy->dx, copy->dy, *copy->source, copy->x1,
                               copy->y1, copy->w, copy->h);
    if (to.Empty()) continue;
    const std::int64_t sx = copy->x1 - copy->dx;
    if (!r.source) {
      r = Rolling{copy->source, copy->version, sx, to.left, to.right, 0, 0, {}};
    } else if (copy->source != r.source || copy->version != r.version || sx != r.sx ||
               to.left != r.left || to.right != r.right) {
      break;
    }
    offsets.push_back(copy->y1 - copy->dy);
    parts.push_back(to);
  }
  if (!r.source) return std::nullopt;
  Rect area;
  for (const Rect& p : parts) area = area.Union(p);
  if (!Covered(parts, area)) return std::nullopt;
  r.area = area;
  const std::int32_t height = r.source->Height();
  std::int64_t period = height;
  for (const std::int64_t offset : offsets)
    if (offset != offsets.front()) period = std::abs(offset - offsets.front());
  // One copy tells no period: the one held goes on, if it fits; none is begun on a guess (the
  // first frame of a run has one copy, the next the period, and the pixmap would be made twice).
  if (offsets.size() == 1 && !(rolling_ && rolling_->source == r.source)) return std::nullopt;
  if (offsets.size() == 1) period = rolling_->period;
  if (period < height || period + target_.Height() > 32767) return std::nullopt;
  r.period = static_cast<std::int32_t>(period);
  for (const std::int64_t offset : offsets)
    if ((offset - offsets.front()) % period != 0) return std::nullopt;
  const std::int64_t phase = ((offsets.front() % period) + period) % period;
  // The rows that no copy gives: the word there, which the period must have too.
  const std::span<const Rect> copies = std::span(parts).subspan(fills);
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    const bool copied =
        std::ranges::any_of(copies, [y](const Rect& c) { return c.top <= y && y < c.bottom; });
    if (!copied && ((y + phase) % period < height || !word)) return std::nullopt;
  }
  if (word) r.word = *word;
  if (r.left == area.left && r.right == area.right && r.period == height) r.word = 0;  // unseen
  // Frame row y is pixmap row y + view, whose row in the period is (y + phase) mod period.
  frame.view = static_cast<std::int32_t>(phase);
  frame.ops = i;
  return frame;
}

// The background into areas of the pixmap: each period's rows of the source, the word elsewhere.
void ServerDraw::PutRolling(std::span<const Rect> areas) {
  const Rolling& r = *rolling_;
  const ServerImage* image = KeptImage(*r.source, r.version);
  const std::int32_t height = r.source->Height(), width = target_.Width();
  std::vector<Rect> copied, word;
  for (std::int32_t top = 0; top < target_.Rows(); top += r.period) {
    copied.clear();
    for (const Rect& area : areas) {
      const Rect band = area.Intersect({r.left, top, r.right, top + height});
      if (!band.Empty()) copied.push_back(band);
      if (top == 0) {
        for (const Rect& side :
             {Rect{0, area.top, r.left, area.bottom}, Rect{r.right, area.top, width, area.bottom}})
          if (const Rect part = side.Intersect(area); !part.Empty()) word.push_back(part);
      }
      if (r.period > height) {
        const Rect gap = area.Intersect({r.left, top + height, r.right, top + r.period});
        if (!gap.Empty()) word.push_back(gap);
      }
    }
    if (image) target_.CopyAreas(*image, copied, static_cast<std::int32_t>(r.sx), -top);
  }
  target_.Fill(word, r.word);
}

// What lies outside the background's area, for each view.
void ServerDraw::KeepOutside(const Rect& area) {
  outside_.clear();
  const RectsAround parts = PartsAround({0, 0, target_.Width(), target_.Height()}, area);
  for (std::size_t k = 0; k < parts.count; ++k) {
    const Rect part = parts.rects[k];
    outside_.push_back({part, target_.Snapshot(Moved(part, target_.View()))});
  }
}

// The pixmap made to hold the background whole when it holds another, else what the last frame
// drew over it put back; then the view moved to the frame, what lies around it put in.
bool ServerDraw::DrawRolling(const RollingFrame& frame) {
  const Rolling& r = frame.rolling;
  const std::int32_t rows = r.period + target_.Height();
  if (!KeptImage(*r.source, r.version)) return false;
  if (!rolling_ || rolling_->area != r.area) KeepOutside(r.area);
  if (rolling_ != r) {
    rolling_.reset();
    target_.SetRows(rows);
    if (target_.Rows() != rows) return false;
    rolling_ = r;
    const Rect whole{0, 0, target_.Width(), rows};
    PutRolling({&whole, 1});
  } else {
    PutRolling(drawn_.Rects(rows));
  }
  drawn_.Clear();
  target_.SetView(frame.view);
  for (const Around& part : outside_) {
    const Rect to = Moved(part.area, frame.view);
    if (part.image) target_.Copy(*part.image, to, to, 0, 0);
    drawn_.Add(to);
  }
  outside_drawn_ = false;
  return true;
}

// The view's pixels to the pixmap's first rows, where frames are drawn from then on.
void ServerDraw::LeaveRolling() {
  if (!rolling_) return;
  const std::int32_t top = target_.View();
  if (top != 0) target_.CopyWithin({0, top, target_.Width(), top + target_.Height()}, 0, 0);
  target_.SetView(0);
  rolling_.reset();
  drawn_.Clear();
  outside_.clear();
}

void ServerDraw::SendRun() {
  target_.Glyphs(run_, run_colour_, run_clip_);
  run_.clear();
}

std::uint32_t ServerDraw::NewId(std::uint64_t serial) {
  std::uint32_t id;
  if (!free_ids_.empty()) {
    id = free_ids_.back();
    free_ids_.pop_back();
  } else {
    id = static_cast<std::uint32_t>(serial_of_.size());
    serial_of_.push_back(0);
  }
  serial_of_[id] = static_cast<std::uint32_t>(serial);
  return id;
}

// Freed on the server, then given again: the server frees them before it adds anything after.
void ServerDraw::FreeIds(std::span<const std::uint32_t> ids) {
  target_.FreeGlyphs(ids);
  for (const std::uint32_t id : ids) serial_of_[id] = 0;
  free_ids_.insert(free_ids_.end(), ids.begin(), ids.end());
}

std::uint32_t ServerDraw::UploadGlyph(const CoverageImage& image) {
  if (passing_.size() >= kMostGlyphs) {
    if (!run_.empty()) SendRun();  // its glyphs go now
    FreeIds(passing_);
    glyphs_.clear();
    serials_.clear();
    passing_.clear();
  }
  const std::uint32_t id = NewId(image.serial);
  passing_.push_back(id);
  target_.AddGlyph(id, image.data, image.width, image.height);
  return id;
}

std::uint32_t ServerDraw::Keep(const GlyphImage& image) {
  const std::uint32_t id = NewId(image.serial);
  target_.AddGlyph(id, image.coverage, image.width, image.height);
  return id;
}

void ServerDraw::Forget(std::span<const std::uint32_t> names) { FreeIds(names); }

// An image this keeper named is drawn by its name; one with a serial is known by it; one without
// by its address, size and bytes.
std::uint32_t ServerDraw::GlyphId(const CoverageImage& image) {
  if (const auto low = static_cast<std::uint32_t>(image.serial);
      image.kept < serial_of_.size() && low != 0 && serial_of_[image.kept] == low) [[likely]]
    return image.kept;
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

void ServerDraw::Execute(const DrawList& list, std::span<const FillOp> before) {
  const Rect bounds{0, 0, target_.Width(), target_.Height()};
  std::span<const DrawOp> ops = list.Ops();
  std::int32_t dy = 0;  // the frame's first row in the pixmap
  const std::optional<RollingFrame> rolling = RollingBackground(ops, before);
  if (rolling && DrawRolling(*rolling)) {
    ops = ops.subspan(rolling->ops);
    dy = rolling->view;
  } else {
    LeaveRolling();
    for (const FillOp& fill : before) target_.Fill(fill.area.Intersect(bounds), fill.word);
  }
  // Over a rolling background, what is drawn is put back at the next frame; what is drawn outside
  // its area is kept from the frame on.
  auto drawn = [&](const Rect& r) {
    if (!rolling_ || r.Empty()) return;
    drawn_.Add(r);
    const Rect at = Moved(r, -dy);
    if (at.Intersect(rolling_->area) != at) outside_drawn_ = true;
  };
  std::unordered_map<const Canvas*, std::unique_ptr<ServerImage>> sources;
  auto uploaded = [&](const Canvas* canvas, std::uint64_t version) -> const ServerImage* {
    if (version != 0) return KeptImage(*canvas, version);
    std::unique_ptr<ServerImage>& image = sources[canvas];
    if (!image) image = target_.Upload(*canvas);
    return image.get();
  };
  std::vector<std::uint8_t> bar;
  bool stretched = false;
  // The colour of a glyph this far on is looked up ahead (XRenderCanvas::Prefetch).
  constexpr std::size_t kAhead = 16;
  std::uint32_t fetched = 0xFF000000u;  // no pixel word
  for (std::size_t at = 0; at < ops.size(); ++at) {
    const DrawOp& any = ops[at];
    if (at + kAhead < ops.size())
      if (const auto* ahead = std::get_if<GlyphOp>(&ops[at + kAhead]);
          ahead && ahead->colour != fetched)
        target_.Prefetch(fetched = ahead->colour);
    if (!run_.empty() && !std::holds_alternative<GlyphOp>(any)) SendRun();
    if (const auto* fill = std::get_if<FillOp>(&any)) {
      const Rect area = Moved(fill->area.Intersect(bounds), dy);
      target_.Fill(area, fill->word);
      drawn(area);
    } else if (const auto* copy = std::get_if<CopyOp>(&any)) {
      // CopiedRect gives what CopyRect writes; its source lies at the same offset.
      const Rect to = CopiedRect(bounds, copy->clip, copy->dx, copy->dy, *copy->source, copy->x1,
                                 copy->y1, copy->w, copy->h);
      if (to.Empty()) continue;
      if (const ServerImage* image = uploaded(copy->source, copy->version))
        target_.Copy(*image, Moved(to, dy), Moved(to, dy),
                     static_cast<std::int32_t>(copy->x1 + (to.left - copy->dx)),
                     static_cast<std::int32_t>(copy->y1 + (to.top - copy->dy)));
      drawn(Moved(to, dy));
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
      const Rect to{area.left + written.left, area.top + written.top + dy,
                    area.left + written.right, area.top + written.bottom + dy};
      if (staged) {
        target_.PutStaged(written, to.left, to.top);
      } else if (const auto image = target_.Upload(part)) {
        target_.Copy(*image, to, to, written.left, written.top);
      }
      drawn(to);
    } else if (const auto* glyph = std::get_if<GlyphOp>(&any)) {
      // Glyphs of one colour under one clip go in one request.
      const Rect clip = Moved(glyph->clip.Intersect(bounds), dy);
      if (!run_.empty() && (glyph->colour != run_colour_ || clip != run_clip_)) SendRun();
      if (glyph->image.width <= 0 || glyph->image.height <= 0) continue;
      const std::uint32_t id = GlyphId(glyph->image);  // may send the run first
      run_colour_ = glyph->colour;
      run_clip_ = clip;
      run_.push_back({id, glyph->x, glyph->y + dy});
      drawn(Rect{glyph->x, glyph->y + dy, glyph->x + glyph->image.width,
                 glyph->y + dy + glyph->image.height}
                .Intersect(clip));
      continue;
    } else if (const auto* barOp = std::get_if<BarOp>(&any)) {
      const Rect box = BarCoverage(barOp->clip.Intersect(bounds), barOp->bar, bar);
      if (box.Empty()) continue;
      const std::uint32_t id = UploadGlyph(CoverageImage{bar.data(), box.Width(), box.Height()});
      target_.Glyph(id, box.left, box.top + dy, barOp->colour, Moved(box, dy));
      drawn(Moved(box, dy));
    }
  }
  if (!run_.empty()) SendRun();
  if (rolling_ && outside_drawn_) KeepOutside(rolling_->area);
  // The shared memory goes back once stretches have stopped coming (the background rolls).
  unstretched_ = stretched ? 0 : unstretched_ + 1;
  if (unstretched_ == kKeepStaging) target_.ReleaseStaging();
}

}  // namespace vetrina
