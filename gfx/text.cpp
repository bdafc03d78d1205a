// FontBook: fonts by handle on fontconfig and FreeType, text measured and drawn in software.
#include "gfx/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "gfx/font_match.h"
#include "gfx/glyph_blend.h"
#include "gfx/glyph_cache.h"
#include "gfx/pixel_buffer.h"
#include "system/utf8.h"

namespace vetrina {
namespace {

constexpr std::size_t kMaxFaceLength = 31;
constexpr std::int32_t kDefaultPoints = 8;
constexpr std::int32_t kMaxEm = 2048;  // pixels; larger requests are drawn at this size
constexpr std::uint32_t kFirstHandle = 4;
constexpr std::size_t kMatchCapacity = 64;

// The built-in fonts 1 to 3: the default font, a fixed-pitch font, the system font.
const FontRequest kBuiltIn[3] = {
    {"MS Sans Serif", 9, 0, 0, 0, 0},
    {"Fixedsys", 10, 0, 0, 0, 0},
    {"System", 10, kBold, 0, 0, 0},
};

FontRequest Normalised(const FontRequest& r) {
  FontRequest n = r;
  if (n.face.size() > kMaxFaceLength) n.face.resize(kMaxFaceLength);
  if (n.points == 0) n.points = kDefaultPoints;
  n.points = static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(n.points), 1 << 20));
  n.angle %= 3600;
  if (n.angle < 0) n.angle += 3600;
  return n;
}

struct Font {
  std::shared_ptr<FontInstance> instance;
  std::int32_t style = 0;
  std::uint32_t refs = 0;  // 0 for the built-in fonts, which are never released
  FontRequest request;
};

// The unit vectors of a turned line on screen (y down): along the baseline and towards the
// bottom of the glyphs.
struct Axes {
  double alongX, alongY, downX, downY;
};

Axes AxesOf(const FontInstance& inst) { return {inst.Cos(), -inst.Sin(), inst.Sin(), inst.Cos()}; }

// Positions far beyond any canvas are pulled in to where whole-pixel sums cannot overflow; what
// they draw (nothing) is the same. NaN reads as 0, as RoundHalfEven has it.
double OnPlane(double v) {
  constexpr double kFar = 1e8;
  return v == v ? std::clamp(v, -kFar, kFar) : 0.0;
}

bool OutOfReach(const Rect& cut, double x, double y, std::int32_t reach) {
  return x + reach < cut.left || x - reach >= cut.right || y + reach < cut.top ||
         y - reach >= cut.bottom;
}

// A glyph placed on the canvas: its coverage and where that goes (nothing when width is 0).
struct PlacedGlyph {
  CoverageImage image;
  std::int32_t x = 0, y = 0;
};

// Glyph g with its pen at (penX, penY).
PlacedGlyph AtPen(const GlyphImage& g, std::int32_t penX, std::int32_t penY) {
  return {{g.coverage, g.width, g.height, g.spans, g.serial, g.kept}, penX + g.left, penY + g.top};
}

// The glyph of cp of a turned instance with its pen at (px, py), within reach of cut, placed to a
// half pixel: the whole pixel by an arithmetic shift (rounding down), the bin by the low bit. A
// glyph not yet rendered is left so when it surely misses cut.
PlacedGlyph AtTurnedPenInReach(FontInstance& inst, const Rect& cut, double px, double py,
                               char32_t cp) {
  static_assert(FontInstance::kBins == 2);
  const std::int32_t qx = RoundHalfEven(px * 2), qy = RoundHalfEven(py * 2);
  const std::int32_t x = qx >> 1, y = qy >> 1;
  const GlyphImage* g = inst.GlyphMeeting(
      cp, qx & 1, qy & 1, Rect{cut.left - x, cut.top - y, cut.right - x, cut.bottom - y});
  return g ? AtPen(*g, x, y) : PlacedGlyph{};
}

// The same, nothing when the pen lies beyond cut.
PlacedGlyph AtTurnedPen(FontInstance& inst, const Rect& cut, double px, double py, char32_t cp) {
  if (OutOfReach(cut, px, py, inst.Reach())) return {};
  return AtTurnedPenInReach(inst, cut, px, py, cp);
}

