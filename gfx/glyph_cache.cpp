// FreeType faces, metrics and glyph images for FontBook.
#include "gfx/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <optional>

namespace vetrina {
namespace {

constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::size_t kFaceCapacity = 24;
constexpr std::size_t kInstanceCapacity = 4096;
// A frame's own glyphs take a few MB; beyond that, more bytes hold more past angles of the rocking
// fonts, which a run meets again only near the ends of a swing, mostly after the cache has let
// them go anyway: a 6000-frame run at 1920 x 1080 takes as long with 10 MB as with 16 (6.7 and
// 6.6 s), and a 3840 x 2160 run at 192 dpi as long with 8 MB as with 24, while the window's peak
// memory falls by 7 MB from 16 MB to 10.
constexpr std::size_t kInstanceBytes = std::size_t{10} << 20;
constexpr std::size_t kTurningInstances = 16;  // that keep their turned outlines
constexpr double kItalicShear = 0.2;           // synthesized italic: x += 0.2 y

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct GlyphDeleter {
  void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

LibraryPtr NewLibrary() {
  FT_Library l = nullptr;
  if (FT_Init_FreeType(&l) != 0) return nullptr;
  return LibraryPtr(l);
}

std::int32_t CeilPixels(FT_Pos v) { return static_cast<std::int32_t>((v + 63) >> 6); }
double Pixels(FT_Pos v) { return static_cast<double>(v) / 64.0; }
FT_Fixed Fixed(double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); }

// Gives g a width x height coverage image from store, its bytes unset for the caller to write.
std::uint8_t* Allot(GlyphImage& g, std::int32_t width, std::int32_t height,
                    std::pmr::memory_resource& store) {
  static std::atomic<std::uint64_t> serials{0};
  g.width = width;
  g.height = height;
  g.serial = ++serials;
  auto* coverage = static_cast<std::uint8_t*>(
      store.allocate(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 1));
  g.coverage = coverage;
  return coverage;
}

// The inked columns of each row, so blending skips the blank ends of rows (wide for turned
// glyphs).
void FindSpans(GlyphImage& g, std::pmr::memory_resource& store) {
  auto* spans = static_cast<std::uint16_t*>(store.allocate(
      2 * static_cast<std::size_t>(g.height) * sizeof(std::uint16_t), alignof(std::uint16_t)));
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* row = g.coverage + static_cast<std::size_t>(y) * g.width;
    std::int32_t first = 0, end = g.width;
    while (first < end && row[first] == 0) ++first;
    while (end > first && row[end - 1] == 0) --end;
    spans[2 * y] = static_cast<std::uint16_t>(first);
    spans[2 * y + 1] = static_cast<std::uint16_t>(end);
  }
  g.spans = spans;
}

}  // namespace

