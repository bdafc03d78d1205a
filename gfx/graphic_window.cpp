#include "gfx/graphic_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "gfx/canvas_ops.h"
#include "gfx/server_draw.h"
#include "system/headless_backend.h"
#include "system/utf8.h"

namespace vetrina {

namespace {

constexpr Handle kDefaultFont = 1;
constexpr Handle kLastBuiltInFont = 3;
constexpr DesktopSize kHeadlessDesktop{800, 600};

std::uint32_t PixelWord(std::int32_t drawing_colour) {
  return PixelFromDrawingColour(static_cast<std::uint32_t>(drawing_colour) & 0xFFFFFFu);
}

}  // namespace

struct GraphicWindow::Target {
  // Its size may be read here; its pixels through Pixels(), which writes a pending Clear first.
  Canvas canvas;
  // A Clear not yet written, as disjoint parts of its area. A Copy from another target takes what
  // it writes out of them (a background picture that fills the window would otherwise be written
  // twice a frame); every other use of the pixels writes what is left first.
  struct PendingFill {
    std::array<Rect, 16> areas{};
    std::size_t count = 0;
    std::uint32_t word = 0;
  };
  std::optional<PendingFill> clearing;
  // The window's drawing since its pixels were last used, carried out (after the pending Clear)
  // when they are. A bitmap draws straight into its canvas.
  DrawList drawn;
  // A bitmap's: a new number at every drawing on it (DrawOp's version).
  std::uint64_t version = 0;
  bool is_window = false;
  bool deferred = true;
  std::int32_t margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;
  Handle font = kDefaultFont;
  std::int32_t text_colour = kDefaultTextColour;
  std::int32_t text_background = kTransparent;
  std::int32_t background = kDefaultBackgroundColour;
  double x = 0, y = 0;  // drawing position

  // Where the X server composes the window (the window's target alone): the server's pixmap and
  // the canvas are two copies of the window, each of which may be behind the other. The recording
  // is carried out on the server, and the canvas read back only when its pixels are asked for.
  ServerDraw* server = nullptr;
  bool canvas_behind = false;  // the server holds drawing that the canvas lacks
  bool server_behind = false;  // the canvas may have been written since the server had it

  // The pending Clear and the recording carried out on the server.
  void Flush() {
    if (server_behind) {
      DrawList whole;
      whole.Add(CopyOp{&canvas, canvas.Bounds(), 0, 0, 0, 0, canvas.Width(), canvas.Height()});
      server->Execute(whole);
      server_behind = false;
    }
    if (!clearing && drawn.Empty()) return;
    // The Clear goes with the drawing: a background that rolls is told by both.
    std::array<FillOp, PendingFill{}.areas.size()> fills;
    const std::size_t count = clearing ? clearing->count : 0;
    for (std::size_t i = 0; i < count; ++i) fills[i] = {clearing->areas[i], clearing->word};
    server->Execute(drawn, std::span(fills).first(count));
    clearing.reset();
    drawn.Clear();
    canvas_behind = true;
  }
  // The pixels to read: on the server path, the server's read back when the canvas is behind.
  const Canvas& Read() {
    if (!server) return Pixels();
    Flush();
    if (canvas_behind) {
      Canvas back = server->Surface().ReadBack();
      if (back.Width() == canvas.Width() && back.Height() == canvas.Height())
        canvas = std::move(back);
      canvas_behind = false;
    }
    return canvas;
  }
  // What is drawn so far carried out where the window is composed.
  void Settle() { server ? Flush() : void(Pixels()); }