void BlendPlaced(TextSink& sink, const Rect& cut, const PlacedGlyph& g, std::uint32_t colour) {
  if (g.image.width != 0) sink.Glyph(cut, g.x, g.y, g.image, colour);
}

// Angle 0: whole-pixel pens on the baseline y. Glyphs wholly outside cut are skipped unrendered.
void DrawStraight(FontInstance& inst, TextSink& sink, const Rect& cut, std::int32_t x,
                  std::int32_t y, std::string_view text, std::uint32_t colour) {
  const std::int32_t reach = inst.Reach();
  if (y + reach < cut.top || y - reach >= cut.bottom) return;
  std::int64_t pen = x;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = NextCharacter(text, at);
    if (pen - reach >= cut.right) return;  // advances never go back
    if (pen + reach >= cut.left)
      BlendPlaced(sink, cut, AtPen(inst.Glyph(cp, 0, 0), static_cast<std::int32_t>(pen), y),
                  colour);
    pen += inst.Advance(cp);
  }
}

// Turned: each pen lies on the turned baseline.
void DrawTurned(FontInstance& inst, TextSink& sink, const Rect& cut, double baseX, double baseY,
                std::string_view text, std::uint32_t colour) {
  const Axes ax = AxesOf(inst);
  std::int64_t advance = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = NextCharacter(text, at);
    const double px = baseX + static_cast<double>(advance) * ax.alongX;
    const double py = baseY + static_cast<double>(advance) * ax.alongY;
    advance += inst.Advance(cp);
    BlendPlaced(sink, cut, AtTurnedPen(inst, cut, px, py, cp), colour);
  }
}

// One character at a time, the colour ramp's case: what DrawStraight or DrawTurned do for a text
// of one character, without their loops, the instance's metrics and the cut read once for a run
// of them. A character's pen is found first and its glyph looked up only when the pen is within
// reach of the cut: most characters of a long scrolling line lie beyond the screen.
class SinglePen {
 public:
  struct Pen {
    double x, y;  // whole pixels when the instance is not turned
  };

  SinglePen(FontInstance& inst, const Rect& cut)
      : inst_(inst),
        cut_(cut),
        straight_(inst.Angle() == 0),
        reach_(inst.Reach()),
        ascent_(inst.Ascent()),
        sin_(inst.Sin()),
        cos_(inst.Cos()) {}

  // The pen of a character whose cell's top-left corner is at (x, y).
  Pen At(double x, double y) const {
    if (straight_) return {double(RoundHalfEven(x)), double(RoundHalfEven(y) + ascent_)};
    return {x + ascent_ * sin_, y + ascent_ * cos_};
  }
  bool Misses(Pen p) const { return OutOfReach(cut_, p.x, p.y, reach_); }
  // An x of the cell's corner left of which the pen surely misses the cut (At and Misses of it
  // need not be asked): a whole pixel more than the rounding, the clamp and the ascent may move
  // the pen by.
  double LeftOfReach() const {
    return static_cast<double>(cut_.left) - reach_ - std::abs(static_cast<double>(ascent_)) - 1;
  }
  // Whether p and every pen after it along the line lie beyond the cut, when no advance between
  // them is negative: p lies past an edge that the line moves away from (a coordinate that does
  // not change counts as moving either way).
  bool Passed(Pen p) const {
    const double alongX = cos_, alongY = -sin_;
    return (alongX >= 0 && p.x - reach_ >= cut_.right) ||
           (alongX <= 0 && p.x + reach_ < cut_.left) ||
           (alongY >= 0 && p.y - reach_ >= cut_.bottom) || (alongY <= 0 && p.y + reach_ < cut_.top);
  }
  // The glyph of cp at a pen within reach of the cut.
  PlacedGlyph PlaceInReach(Pen p, char32_t cp) const {
    if (!straight_) return AtTurnedPenInReach(inst_, cut_, p.x, p.y, cp);
    return AtPen(inst_.Glyph(cp, 0, 0), static_cast<std::int32_t>(p.x),
                 static_cast<std::int32_t>(p.y));
  }
  // The glyph of cp with its cell's top-left corner at (x, y), unless it lies beyond the cut.
  PlacedGlyph Place(double x, double y, char32_t cp) const {
    const Pen p = At(x, y);
    return Misses(p) ? PlacedGlyph{} : PlaceInReach(p, cp);
  }

