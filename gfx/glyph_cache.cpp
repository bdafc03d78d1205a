// FreeType faces, metrics and glyph images for FontBook.
#include "gfx/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <type_traits>
#include <vector>

#include "gfx/glyph_file.h"

namespace vetrina {
namespace {

constexpr std::size_t kFaceCapacity = 24;
constexpr std::size_t kInstanceCapacity = 4096;
constexpr double kItalicShear = 0.2;  // synthesized italic: x += 0.2 y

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
// glyphs); for an image whose coverage is kept here (the X server needs none).
void FindSpans(GlyphImage& g, std::pmr::memory_resource& store) {
  if (!g.coverage) return;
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

// Whether a face that lacks cp should draw it from another: not for the control characters,
// which no face draws.
bool WantsFallback(char32_t cp) { return cp >= 0x20 && !(cp >= 0x7F && cp < 0xA0); }

// The advance of a character as a face at one size has it.
struct FaceAdvance {
  std::int32_t pixels = 0;
  bool known = false;    // asked for already
  bool loaded = false;   // pixels is the glyph's advance (else the glyph cannot be loaded)
  bool lacking = false;  // the face has no glyph of its own for the character
};

// x times the 16.16 factor f, rounded half away from zero: FreeType's FT_MulFix, inlined.
constexpr FT_Pos MulFix(FT_Pos x, FT_Fixed f) {
  const std::int64_t product = static_cast<std::int64_t>(x) * f;
  return static_cast<FT_Pos>((product + 0x8000 - (product < 0 ? 1 : 0)) >> 16);
}

// Room for one outline, kept and reused by every render of a turned glyph, so that a render
// allocates nothing.
class OutlineRoom {
 public:
  // source's points turned by matrix (each as FT_Vector_Transform turns it), its contours and
  // tags as they are, and its control box; valid until the next call.
  FT_Outline& Turned(const FT_Outline& source, const FT_Matrix& matrix, FT_BBox& box) {
    const auto points = static_cast<std::size_t>(source.n_points);
    const auto contours = static_cast<std::size_t>(source.n_contours);
    if (points_.size() < points) points_.resize(points), tags_.resize(points);
    if (contours_.size() < contours) contours_.resize(contours);
    box = {0, 0, 0, 0};
    for (std::size_t i = 0; i < points; ++i) {
      const FT_Vector v = source.points[i];
      const FT_Vector t{MulFix(v.x, matrix.xx) + MulFix(v.y, matrix.xy),
                        MulFix(v.x, matrix.yx) + MulFix(v.y, matrix.yy)};
      points_[i] = t;
      if (i == 0) box = {t.x, t.y, t.x, t.y};
      box = {std::min(box.xMin, t.x), std::min(box.yMin, t.y), std::max(box.xMax, t.x),
             std::max(box.yMax, t.y)};
    }
    std::copy_n(source.tags, points, tags_.data());
    std::copy_n(source.contours, contours, contours_.data());
    outline_ = source;
    outline_.points = points_.data();
    outline_.tags = tags_.data();
    outline_.contours = contours_.data();
    outline_.flags = source.flags & ~FT_OUTLINE_OWNER;
    return outline_;
  }

 private:
  std::vector<FT_Vector> points_;
  std::vector<char> tags_;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::contours)>> contours_;
  FT_Outline outline_{};
};

}  // namespace

// An outline's control box in 26.6 units, when known and the character has an outline.
struct OutlineBox {
  std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool known = false, outlined = false;
};

// A face at one pixel size, with the outlines it has loaded: hinting works on the unturned outline
// at this size, so every angle and pen bin of the face shares one load of each glyph.
struct SizedFace {
  std::shared_ptr<FT_LibraryRec_> library;   // outlives the face and the outlines
  std::shared_ptr<GlyphBlocks> blocks;       // glyph memory of the face's instances
  std::shared_ptr<GlyphBlocks> smallBlocks;  // theirs whose images a keeper holds
  FacePtr face;
  CodePointMap<GlyphPtr> outlines;  // per character, loaded when first turned
  CodePointMap<bool> tried;
  CodePointMap<FaceAdvance> advances;  // per character, as Advance gives them, once known
  // The advances of the first code points that the face has and loads, known so far (-1: not
  // known, lacking or not loaded), for FontInstance::Advance's short path.
  std::array<std::int32_t, FontInstance::kQuickAdvances> quickAdvances = [] {
    std::array<std::int32_t, FontInstance::kQuickAdvances> unknown;
    unknown.fill(-1);
    return unknown;
  }();
  OutlineRoom turning;         // the outline being turned for a render
  std::uint64_t identity = 0;  // the glyph file's name of it (FaceIdentity)