  // The pixels to read and write.
  Canvas& Pixels() {
    if (server) {
      Read();
      server_behind = true;
      return canvas;
    }
    if (clearing)
      for (std::size_t i = 0; i < clearing->count; ++i)
        Fill(canvas, clearing->areas[i], clearing->word);
    clearing.reset();
    if (!drawn.Empty()) drawn.ExecuteInto(canvas);
    return canvas;
  }
  // Where text drawn on this target goes.
  TextSink Text() { return is_window ? TextSink(drawn, canvas.Bounds()) : TextSink(Pixels()); }
  // Takes hole, which the caller then writes whole, out of the pending Clear; writes the Clear
  // first when its parts would be too many to keep.
  void ClearAround(const Rect& hole) {
    if (!clearing) return;
    PendingFill left{.word = clearing->word};
    for (std::size_t i = 0; i < clearing->count; ++i) {
      const RectsAround parts = PartsAround(clearing->areas[i], hole);
      if (left.count + parts.count > left.areas.size()) {
        Settle();
        return;
      }
      for (std::size_t k = 0; k < parts.count; ++k) left.areas[left.count++] = parts.rects[k];
    }
    clearing = left;
  }
  Point Origin() const { return {margin_left, margin_top}; }
  Rect Clip() const {
    return Rect{margin_left, margin_top, canvas.Width() - margin_right,
                canvas.Height() - margin_bottom}
        .Intersect(canvas.Bounds());
  }
};

GraphicWindow::GraphicWindow(std::unique_ptr<DisplayBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<HeadlessBackend>(kHeadlessDesktop)) {
}

// The back-end's thread posts input into members declared after it: end the thread first. What
// the server drawer holds goes with the connection of the back-end's canvas, before it.
GraphicWindow::~GraphicWindow() {
  fonts_.KeepGlyphsIn(nullptr);
  server_draw_.reset();
  backend_.reset();
}

GraphicWindow::Target* GraphicWindow::Find(Handle h) {
  const auto it = targets_.find(h);
  return it == targets_.end() ? nullptr : it->second.get();
}

GraphicWindow::Target* GraphicWindow::Drawable() {
  Target* t = CurrentTarget();
  if (t && !t->is_window && window_target_) window_target_->Settle();
  return t;
}

GraphicWindow::Target* GraphicWindow::Writable() {
  Target* t = Drawable();
  if (t && !t->is_window) t->version = ++versions_;
  return t;
}

void GraphicWindow::ShowIfImmediate(Target& t) {
  if (t.is_window && !t.deferred) ShowWindow(t);
}

// On the server path the server's canvas goes on the window, stretched by the server where the
// window has another size.
void GraphicWindow::ShowWindow(Target& t) {
  if (!t.server) return PresentWindow(t.Pixels());
  t.Flush();
  const DesktopSize shown = backend_->ShownSize();
  t.server->Surface().Show(shown.width, shown.height);
}

// A window resized by the program that lent it shows the whole canvas at its new size. Where no
// canvas of that size can be had the canvas goes as it is, at the top left.
void GraphicWindow::PresentWindow(const Canvas& canvas) {
  const DesktopSize shown = backend_->ShownSize();
  const bool same =
      shown.width == 0 || (shown.width == canvas.Width() && shown.height == canvas.Height());
  if (same || !CanvasSizeAllowed(shown.width, shown.height)) {
    stretched_ = Canvas();
    return backend_->Present(canvas);
  }
  if (stretched_.Width() != shown.width || stretched_.Height() != shown.height) {
    try {
      stretched_ = Canvas(shown.width, shown.height);
    } catch (const std::bad_alloc&) {
      stretched_ = Canvas();
      return backend_->Present(canvas);
    }
  }
  StretchRect(stretched_, stretched_.Bounds(), Span{0, shown.width}, Span{0, shown.height}, canvas,
              Span{0, canvas.Width()}, Span{0, canvas.Height()});
  backend_->Present(stretched_);
}

// --- desktop and window

DesktopSize GraphicWindow::Desktop() { return backend_->Desktop(); }

Handle GraphicWindow::OpenWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height) {
  if (window_ != 0 || !CanvasSizeAllowed(width, height)) return 0;
  auto t = std::make_unique<Target>();
  try {
    t->canvas =
        Canvas::Unset(width, height, CanvasAllocator{backend_->WindowMemory(width, height)});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  t->is_window = true;
  t->deferred = false;
  if (!backend_->Open(caption, x, y, width, height, *this)) return 0;
  if (XRenderCanvas* composer = backend_->ServerCanvas()) {
    // The canvas is not written (nor its memory taken) until its pixels are asked for.
    server_draw_ = std::make_unique<ServerDraw>(*composer);
    fonts_.KeepGlyphsIn(server_draw_.get());
    t->server = server_draw_.get();
    t->clearing = Target::PendingFill{
        .areas = {t->canvas.Bounds()}, .count = 1, .word = PixelWord(t->background)};
  } else {
    // The back-end shows its first picture without these pixels, so they are filled while the
    // window comes up on the screen.
    Fill(t->canvas, t->canvas.Bounds(), PixelWord(t->background));
  }
  fonts_.SetDpi(backend_->Dpi());
  const Handle h = next_handle_++;
  Target* made = t.get();
  targets_[h] = std::move(t);
  window_ = h;
  window_target_ = made;
  if (CurrentTarget() == nullptr) MakeCurrent(h, made);
  return h;
}

void GraphicWindow::Attach(Handle target, bool deferred) {
  Target* t = Find(target);
  MakeCurrent(t ? target : 0, t);
  if (t) t->deferred = t->is_window ? deferred : true;
}

void GraphicWindow::Redraw() {
  Target* t = CurrentTarget();
  if (!t || !t->is_window) return;
  ShowWindow(*t);
  if (on_redraw_) on_redraw_(t->Read());
}

void GraphicWindow::ClipMargins(std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom) {
  Target* t = CurrentTarget();
  if (!t) return;
  t->margin_left = std::max(left, 0);
  t->margin_top = std::max(top, 0);
  t->margin_right = std::max(right, 0);
  t->margin_bottom = std::max(bottom, 0);
  if (t->is_window) {
    std::lock_guard lock(input_mutex_);
    window_origin_ = t->Origin();
  }
}

void GraphicWindow::Clear(std::int32_t colour, std::int32_t /*style*/) {
  Target* t = Writable();
  if (!t) return;
  t->Settle();  // an earlier Clear may have had another clip
  t->clearing =
      Target::PendingFill{.areas = {t->Clip()},
                          .count = 1,
                          .word = PixelWord(colour == kBackgroundColour ? t->background : colour)};
  ShowIfImmediate(*t);
}

// --- memory bitmaps

Handle GraphicWindow::NewBitmap(std::int32_t width, std::int32_t height) {
  if (!CanvasSizeAllowed(width, height)) return 0;
  try {
    return AdoptBitmap(Canvas::Shareable(width, height, 0));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

Handle GraphicWindow::NewUnsetBitmap(std::int32_t width, std::int32_t height) {
  if (!CanvasSizeAllowed(width, height)) return 0;
  try {
    return AdoptBitmap(Canvas::Shareable(width, height, std::nullopt));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

Handle GraphicWindow::AdoptBitmap(Canvas canvas) {
  if (!CanvasSizeAllowed(canvas.Width(), canvas.Height())) return 0;
  auto t = std::make_unique<Target>();
  t->canvas = std::move(canvas);
  t->version = ++versions_;
  const Handle h = next_handle_++;
  targets_[h] = std::move(t);
  return h;
}

void GraphicWindow::ReleaseBitmap() {
  Target* t = Drawable();
  if (!t || t->is_window) return;
  targets_.erase(current_);
  MakeCurrent(0, nullptr);
}

// --- sizes and surfaces

DesktopSize GraphicWindow::CanvasSize() {
  const Target* t = CurrentTarget();
  return t ? DesktopSize{t->canvas.Width(), t->canvas.Height()} : DesktopSize{};
}

RealSize GraphicWindow::ClientSize() {
  const Target* t = CurrentTarget();
  if (!t) return {};
  return {static_cast<double>(t->canvas.Width()), static_cast<double>(t->canvas.Height())};
}

// The caller writes the pixels while it holds them: a bitmap has no version (DrawOp) until it is
// next drawn on.
Canvas* GraphicWindow::DrawingSurface() {
  Target* t = Drawable();
  if (!t) return nullptr;
  if (!t->is_window) t->version = 0;
  return &t->Pixels();
}

// --- copies

void GraphicWindow::Copy(Handle source, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2, std::int32_t x, std::int32_t y, std::uint32_t mix) {
  Target* t = Writable();
  Target* s = Find(source);
  if (!t || !s || mix != kPlainCopy) return;
  // The extents are unsigned: a reversed rectangle gives a huge extent, which the cut to the
  // canvas brings back to what fits from (x, y) on.
  std::int64_t w = static_cast<std::uint32_t>(std::int64_t{x2} - x1 + 1);
  std::int64_t h = static_cast<std::uint32_t>(std::int64_t{y2} - y1 + 1);
  w = std::min(w, std::int64_t{t->canvas.Width()} - x + 1);
  h = std::min(h, std::int64_t{t->canvas.Height()} - y + 1);
  const Point o = t->Origin();
  const std::int64_t dx = std::int64_t{o.x} + x, dy = std::int64_t{o.y} + y;
  const Rect clip = t->Clip();
  // From another target, the pending Clear is left for what the copy does not write; onto the
  // window the copy is recorded.
  if (s == t) {
    Canvas& c = t->Pixels();
    CopyRect(c, clip, dx, dy, c, x1, y1, w, h);
    return ShowIfImmediate(*t);
  }
  const Canvas& from = s->Read();
  t->ClearAround(CopiedRect(t->canvas, clip, dx, dy, from, x1, y1, w, h));
  if (t->is_window)
    t->drawn.Add(CopyOp{&from, clip, dx, dy, x1, y1, w, h, s->version});
  else
    CopyRect(t->canvas, clip, dx, dy, from, x1, y1, w, h);
  ShowIfImmediate(*t);
}

void GraphicWindow::Stretch(Handle source, std::int32_t sx1, std::int32_t sy1, std::int32_t sx2,
                            std::int32_t sy2, std::int32_t dx1, std::int32_t dy1, std::int32_t dx2,
                            std::int32_t dy2, std::uint32_t mix, std::int32_t /*mode*/) {
  Target* t = Writable();
  Target* s = Find(source);
  if (!t || !s || mix != kPlainCopy) return;
  const Point o = t->Origin();
  const Span dx = SpanFromCorners(std::int64_t{o.x} + dx1, std::int64_t{o.x} + dx2);
  const Span dy = SpanFromCorners(std::int64_t{o.y} + dy1, std::int64_t{o.y} + dy2);
  const Span sx = SpanFromCorners(sx1, sx2), sy = SpanFromCorners(sy1, sy2);
  if (s == t) {
    Canvas& c = t->Pixels();
    StretchRect(c, t->Clip(), dx, dy, c, sx, sy);
  } else if (t->is_window) {
    t->drawn.Add(StretchOp{&s->Read(), t->Clip(), dx, dy, sx, sy});
  } else {
    StretchRect(t->Pixels(), t->Clip(), dx, dy, s->Read(), sx, sy);
  }
  ShowIfImmediate(*t);
}

// --- pixels

PixelBuffer GraphicWindow::ReadPixels() {
  PixelBuffer p;
  ReadPixels(p);
  return p;
}

namespace {

bool ByteThreeClear(std::span<const std::uint32_t> words) {
  std::uint32_t any = 0;
  for (const std::uint32_t w : words) any |= w;
  return (any >> 24) == 0;
}

}  // namespace

// A bitmap's block goes to `into`, which then holds it too. A canvas that keeps its words itself
// (one given to AdoptBitmap) has them copied into a block once, and reads that in place from then
// on; so has one whose words have byte 3 set, which `into` gets without it.
void GraphicWindow::ReadPixels(PixelBuffer& into) {
  Target* t = Drawable();
  if (!t) {
    into.Resize(0, 0);
    return;
  }
  const Canvas& canvas = t->Read();
  const std::size_t words = static_cast<std::size_t>(canvas.Width()) * canvas.Height();
  if (canvas.SharedBlock() && ByteThreeClear({canvas.Data(), words}))
    return into.ShareBlock(canvas.SharedBlock());
  into.Resize(canvas.Width(), canvas.Height());
  const std::uint32_t* from = canvas.Data();
  std::uint32_t* to = into.Words();
  // The count is read once: read in the loop's test, the block's header could change with every
  // word stored, and the loop would not be vectorised.
  const std::size_t count = into.PixelCount();
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i] & 0xFFFFFFu;
  if (!t->is_window && count > 0) t->canvas.Share(into.Block());
}

// A bitmap written whole by pixels of its own size, byte 3 clear as a canvas keeps it, reads
// their block in place instead of a copy.
void GraphicWindow::WritePixels(const PixelBuffer& pixels) {
  Target* t = Writable();
  if (!t || pixels.Empty()) return;
  Canvas& c = t->Pixels();
  if (!t->is_window && pixels.Width() == c.Width() && pixels.Height() == c.Height() &&
      ByteThreeClear(pixels.Pixels()))
    return c.Share(pixels.Block());
  const std::int32_t w = std::min(pixels.Width(), c.Width());
  const std::int32_t h = std::min(pixels.Height(), c.Height());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint32_t* from = pixels.Words() + static_cast<std::size_t>(y) * pixels.Width();
    std::uint32_t* to = c.Row(y);
    for (std::int32_t x = 0; x < w; ++x) to[x] = from[x] & 0xFFFFFFu;  // byte 3 stays 0
  }
  ShowIfImmediate(*t);
}

// --- fonts and text

Handle GraphicWindow::NewFont(const FontRequest& request) { return fonts_.New(request); }

void GraphicWindow::SelectFont(Handle font) {
  Target* t = CurrentTarget();
  if (!t) return;
  if (font == 0) font = kDefaultFont;
  if (font <= kLastBuiltInFont || fonts_.Exists(font)) t->font = font;
}

void GraphicWindow::ReleaseFont(Handle font) {
  if (font <= kLastBuiltInFont) return;
  fonts_.Release(font);
  if (fonts_.Exists(font)) return;  // still held by an equal request
  for (auto& [handle, t] : targets_)
    if (t->font == font) t->font = kDefaultFont;
}

TextExtent GraphicWindow::TextSize(std::string_view text) {
  const Target* t = CurrentTarget();
  if (!t) return {};
  TextExtent e;
  fonts_.Measure(t->font, text, e.width, e.height);
  return e;
}

void GraphicWindow::Position(double x, double y) {
  Target* t = CurrentTarget();
  if (!t) return;
  t->x = x;
  t->y = y;
}

void GraphicWindow::TextColours(std::int32_t text, std::int32_t background) {
  Target* t = CurrentTarget();
  if (!t) return;
  t->text_colour = text;
  t->text_background = background;
}

// Glyphs drawn onto the window that the X server composes are its own: their coverage is not
// needed here.
TextSink GraphicWindow::TextOn(Target& t) {
  fonts_.SetCoverageWanted(!(t.is_window && t.server));
  return t.Text();
}

// Print runs once per character of a colour ramp. Its position is kept as two scalars: GCC's
// straight-line vectoriser would add the pen move as one pair loaded back from the two halves
// just stored, and such a load waits for the store buffer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize")
#endif
void GraphicWindow::Print(std::string_view text) {
  Target* t = Writable();
  if (!t) return;
  const Point o = t->Origin();
  const std::int64_t background =
      t->text_background < 0 ? -1 : std::int64_t{PixelWord(t->text_background)};
  const PenMove move = fonts_.Draw(t->font, TextOn(*t), t->Clip(), o.x + t->x, o.y + t->y, text,
                                   PixelWord(t->text_colour), background);
  t->x += move.dx;
  t->y += move.dy;
  ShowIfImmediate(*t);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

std::size_t GraphicWindow::PrintEach(std::string_view text, std::span<const std::int32_t> colours) {
  Target* t = Writable();
  if (!t) return 0;
  const std::size_t length = std::min(CountCharacters(text), colours.size());
  if (length == 0) return 0;
  const Point o = t->Origin();
  const Rect clip = t->Clip();
  constexpr std::size_t kChunk = 128;
  std::uint32_t words[kChunk];
  std::size_t drawn = 0;
  for (std::size_t at = 0; at < length; at += kChunk) {
    const std::size_t n = std::min(kChunk, length - at);
    for (std::size_t i = 0; i < n; ++i) words[i] = PixelWord(colours[at + i]);
    drawn += fonts_.DrawEach(t->font, TextOn(*t), clip, o.x, o.y, t->x, t->y, text.substr(drawn),
                             std::span<const std::uint32_t>(words, n));
  }
  t->text_colour = colours[length - 1];
  t->text_background = kTransparent;
  ShowIfImmediate(*t);
  return drawn;
}

// --- input and time

std::string GraphicWindow::TakeKey() {
  std::lock_guard lock(input_mutex_);
  return std::exchange(key_slot_, std::string());
}

Click GraphicWindow::TakeClick(Handle window) {
  std::lock_guard lock(input_mutex_);
  if (window == 0 || window != window_) return {};
  return std::exchange(click_record_, Click{});
}

void GraphicWindow::Sleep(std::int32_t milliseconds) { backend_->Sleep(milliseconds); }

void GraphicWindow::PostKey(std::string key) {
  std::lock_guard lock(input_mutex_);
  key_slot_ = std::move(key);
}

// A canvas position far outside the canvas (a scripted one may be anything) stays at the ends of
// the int32 range instead of overflowing when the origin is taken off.
namespace {
std::int32_t OffOrigin(std::int32_t canvas, std::int32_t origin) {
  const std::int64_t v = std::int64_t{canvas} - origin;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void GraphicWindow::PostClick(std::int32_t count, std::int32_t canvasX, std::int32_t canvasY) {
  std::lock_guard lock(input_mutex_);
  click_record_ = {count, OffOrigin(canvasX, window_origin_.x),
                   OffOrigin(canvasY, window_origin_.y)};
}

void GraphicWindow::PostClose() { close_requested_.store(true); }

// --- the process's facility

namespace {

std::unique_ptr<GraphicWindow>& ProcessFacility() {
  static std::unique_ptr<GraphicWindow> facility;
  return facility;
}

}  // namespace

GraphicWindow& ProcessGraphicWindow() {
  auto& f = ProcessFacility();
  if (!f) f = std::make_unique<GraphicWindow>();
  return *f;
}

GraphicWindow& ResetProcessGraphicWindow(std::unique_ptr<DisplayBackend> backend) {
  auto& f = ProcessFacility();
  f.reset();  // the old back-end closes before the new one opens
  f = std::make_unique<GraphicWindow>(std::move(backend));
  return *f;
}

}  // namespace vetrina