 private:
  FontInstance& inst_;
  const Rect& cut_;
  bool straight_;
  std::int32_t reach_, ascent_;
  double sin_, cos_;
};

// Moves the position (px, py) on along the line by the advances of the characters of text from
// at, as drawing them one by one moves it, for at most `most` characters, each of them not drawn
// and with its pen's x (originX + px) below bound: it stops before the first character that is
// not left of bound or whose advance goes back, at leaving it next. Gives the characters passed
// over and the position after them. An unturned line from a whole x adds whole numbers, every
// partial sum exact below 2^53, so it adds their sum at once and y gains the same signed zero
// once instead of at every step.
struct PassedOver {
  std::size_t count;
  double px, py;
};
// The advance of the character at `at`, `at` moved past it; nothing, `at` left, when it goes back.
std::optional<std::int32_t> ForwardAdvance(FontInstance& inst, std::string_view text,
                                           std::size_t& at) {
  std::size_t next = at;
  const std::int32_t advance = inst.Advance(NextCharacter(text, next));
  if (advance < 0) return std::nullopt;
  at = next;
  return advance;
}
PassedOver PassOver(FontInstance& inst, std::string_view text, std::size_t& at, std::size_t most,
                    double alongX, double alongY, double originX, double bound, double px,
                    double py) {
  constexpr double kWhole = 4503599627370496.0;             // 2^52
  constexpr std::size_t kMostWhole = std::size_t{1} << 20;  // sums of int32 advances below 2^51
  std::size_t n = 0;
  if (alongX == 1 && alongY == 0 && px == std::floor(px) && std::abs(px) < kWhole) {
    most = std::min(most, kMostWhole);
    std::int64_t sum = 0;
    for (; n < most && at < text.size(); ++n) {
      if (!(originX + (px + static_cast<double>(sum)) < bound)) break;
      const std::optional<std::int32_t> advance = ForwardAdvance(inst, text, at);
      if (!advance) break;
      sum += *advance;
    }
    if (n > 0) py += 0.0 * alongY;
    return {n, px + static_cast<double>(sum), py};
  }
  for (; n < most && at < text.size(); ++n) {
    if (!(originX + px < bound)) break;
    const std::optional<std::int32_t> advance = ForwardAdvance(inst, text, at);
    if (!advance) break;
    px += static_cast<double>(*advance) * alongX;
    py += static_cast<double>(*advance) * alongY;
  }
  return {n, px, py};
}

// The sum of the advances of text's characters.
std::int64_t TextAdvance(FontInstance& inst, std::string_view text) {
  std::int64_t sum = 0;
  for (std::size_t at = 0; at < text.size();) sum += inst.Advance(NextCharacter(text, at));
  return sum;
}

}  // namespace

struct FontBook::Impl {
  FontMatcher matcher;
  // Characters a face lacks come from the face fontconfig finds for them.
  GlyphCache glyphs{[this](std::string_view family, bool bold, bool italic, char32_t cp) {
    std::optional<FallbackFace> face;
    if (auto m = matcher.Fallback(family, bold, italic, cp))
      face = FallbackFace{m->file, m->index, m->synthesizeBold, m->synthesizeItalic};
    return face;
  }};
  LruCache<std::tuple<std::string, bool, bool>, FontMatch> matches{kMatchCapacity};
  std::unordered_map<std::uint32_t, Font> fonts;
  std::map<FontRequest, std::uint32_t> byRequest;
  std::uint32_t next = kFirstHandle;
  std::int32_t dpi = kStandardDpi;

  std::shared_ptr<FontInstance> InstanceFor(const FontRequest& r) {
    const bool bold = (r.style & kBold) != 0, italic = (r.style & kItalic) != 0;
    std::tuple<std::string, bool, bool> key{r.face, bold, italic};
    FontMatch* m = matches.Find(key);
    if (!m) m = &matches.Put(key, matcher.Match(r.face, bold, italic));
    if (!m->found) return nullptr;
    return glyphs.Instance(InstanceKey{m->file, m->index, FontEmPixels(r.points, dpi), r.angle,
                                       m->synthesizeBold, m->synthesizeItalic});
  }

  std::uint32_t FreeHandle() {
    while (next < kFirstHandle || fonts.contains(next)) ++next;
    return next++;
  }