  // The advance in whole pixels of the unturned, not emboldened glyph of cp, and whether the face
  // lacks cp. The same for every angle and style of the face at this size, so it is loaded once.
  const FaceAdvance& Advance(char32_t cp) {
    FaceAdvance& a = advances[cp];
    if (!a.known) {
      a.known = true;
      FT_Face f = face.get();
      const FT_UInt index = FT_Get_Char_Index(f, cp);
      a.lacking = index == 0 && WantsFallback(cp);
      FT_Set_Transform(f, nullptr, nullptr);
      if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        a.loaded = true;
        a.pixels = static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
      }
      if (cp < quickAdvances.size() && a.loaded && !a.lacking && a.pixels >= 0)
        quickAdvances[cp] = a.pixels;
    }
    return a;
  }

  // The hinted, unturned outline of cp's glyph emboldened by strength (26.6), made once for all
  // the angles of the face's synthesized bold (strength depends on the face at this size alone);
  // nullptr when the glyph cannot be loaded.
  FT_Glyph BoldOutline(char32_t cp, std::uint32_t glyphIndex, FT_Pos strength) {
    bool& triedBold = boldTried[cp];
    if (!triedBold) {
      triedBold = true;
      FT_Glyph base = Outline(cp, glyphIndex), copy = nullptr;
      if (base && FT_Glyph_Copy(base, &copy) == 0) {
        bold[cp].reset(copy);
        FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, strength);
      }
    }
    return bold[cp].get();
  }
  CodePointMap<GlyphPtr> bold;
  CodePointMap<bool> boldTried;

  // The control box of cp's base outline (BoldOutline's when strength > 0, else Outline's), once
  // per face: whether a turned glyph may meet an area is asked of the glyphs beside a clip's
  // edges at every frame.
  const OutlineBox& Box(char32_t cp, FT_Pos strength) {
    std::unique_ptr<CodePointMap<OutlineBox>>& boxes = strength > 0 ? boldBoxes : plainBoxes;
    if (!boxes) boxes = std::make_unique<CodePointMap<OutlineBox>>();
    OutlineBox& b = (*boxes)[cp];
    if (!b.known) {
      b.known = true;
      const FT_UInt index = FT_Get_Char_Index(face.get(), cp);
      if (FT_Glyph g = strength > 0 ? BoldOutline(cp, index, strength) : Outline(cp, index)) {
        FT_BBox box;
        FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(g)->outline, &box);
        b.outlined = true;
        b.xMin = static_cast<std::int32_t>(box.xMin), b.yMin = static_cast<std::int32_t>(box.yMin);
        b.xMax = static_cast<std::int32_t>(box.xMax), b.yMax = static_cast<std::int32_t>(box.yMax);
      }
    }
    return b;
  }
  std::unique_ptr<CodePointMap<OutlineBox>> plainBoxes, boldBoxes;

  // The hinted, unturned outline of cp's glyph; nullptr when it cannot be loaded.
  FT_Glyph Outline(char32_t cp, std::uint32_t glyphIndex) {
    bool& triedOutline = tried[cp];
    if (!triedOutline) {
      triedOutline = true;
      FT_Face f = face.get();
      FT_Glyph g = nullptr;
      FT_Set_Transform(f, nullptr, nullptr);
      if (FT_Load_Glyph(f, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
          f->glyph->format == FT_GLYPH_FORMAT_OUTLINE && FT_Get_Glyph(f->glyph, &g) == 0)
        outlines[cp].reset(g);
    }
    return outlines[cp].get();
  }
};