std::uint32_t UnicodeOfCp1252(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// A face at one pixel size, with the outlines it has loaded: hinting works on the unturned outline
// at this size, so every angle and pen bin of the face shares one load of each glyph.
struct SizedFace {
  std::shared_ptr<FT_LibraryRec_> library;  // outlives the face and the outlines
  std::shared_ptr<GlyphBlocks> blocks;      // glyph memory of the face's instances
  FacePtr face;
  GlyphPtr outlines[256];  // per Windows-1252 byte, loaded when first turned
  bool tried[256] = {};
  std::optional<std::int32_t> advances[256];  // per byte, as Advance gives them, once known

  // The advance in whole pixels of the unturned, not emboldened glyph of byte; nothing when the
  // glyph cannot be loaded. The same for every angle and style of the face at this size, so it
  // is loaded once for all of them.
  std::optional<std::int32_t> Advance(std::uint8_t byte) {
    if (!advanceTried[byte]) {
      advanceTried[byte] = true;
      FT_Face f = face.get();
      FT_Set_Transform(f, nullptr, nullptr);
      if (FT_Load_Glyph(f, FT_Get_Char_Index(f, UnicodeOfCp1252(byte)),
                        FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
        advances[byte] = static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
    }
    return advances[byte];
  }
  bool advanceTried[256] = {};

  // The hinted, unturned outline of byte's glyph emboldened by strength (26.6), made once for all
  // the angles of the face's synthesized bold (strength depends on the face at this size alone);
  // nullptr when the glyph cannot be loaded.
  FT_Glyph BoldOutline(std::uint8_t byte, std::uint32_t glyphIndex, FT_Pos strength) {
    if (!boldTried[byte]) {
      boldTried[byte] = true;
      FT_Glyph base = Outline(byte, glyphIndex), copy = nullptr;
      if (base && FT_Glyph_Copy(base, &copy) == 0) {
        bold[byte].reset(copy);
        FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, strength);
      }
    }
    return bold[byte].get();
  }
  GlyphPtr bold[256];
  bool boldTried[256] = {};

  // The hinted, unturned outline of byte's glyph; nullptr when it cannot be loaded.
  FT_Glyph Outline(std::uint8_t byte, std::uint32_t glyphIndex) {
    if (!tried[byte]) {
      tried[byte] = true;
      FT_Face f = face.get();
      FT_Glyph g = nullptr;
      FT_Set_Transform(f, nullptr, nullptr);
      if (FT_Load_Glyph(f, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
          f->glyph->format == FT_GLYPH_FORMAT_OUTLINE && FT_Get_Glyph(f->glyph, &g) == 0)
        outlines[byte].reset(g);
    }
    return outlines[byte].get();
  }
};

using FaceKey = std::tuple<std::string, std::int32_t, std::int32_t>;

struct GlyphCache::Impl {
  std::shared_ptr<FT_LibraryRec_> library{NewLibrary().release(), LibraryDeleter{}};
  std::shared_ptr<GlyphBlocks> blocks = std::make_shared<GlyphBlocks>();
  // The newest instances, which keep their turned outlines: a frame's rocking fonts draw their
  // glyphs at several bins while they are new, seldom after.
  std::deque<std::weak_ptr<FontInstance>> newest;
  LruCache<FaceKey, std::shared_ptr<SizedFace>> faces{kFaceCapacity};
  LruCache<InstanceKey, std::shared_ptr<FontInstance>> instances{kInstanceCapacity};
  std::size_t imageBytes = 0;  // the glyph images' bytes of the instances cached

  std::shared_ptr<SizedFace> Face(const InstanceKey& k) {
    FaceKey fk{k.file, k.index, k.em};
    if (auto* f = faces.Find(fk)) return *f;
    FT_Face raw = nullptr;
    if (!library || FT_New_Face(library.get(), k.file.c_str(), k.index, &raw) != 0) return nullptr;
    auto sized = std::make_shared<SizedFace>();
    sized->library = library;
    sized->blocks = blocks;
    sized->face.reset(raw);
    if (FT_Set_Pixel_Sizes(raw, 0, static_cast<FT_UInt>(k.em)) != 0) return nullptr;
    return faces.Put(fk, sized);
  }
};

GlyphBlocks::Block GlyphBlocks::Take() {
  if (free_.empty()) return std::make_unique_for_overwrite<std::byte[]>(kBlockBytes);
  Block block = std::move(free_.back());
  free_.pop_back();
  return block;
}

void GlyphBlocks::Give(Block block) {
  if (free_.size() < kKeptBlocks) free_.push_back(std::move(block));
}

GlyphStore::~GlyphStore() {
  Tally(nullptr);
  for (GlyphBlocks::Block& block : held_) blocks_->Give(std::move(block));
}

void GlyphStore::Tally(std::size_t* tally) {
  if (tally_) *tally_ -= bytes_;
  tally_ = tally;
  if (tally_) *tally_ += bytes_;
}

void* GlyphStore::do_allocate(std::size_t bytes, std::size_t alignment) {
  constexpr std::size_t kBlock = GlyphBlocks::kBlockBytes;
  if (bytes > kBlock / 2) {
    own_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    bytes_ += bytes;
    if (tally_) *tally_ += bytes;
    return own_.back().get();
  }
  std::size_t at = (used_ + alignment - 1) / alignment * alignment;
  if (at + bytes > kBlock) {
    held_.push_back(blocks_->Take());
    bytes_ += kBlock;
    if (tally_) *tally_ += kBlock;
    at = 0;
  }
  used_ = at + bytes;
  return held_.back().get() + at;
}

GlyphCache::GlyphCache() : impl_(std::make_unique<Impl>()) {}
GlyphCache::~GlyphCache() {
  // Instances still held elsewhere outlive the tally.
  impl_->instances.ForEach([](const auto& i) { i->Tally(nullptr); });
}

std::shared_ptr<FontInstance> GlyphCache::Instance(const InstanceKey& key) {
  if (auto* found = impl_->instances.Find(key)) return *found;
  auto face = impl_->Face(key);
  if (!face) return nullptr;
  auto made = std::make_shared<FontInstance>(std::move(face), key);
  impl_->newest.push_back(made);
  if (impl_->newest.size() > kTurningInstances) {
    if (auto old = impl_->newest.front().lock()) old->DropTurnedOutlines();
    impl_->newest.pop_front();
  }
  // The cached instances' bytes (FontInstance::Bytes summed): their glyph images, kept by a
  // tally, and the instances themselves.
  const auto forget = [](const std::shared_ptr<FontInstance>& i) { i->Tally(nullptr); };
  made->Tally(&impl_->imageBytes);
  impl_->instances.Put(key, made, forget);
  impl_->instances.ShrinkWhile(
      [this] {
        return impl_->imageBytes + impl_->instances.Size() * sizeof(FontInstance) > kInstanceBytes;
      },
      forget);
  return made;
}

FontInstance::FontInstance(std::shared_ptr<SizedFace> face, const InstanceKey& key)
    : face_(std::move(face)),
      em_(key.em),
      angle_(key.angle),
      bold_(key.bold),
      italic_(key.italic),
      bins_(key.angle == 0 ? 1 : kBins),
      store_(face_->blocks) {
  const double radians = angle_ / 10.0 * std::numbers::pi / 180.0;
  cos_ = angle_ == 0 ? 1.0 : std::cos(radians);
  sin_ = angle_ == 0 ? 0.0 : std::sin(radians);
  FT_Face f = face_->face.get();
  const FT_Size_Metrics& m = f->size->metrics;
  ascent_ = CeilPixels(m.ascender);
  cellHeight_ = ascent_ + CeilPixels(-m.descender);
  if (cellHeight_ <= 0) cellHeight_ = CeilPixels(m.height);
  const bool scalable = FT_IS_SCALABLE(f);
  if (bold_ && scalable)
    boldStrength_ = static_cast<std::int32_t>(FT_MulFix(f->units_per_EM, m.y_scale) / 24);
  double thickness = scalable ? Pixels(FT_MulFix(f->underline_thickness, m.y_scale)) : em_ / 14.0;
  thickness = std::max(1.0, std::round(thickness));
  double under = scalable ? -Pixels(FT_MulFix(f->underline_position, m.y_scale)) : em_ / 10.0;
  // Kept within the cell's descent, as a line's own underline should be.
  const double lowest = (cellHeight_ - ascent_) - thickness / 2;
  underline_ = {std::max(std::min(under, lowest), thickness / 2), thickness};
  double xHeight = em_ * 0.5;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 && os2->version >= 2 && os2->sxHeight > 0 && scalable)
    xHeight = Pixels(FT_MulFix(os2->sxHeight, m.y_scale));
  strikeOut_ = {-xHeight / 2, thickness};
  reach_ = cellHeight_ + em_ + 2;
}

struct FontInstance::TurnedOutlines {
  GlyphPtr glyphs[256];
  bool tried[256] = {};
};

void FontInstance::DropTurnedOutlines() { turned_.reset(); }

FontInstance::~FontInstance() = default;

GlyphImage** FontInstance::NewSlots() {
  const std::size_t n = bins_ * bins_;
  auto** slots =
      static_cast<GlyphImage**>(store_.allocate(n * sizeof(GlyphImage*), alignof(GlyphImage*)));
  std::fill_n(slots, n, nullptr);
  return slots;
}

// The rendered image of one bin, its vectors drawing on the store.
GlyphImage* FontInstance::NewImage(std::uint8_t byte, std::int32_t binX, std::int32_t binY) {
  void* at = store_.allocate(sizeof(GlyphImage), alignof(GlyphImage));
  GlyphImage* g = std::construct_at(static_cast<GlyphImage*>(at));
  Render(byte, binX, binY, *g);
  return g;
}

std::uint32_t FontInstance::GlyphIndex(std::uint8_t byte) const {
  return FT_Get_Char_Index(face_->face.get(), UnicodeOfCp1252(byte));
}

// The face keeps the advances for all its angles and styles; a synthesized bold adds its strength.
std::int32_t FontInstance::Advance(std::uint8_t byte) {
  const std::optional<std::int32_t> loaded = face_->Advance(byte);
  if (!loaded) return 0;
  std::int32_t advance = *loaded;
  if (bold_) advance += std::max(1, (boldStrength_ + 32) >> 6);
  return std::max(0, advance);
}

namespace {

// Turn (counter-clockwise, y up) after the shear of a synthesized italic: [c -s; s c] x [1 sh; 0
// 1].
FT_Matrix TurnMatrix(double c, double s, bool italic) {
  const double shear = italic ? kItalicShear : 0.0;
  return {Fixed(c), Fixed(c * shear - s), Fixed(s), Fixed(s * shear + c)};
}

// The pen's sub-pixel bin as a move in 26.6 units (y up).
FT_Vector BinDelta(std::int32_t binX, std::int32_t binY) {
  return {binX * 64 / FontInstance::kBins, -binY * 64 / FontInstance::kBins};
}

// Copies a rendered bitmap into out, its bytes from store.
void Keep(const FT_Bitmap& b, std::int32_t left, std::int32_t top, GlyphImage& out,
          std::pmr::memory_resource& store) {
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0) return;
  out.left = left;
  out.top = -top;
  std::uint8_t* coverage =
      Allot(out, static_cast<std::int32_t>(b.width), static_cast<std::int32_t>(b.rows), store);
  for (std::int32_t y = 0; y < out.height; ++y) {
    const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
    std::memcpy(coverage + static_cast<std::size_t>(y) * out.width, row, b.width);
  }
  FindSpans(out, store);
}

}  // namespace

void FontInstance::SetTransform(std::int32_t binX, std::int32_t binY) const {
  FT_Matrix matrix = TurnMatrix(cos_, sin_, italic_);
  FT_Vector delta = BinDelta(binX, binY);
  FT_Set_Transform(face_->face.get(), &matrix, &delta);
}

// The face's shared outline of byte turned and emboldened for this instance, made when the byte's
// first bin is rendered and kept for its other bins: emboldening works on the differences between
// points only, so moving the turned outline to a bin afterwards gives the same points as turning
// it there and emboldening. A turn without a slant takes the face's outline emboldened once for
// all angles: emboldening moves each edge out along its normal, which a turn keeps, so turning
// the emboldened outline draws the same shape, its points rounded to 1/64 pixel before the turn
// instead of after. A slant changes the normals, so a slanted outline is emboldened after it.
// nullptr when the face has no outline for byte.
FT_Glyph FontInstance::TurnedOutline(std::uint8_t byte) {
  if (!turned_) turned_ = std::make_unique<TurnedOutlines>();
  if (turned_->tried[byte]) return turned_->glyphs[byte].get();
  turned_->tried[byte] = true;
  const bool boldFirst = boldStrength_ > 0 && !italic_;
  FT_Glyph base = boldFirst ? face_->BoldOutline(byte, GlyphIndex(byte), boldStrength_)
                            : face_->Outline(byte, GlyphIndex(byte));
  FT_Glyph copy = nullptr;
  if (!base || FT_Glyph_Copy(base, &copy) != 0) return nullptr;
  FT_Matrix matrix = TurnMatrix(cos_, sin_, italic_);
  FT_Glyph_Transform(copy, &matrix, nullptr);
  if (boldStrength_ > 0 && !boldFirst)
    FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, boldStrength_);
  turned_->glyphs[byte].reset(copy);
  return copy;
}