  // The last font found: texts are mostly drawn a character at a time in one font.
  std::uint32_t lastHandle = 0;
  Font* lastFont = nullptr;

  Font* Find(std::uint32_t handle) {
    if (handle == lastHandle && lastFont) return lastFont;
    auto it = fonts.find(handle);
    if (it == fonts.end()) return nullptr;
    lastHandle = handle;
    return lastFont = &it->second;
  }

  void Forget(std::uint32_t handle) {
    if (handle == lastHandle) lastFont = nullptr;
    fonts.erase(handle);
  }

  void DrawBars(const Font& font, TextSink& sink, const Rect& clip, double baseX, double baseY,
                const Axes& ax, double width, std::uint32_t colour) {
    for (auto [flag, bar] : {std::pair{kUnderline, font.instance->Underline()},
                             std::pair{kStrikeOut, font.instance->StrikeOut()}}) {
      if ((font.style & flag) == 0) continue;
      sink.Bar(clip,
               TurnedBar{baseX, baseY, ax.alongX, ax.alongY, ax.downX, ax.downY, 0, width,
                         bar.offset - bar.thickness / 2, bar.offset + bar.thickness / 2},
               colour);
    }
  }
};

std::int32_t FontEmPixels(std::int32_t points, std::int32_t dpi) {
  if (points == 0) points = kDefaultPoints;
  return std::clamp(RoundHalfEven(std::abs(static_cast<double>(points)) * dpi / 72.0), 1, kMaxEm);
}

FontBook::FontBook() : impl_(std::make_unique<Impl>()) {
  for (std::uint32_t h = 1; h <= 3; ++h) {
    const FontRequest r = Normalised(kBuiltIn[h - 1]);
    if (auto instance = impl_->InstanceFor(r)) impl_->fonts[h] = Font{instance, r.style, 0, r};
  }
}

FontBook::~FontBook() = default;

void FontBook::SetDpi(std::int32_t dpi) { impl_->dpi = dpi > 0 ? dpi : kStandardDpi; }
void FontBook::SetGlyphBytes(std::size_t bytes) { impl_->glyphs.SetByteBound(bytes); }
bool FontBook::UseGlyphFile(const std::string& path) { return impl_->glyphs.UseFile(path); }
void FontBook::KeepGlyphsIn(GlyphKeeper* keeper) { impl_->glyphs.KeepImagesIn(keeper); }
void FontBook::SetCoverageWanted(bool wanted) { impl_->glyphs.SetCoverageWanted(wanted); }

std::uint32_t FontBook::New(const FontRequest& request) {
  const FontRequest r = Normalised(request);
  if (auto it = impl_->byRequest.find(r); it != impl_->byRequest.end()) {
    ++impl_->fonts[it->second].refs;
    return it->second;
  }
  auto instance = impl_->InstanceFor(r);
  if (!instance) return 0;
  const std::uint32_t handle = impl_->FreeHandle();
  impl_->fonts[handle] = Font{std::move(instance), r.style, 1, r};
  impl_->byRequest[r] = handle;
  return handle;
}

void FontBook::Release(std::uint32_t font) {
  Font* f = impl_->Find(font);
  if (!f || f->refs == 0 || --f->refs > 0) return;
  impl_->byRequest.erase(f->request);
  impl_->Forget(font);
}

bool FontBook::Exists(std::uint32_t font) const { return impl_->fonts.contains(font); }

void FontBook::Measure(std::uint32_t font, std::string_view text, double& width, double& height) {
  width = height = 0;
  Font* f = impl_->Find(font);
  if (!f) return;
  width = static_cast<double>(TextAdvance(*f->instance, text));
  height = f->instance->CellHeight();
}