using FaceKey = std::tuple<std::string, std::int32_t, std::int32_t>;

struct CacheState {
  std::shared_ptr<FT_LibraryRec_> library{NewLibrary().release(), LibraryDeleter{}};
  std::shared_ptr<GlyphBlocks> blocks = std::make_shared<GlyphBlocks>();
  std::shared_ptr<GlyphBlocks> smallBlocks =
      std::make_shared<GlyphBlocks>(GlyphBlocks::kSmallBlockBytes);
  FallbackFinder finder;
  LruCache<FaceKey, std::shared_ptr<SizedFace>> faces{kFaceCapacity};
  LruCache<InstanceKey, std::shared_ptr<FontInstance>> instances{kInstanceCapacity};
  GlyphTally imageBytes;  // the glyph images' bytes of the instances cached
  std::size_t byteBound = kGlyphCacheBytes;
  std::shared_ptr<GlyphKeeping> keeping;  // of the instances made now, where there is a keeper
  std::shared_ptr<GlyphFile> file;        // the turned instances made now read and write

  std::shared_ptr<SizedFace> Face(const InstanceKey& k) {
    FaceKey fk{k.file, k.index, k.em};
    if (auto* f = faces.Find(fk)) return *f;
    FT_Face raw = nullptr;
    if (!library || FT_New_Face(library.get(), k.file.c_str(), k.index, &raw) != 0) return nullptr;
    auto sized = std::make_shared<SizedFace>();
    sized->library = library;
    sized->blocks = blocks;
    sized->smallBlocks = smallBlocks;
    sized->face.reset(raw);
    if (FT_Set_Pixel_Sizes(raw, 0, static_cast<FT_UInt>(k.em)) != 0) return nullptr;
    sized->identity = FaceIdentity(k.file, k.index, k.em);
    return faces.Put(fk, sized);
  }

  // An instance made for key, or nullptr when its face cannot be loaded.
  std::unique_ptr<FontInstance> Make(const InstanceKey& key,
                                     const std::shared_ptr<CacheState>& self) {
    auto face = Face(key);
    if (!face) return nullptr;
    return std::make_unique<FontInstance>(std::move(face), key, self);
  }

  std::shared_ptr<FontInstance> Instance(const InstanceKey& key,
                                         const std::shared_ptr<CacheState>& self) {
    if (auto* found = instances.Find(key)) return *found;
    std::shared_ptr<FontInstance> made = Make(key, self);
    if (!made) return nullptr;
    // The cached instances' bytes (FontInstance::Bytes summed): their glyph images, kept by a
    // tally, and the instances themselves.
    const auto forget = [](const std::shared_ptr<FontInstance>& i) { i->Tally(nullptr); };
    made->Tally(&imageBytes);
    instances.Put(key, made, forget);
    instances.ShrinkWhile(
        [this] {
          return imageBytes.own + instances.Size() * sizeof(FontInstance) > byteBound ||
                 imageBytes.kept > byteBound + kKeptMoreBytes;
        },
        forget);
    return made;
  }
};

GlyphBlocks::Block GlyphBlocks::Take() {
  if (free_.empty()) return std::make_unique_for_overwrite<std::byte[]>(blockBytes_);
  Block block = std::move(free_.back());
  free_.pop_back();
  return block;
}