// Turned glyphs start from the instance's turned outline, moved to its bin and rendered straight
// into out's coverage, as FT_Glyph_To_Bitmap renders a moved copy of it: the same pixel box (the
// control box's whole pixels), the same rasterizer. An outline whose contours may overlap takes
// FreeType's own path, which renders it another way. out is a fresh image.
void FontInstance::Render(std::uint8_t byte, std::int32_t binX, std::int32_t binY,
                          GlyphImage& out) {
  if (angle_ == 0 && !italic_) return RenderLoaded(byte, binX, binY, out);
  FT_Glyph turned = TurnedOutline(byte);
  if (!turned) return RenderLoaded(byte, binX, binY, out);
  FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(turned)->outline;
  const FT_Vector delta = BinDelta(binX, binY);
  if (outline.flags & FT_OUTLINE_OVERLAP) return RenderCopy(turned, binX, binY, out);
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const FT_Pos left = (box.xMin + delta.x) >> 6, bottom = (box.yMin + delta.y) >> 6;
  const FT_Pos right = (box.xMax + delta.x + 63) >> 6, top = (box.yMax + delta.y + 63) >> 6;
  if (right <= left || top <= bottom || left < -0x8000 || right > 0x7FFF || bottom < -0x8000 ||
      top > 0x7FFF)
    return;
  std::uint8_t* coverage = Allot(out, static_cast<std::int32_t>(right - left),
                                 static_cast<std::int32_t>(top - bottom), store_);
  std::memset(coverage, 0, out.Coverage().size());  // the rasterizer writes the inked pixels only
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(out.height);
  target.width = static_cast<unsigned>(out.width);
  target.pitch = out.width;
  target.buffer = coverage;
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Raster_Params params{};
  params.target = &target;
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA;
  // Rows are bottom to top for the rasterizer: the box's bottom left pixel is its origin. The
  // outline is moved there and back by whole 26.6 steps, so it is left as it was.
  const FT_Pos dx = delta.x - left * 64, dy = delta.y - bottom * 64;
  FT_Outline_Translate(&outline, dx, dy);
  const FT_Error error = FT_Outline_Render(face_->library.get(), &outline, &params);
  FT_Outline_Translate(&outline, -dx, -dy);
  if (error != 0) {
    out = GlyphImage{};
    return;
  }
  out.left = static_cast<std::int32_t>(left);
  out.top = static_cast<std::int32_t>(-top);
  FindSpans(out, store_);
}

// FreeType's own path: a copy of the turned outline moved to its bin and made a bitmap.
void FontInstance::RenderCopy(FT_Glyph turned, std::int32_t binX, std::int32_t binY,
                              GlyphImage& out) {
  FT_Vector delta = BinDelta(binX, binY);
  FT_Glyph copy = nullptr;
  if (FT_Glyph_Copy(turned, &copy) != 0) return;
  GlyphPtr glyph(copy);
  FT_Glyph_Transform(copy, nullptr, &delta);
  if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return;
  glyph.release();
  glyph.reset(copy);  // now the bitmap glyph
  const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
  Keep(bitmap->bitmap, bitmap->left, bitmap->top, out, store_);
}

void FontInstance::RenderLoaded(std::uint8_t byte, std::int32_t binX, std::int32_t binY,
                                GlyphImage& out) {
  FT_Face f = face_->face.get();
  SetTransform(binX, binY);
  if (FT_Load_Glyph(f, GlyphIndex(byte), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = f->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && boldStrength_ > 0)
    FT_Outline_Embolden(&slot->outline, boldStrength_);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  Keep(slot->bitmap, slot->bitmap_left, slot->bitmap_top, out, store_);
}

}  // namespace vetrina