PenMove FontBook::Draw(std::uint32_t font, TextSink sink, const Rect& clip, double x, double y,
                       std::string_view text, std::uint32_t colour, std::int64_t background) {
  Font* f = impl_->Find(font);
  if (!f) return {};
  FontInstance& inst = *f->instance;
  const Rect cut = clip.Intersect(sink.Bounds());
  if (sink.List()) sink.List()->Keep(f->instance);
  x = OnPlane(x), y = OnPlane(y);
  std::size_t second = 0;
  const char32_t first = text.empty() ? 0 : NextCharacter(text, second);
  if (second == text.size() && !text.empty() && background < 0 &&
      (f->style & (kUnderline | kStrikeOut)) == 0 && !cut.Empty()) {
    BlendPlaced(sink, cut, SinglePen(inst, cut).Place(x, y, first), colour);
    const auto advance = static_cast<double>(inst.Advance(first));
    return {advance * inst.Cos(), advance * -inst.Sin()};
  }
  const Axes ax = AxesOf(inst);
  const auto width = static_cast<double>(TextAdvance(inst, text));
  if (background >= 0) {
    const std::int32_t left = RoundHalfEven(x), top = RoundHalfEven(y);
    sink.Box(cut, Rect{left, top, RoundHalfEven(left + width), top + inst.CellHeight()},
             static_cast<std::uint32_t>(background));
  }
  if (!cut.Empty() && !text.empty()) {
    double baseX = x + inst.Ascent() * ax.downX, baseY = y + inst.Ascent() * ax.downY;
    if (inst.Angle() == 0) {
      baseX = RoundHalfEven(x);
      baseY = RoundHalfEven(y) + inst.Ascent();
      DrawStraight(inst, sink, cut, static_cast<std::int32_t>(baseX),
                   static_cast<std::int32_t>(baseY), text, colour);
    } else {
      DrawTurned(inst, sink, cut, baseX, baseY, text, colour);
    }
    if ((f->style & (kUnderline | kStrikeOut)) != 0)
      impl_->DrawBars(*f, sink, cut, baseX, baseY, ax, width, colour);
  }
  return {width * ax.alongX, width * ax.alongY};
}

// Each character is drawn as Draw draws a text of one character, and the position moves on as
// Print moves it after each, in the same arithmetic, so the pixels and the end position are
// those of a Draw per character.
std::size_t FontBook::DrawEach(std::uint32_t font, TextSink sink, const Rect& clip, double originX,
                               double originY, double& x, double& y, std::string_view text,
                               std::span<const std::uint32_t> colours) {
  Font* f = impl_->Find(font);
  if (!f || text.empty() || colours.empty()) return 0;
  const Rect cut = clip.Intersect(sink.Bounds());
  double px = x, py = y;
  std::size_t at = 0;
  if (cut.Empty() || (f->style & (kUnderline | kStrikeOut)) != 0) {
    for (std::size_t i = 0; i < colours.size() && at < text.size(); ++i) {
      const std::size_t from = at;
      NextCharacter(text, at);
      const PenMove move = Draw(font, sink, clip, originX + px, originY + py,
                                text.substr(from, at - from), colours[i]);
      px += move.dx;
      py += move.dy;
    }
  } else {
    // Each glyph is looked up before the one before it is blended, so that its memory is on its
    // way while the blend runs. A character far left of the cut, and every one after the pens
    // have passed the cut (until an advance goes back), only moves the position.
    FontInstance& inst = *f->instance;
    if (sink.List()) sink.List()->Keep(f->instance);
    const SinglePen pen(inst, cut);
    const double alongX = inst.Cos(), alongY = -inst.Sin();
    PlacedGlyph held;
    std::uint32_t heldColour = 0;
    const double leftOfReach = pen.LeftOfReach();
    constexpr double kEverywhere = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < colours.size() && at < text.size(); ++i) {
      const char32_t cp = NextCharacter(text, at);
      const std::int32_t advance = inst.Advance(cp);
      const bool far = originX + px < leftOfReach;
      bool passed = false;
      if (!far) {
        const SinglePen::Pen p = pen.At(OnPlane(originX + px), OnPlane(originY + py));
        if (!pen.Misses(p)) {
          const PlacedGlyph g = pen.PlaceInReach(p, cp);
          BlendPlaced(sink, cut, held, heldColour);
          held = g;
          heldColour = colours[i];
        } else {
          passed = pen.Passed(p);
        }
      }
      px += static_cast<double>(advance) * alongX;
      py += static_cast<double>(advance) * alongY;
      if ((far || passed) && advance >= 0) {
        const PassedOver rest = PassOver(inst, text, at, colours.size() - i - 1, alongX, alongY,
                                         originX, far ? leftOfReach : kEverywhere, px, py);
        i += rest.count;
        px = rest.px;
        py = rest.py;
      }
    }
    BlendPlaced(sink, cut, held, heldColour);
  }
  x = px;
  y = py;
  return at;
}

}  // namespace vetrina