void GlyphBlocks::Give(Block block) {
  if (free_.size() < kSpareBytes / blockBytes_) free_.push_back(std::move(block));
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
  const std::size_t kBlock = blocks_->BlockBytes();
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

GlyphCache::GlyphCache(FallbackFinder finder) : state_(std::make_shared<CacheState>()) {
  state_->finder = std::move(finder);
}

void GlyphCache::SetByteBound(std::size_t bytes) { state_->byteBound = bytes; }

void GlyphCache::KeepImagesIn(GlyphKeeper* keeper) {
  if (state_->keeping) *state_->keeping = GlyphKeeping{};
  state_->keeping = keeper ? std::make_shared<GlyphKeeping>(GlyphKeeping{keeper}) : nullptr;
}

void GlyphCache::SetCoverageWanted(bool wanted) {
  if (state_->keeping) state_->keeping->coverageWanted = wanted;
}

bool GlyphCache::UseFile(const std::string& path) {
  FT_Int major = 0, minor = 0, patch = 0;
  if (state_->library) FT_Library_Version(state_->library.get(), &major, &minor, &patch);
  const auto version = static_cast<std::uint32_t>(major << 16 | minor << 8 | patch);
  state_->file = GlyphFile::Open(path, version);
  return state_->file != nullptr;
}

GlyphCache::~GlyphCache() {
  // Instances still held elsewhere outlive the tally.
  state_->instances.ForEach([](const auto& i) { i->Tally(nullptr); });
}

std::shared_ptr<FontInstance> GlyphCache::Instance(const InstanceKey& key) {
  return state_->Instance(key, state_);
}

namespace {
std::shared_ptr<GlyphKeeping> KeepingOf(const std::weak_ptr<CacheState>& cache) {
  const std::shared_ptr<CacheState> state = cache.lock();
  return state ? state->keeping : nullptr;
}
std::shared_ptr<GlyphFile> FileOf(const std::weak_ptr<CacheState>& cache) {
  const std::shared_ptr<CacheState> state = cache.lock();
  return state ? state->file : nullptr;
}
}  // namespace

FontInstance::FontInstance(std::shared_ptr<SizedFace> face, const InstanceKey& key,
                           std::weak_ptr<CacheState> cache)
    : face_(std::move(face)),
      key_(key),
      cache_(std::move(cache)),
      keeping_(KeepingOf(cache_)),
      file_(key.angle != 0 || key.italic ? FileOf(cache_) : nullptr),
      identity_(InstanceIdentity(face_->identity, key.angle, key.bold, key.italic)),
      em_(key.em),
      angle_(key.angle),
      bold_(key.bold),
      italic_(key.italic),
      bins_(key.angle == 0 ? 1 : kBins),
      store_(keeping_ ? face_->smallBlocks : face_->blocks) {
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
  if (bold_) boldAdvance_ = std::max(1, (boldStrength_ + 32) >> 6);
  quickAdvances_ = face_->quickAdvances.data();
}

FontInstance::~FontInstance() {
  Tally(nullptr);
  if (keeping_ && keeping_->keeper && !kept_.empty()) keeping_->keeper->Forget(kept_);
}

std::size_t FontInstance::KeptBytes() const {
  std::size_t bytes = keptBytes_;
  for (const auto& other : borrowed_) bytes += other->KeptBytes();
  return bytes;
}

void FontInstance::Tally(GlyphTally* tally) {
  if (tally_) tally_->kept -= keptBytes_;
  tally_ = tally;
  if (tally_) tally_->kept += keptBytes_;
  store_.Tally(tally ? &tally->own : nullptr);
  for (const auto& other : borrowed_) other->Tally(tally);
}

const GlyphImage** FontInstance::NewSlots() {
  const std::size_t n = bins_ * bins_;
  auto** slots = static_cast<const GlyphImage**>(
      store_.allocate(n * sizeof(GlyphImage*), alignof(GlyphImage*)));
  std::fill_n(slots, n, nullptr);
  return slots;
}

// The rendered image of one bin, its vectors drawing on the store; a character the face lacks is
// the fallback instance's image.
const GlyphImage* FontInstance::NewImage(char32_t cp, std::int32_t binX, std::int32_t binY) {
  if (face_->Advance(cp).lacking) {
    if (FontInstance* other = FallbackFor(cp)) return &other->Glyph(cp, binX, binY);
  }
  void* at = store_.allocate(sizeof(GlyphImage), alignof(GlyphImage));
  GlyphImage* g = std::construct_at(static_cast<GlyphImage*>(at));
  if (!keeping_ || !keeping_->keeper) {
    Render(cp, binX, binY, *g, store_);
    FindSpans(*g, store_);
    return g;
  }
  // Rendered into blocks that go back when the keeper has the image, unless it is wanted here.
  const bool wanted = keeping_->coverageWanted;
  GlyphStore scratch(face_->blocks);
  Render(cp, binX, binY, *g, wanted ? static_cast<std::pmr::memory_resource&>(store_) : scratch);
  if (g->width != 0) {
    g->kept = keeping_->keeper->Keep(*g);
    kept_.push_back(g->kept);
    const std::size_t bytes = GlyphKeeper::BytesFor(g->width, g->height);
    keptBytes_ += bytes;
    if (tally_) tally_->kept += bytes;
  }
  if (wanted)
    FindSpans(*g, store_);
  else
    g->coverage = nullptr;
  return g;
}

// The coverage of an image that a keeper holds, rendered again into the store of the instance
// that drew it (a fallback's, for a character the face lacks) for a drawing that wants it; the
// image stays the one the keeper knows (its serial and name).
void FontInstance::Refill(char32_t cp, std::int32_t binX, std::int32_t binY, const GlyphImage& g) {
  if (face_->Advance(cp).lacking) {
    if (FontInstance* other = FallbackFor(cp)) return other->Refill(cp, binX, binY, g);
  }
  GlyphImage& image = const_cast<GlyphImage&>(g);  // made by this instance, in its store
  const std::uint64_t serial = image.serial;
  const std::uint32_t kept = image.kept;
  Render(cp, binX, binY, image, store_);
  FindSpans(image, store_);
  image.serial = serial;
  image.kept = kept;
}

std::uint32_t FontInstance::GlyphIndex(char32_t cp) const {
  return FT_Get_Char_Index(face_->face.get(), cp);
}

// The face keeps the advances for all its angles and styles; a synthesized bold adds its strength.
std::int32_t FontInstance::LongAdvance(char32_t cp) {
  const FaceAdvance& loaded = face_->Advance(cp);
  if (loaded.lacking) [[unlikely]] {
    if (FontInstance* other = FallbackFor(cp)) return other->Advance(cp);
  }
  if (!loaded.loaded) return 0;
  return std::max(0, loaded.pixels + boldAdvance_);
}

FontInstance* FontInstance::FallbackFor(char32_t cp) {
  if (key_.fallback) return nullptr;
  auto [it, fresh] = fallbacks_.try_emplace(cp, nullptr);
  if (fresh) it->second = FindFallback(cp);
  return it->second;
}

// The finder's face at this em and angle, as a fallback instance of this one's (one for each
// face); taken only when it has a glyph of its own for cp, so that drawing from it never asks
// further.
FontInstance* FontInstance::FindFallback(char32_t cp) {
  const std::shared_ptr<CacheState> cache = cache_.lock();
  if (!cache || !cache->finder) return nullptr;
  FT_Face f = face_->face.get();
  const bool bold = bold_ || (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const bool italic = italic_ || (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  const std::optional<FallbackFace> face =
      cache->finder(f->family_name ? f->family_name : "", bold, italic, cp);
  if (!face) return nullptr;
  const InstanceKey key{face->file, face->index, em_, angle_, face->bold, face->italic, true};
  auto other = std::ranges::find_if(borrowed_, [&](const auto& b) { return b->key_ == key; });
  if (other == borrowed_.end()) {
    std::unique_ptr<FontInstance> made = cache->Make(key, cache);
    if (!made) return nullptr;
    made->Tally(tally_);
    other = borrowed_.insert(borrowed_.end(), std::move(made));
  }
  return (*other)->face_->Advance(cp).lacking ? nullptr : other->get();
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
}

}  // namespace

void FontInstance::SetTransform(std::int32_t binX, std::int32_t binY) const {
  FT_Matrix matrix = TurnMatrix(cos_, sin_, italic_);
  FT_Vector delta = BinDelta(binX, binY);
  FT_Set_Transform(face_->face.get(), &matrix, &delta);
}

// The outline a turned glyph starts from: the face's shared hinted outline of cp, emboldened once
// for all angles when the turn has no slant (emboldening moves each edge out along its normal,
// which a turn keeps, so turning the emboldened outline draws the same shape, its points rounded to
// 1/64 pixel before the turn instead of after). nullptr when the face has no outline for cp.
FT_Glyph FontInstance::BaseOutline(char32_t cp) const {
  if (const std::int32_t strength = BaseStrength(); strength > 0)
    return face_->BoldOutline(cp, GlyphIndex(cp), strength);
  return face_->Outline(cp, GlyphIndex(cp));
}

// A glyph; a turned one from the glyph file when it holds it, else rendered and added to it. One
// read without pixels leaves out as a render without pixels does.
void FontInstance::Render(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
                          std::pmr::memory_resource& store) {
  if (angle_ == 0 && !italic_) return RenderLoaded(cp, binX, binY, out, store);
  if (!file_) return RenderTurned(cp, binX, binY, out, store);
  const GlyphFile::Key key{identity_, static_cast<std::uint32_t>(cp),
                           static_cast<std::uint32_t>(binY * kBins + binX)};
  if (const std::optional<GlyphFile::Image> kept = file_->Read(key)) {
    if (kept->width == 0 || kept->height == 0) return;
    std::uint8_t* coverage = Allot(out, kept->width, kept->height, store);
    std::memcpy(coverage, kept->coverage.data(), kept->coverage.size());
    out.left = kept->left;
    out.top = kept->top;
    return;
  }
  RenderTurned(cp, binX, binY, out, store);
  file_->Add(key, {out.left, out.top, out.width, out.height, out.Coverage()});
}

// A turned glyph: the base outline turned (after the shear of a synthesized italic) into the
// face's room, emboldened after its slant when slanted (a slant changes the normals), moved to
// its bin and rendered straight into out's coverage, as FT_Glyph_To_Bitmap renders such an
// outline: the same pixel box (the control box's whole pixels), the same rasterizer. Emboldening
// works on the differences between points only, so moving after it gives the same points as
// moving first. An outline whose contours may overlap takes FreeType's own path, which renders
// it another way. out is a fresh image.
void FontInstance::RenderTurned(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
                                std::pmr::memory_resource& store) {
  FT_Glyph base = BaseOutline(cp);
  if (!base) return RenderLoaded(cp, binX, binY, out, store);
  const FT_Outline& source = reinterpret_cast<FT_OutlineGlyph>(base)->outline;
  const FT_Vector delta = BinDelta(binX, binY);
  const bool emboldenTurned = boldStrength_ > 0 && italic_;
  if (source.flags & FT_OUTLINE_OVERLAP) return RenderCopy(base, emboldenTurned, delta, out, store);
  FT_BBox box;
  FT_Outline& outline = face_->turning.Turned(source, TurnMatrix(cos_, sin_, italic_), box);
  if (emboldenTurned) {
    FT_Outline_Embolden(&outline, boldStrength_);
    FT_Outline_Get_CBox(&outline, &box);
  }
  const FT_Pos left = (box.xMin + delta.x) >> 6, bottom = (box.yMin + delta.y) >> 6;
  const FT_Pos right = (box.xMax + delta.x + 63) >> 6, top = (box.yMax + delta.y + 63) >> 6;
  if (right <= left || top <= bottom || left < -0x8000 || right > 0x7FFF || bottom < -0x8000 ||
      top > 0x7FFF)
    return;
  std::uint8_t* coverage = Allot(out, static_cast<std::int32_t>(right - left),
                                 static_cast<std::int32_t>(top - bottom), store);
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
  // Rows are bottom to top for the rasterizer: the box's bottom left pixel is its origin.
  FT_Outline_Translate(&outline, delta.x - left * 64, delta.y - bottom * 64);
  if (FT_Outline_Render(face_->library.get(), &outline, &params) != 0) {
    out = GlyphImage{};
    return;
  }
  out.left = static_cast<std::int32_t>(left);
  out.top = static_cast<std::int32_t>(-top);
}

// The turned points lie within the turned corners of the base outline's control box, give or
// take the rounding of their products (a 26.6 unit); emboldening a slanted outline grows it by at
// most 4 x its strength, FreeType's bound; the image's box is those bounds moved to the bin and
// rounded out to whole pixels. A character drawn by a fallback, or from a loaded glyph, is taken
// as meeting area.
bool FontInstance::MayMeet(char32_t cp, std::int32_t binX, std::int32_t binY,
                           const Rect& area) const {
  if (face_->Advance(cp).lacking) return true;
  const OutlineBox& base = face_->Box(cp, BaseStrength());
  if (!base.outlined) return true;
  const FT_BBox box{base.xMin, base.yMin, base.xMax, base.yMax};
  const FT_Matrix m = TurnMatrix(cos_, sin_, italic_);
  const auto d = [](FT_Pos v) { return static_cast<double>(v); };
  double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
  for (const FT_Pos x : {box.xMin, box.xMax})
    for (const FT_Pos y : {box.yMin, box.yMax}) {
      const double tx = (d(m.xx) * d(x) + d(m.xy) * d(y)) / 65536;
      const double ty = (d(m.yx) * d(x) + d(m.yy) * d(y)) / 65536;
      xMin = std::min(xMin, tx), xMax = std::max(xMax, tx);
      yMin = std::min(yMin, ty), yMax = std::max(yMax, ty);
    }
  const double margin = 2.0 + (boldStrength_ > 0 && italic_ ? 4.0 * boldStrength_ : 0.0);
  const FT_Vector delta = BinDelta(binX, binY);
  const double left = std::floor((xMin - margin + d(delta.x)) / 64);
  const double right = std::ceil((xMax + margin + d(delta.x)) / 64);
  const double bottom = std::floor((yMin - margin + d(delta.y)) / 64);
  const double top = std::ceil((yMax + margin + d(delta.y)) / 64);
  // Rows in screen directions: from -top to -bottom.
  return left < area.right && right > area.left && -top < area.bottom && -bottom > area.top;
}

// FreeType's own path: a copy of the base outline turned, emboldened when asked, moved to its bin
// and made a bitmap.
void FontInstance::RenderCopy(FT_Glyph base, bool embolden, const FT_Vector& delta, GlyphImage& out,
                              std::pmr::memory_resource& store) {
  FT_Glyph copy = nullptr;
  if (FT_Glyph_Copy(base, &copy) != 0) return;
  GlyphPtr glyph(copy);
  FT_Matrix matrix = TurnMatrix(cos_, sin_, italic_);
  FT_Glyph_Transform(copy, &matrix, nullptr);
  if (embolden)
    FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, boldStrength_);
  FT_Vector move = delta;
  FT_Glyph_Transform(copy, nullptr, &move);
  if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return;
  glyph.release();
  glyph.reset(copy);  // now the bitmap glyph
  const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(copy);
  Keep(bitmap->bitmap, bitmap->left, bitmap->top, out, store);
}

void FontInstance::RenderLoaded(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
                                std::pmr::memory_resource& store) {
  FT_Face f = face_->face.get();
  SetTransform(binX, binY);
  if (FT_Load_Glyph(f, GlyphIndex(cp), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = f->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && boldStrength_ > 0)
    FT_Outline_Embolden(&slot->outline, boldStrength_);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  Keep(slot->bitmap, slot->bitmap_left, slot->bitmap_top, out, store);
}

}  // namespace vetrina
