// vetrina: FreeType faces and rendered glyphs for FontBook.
//
// A FontInstance is one face file at one pixel em size, turned by one angle, with bold or italic
// synthesized where the file lacks them. It gives the unturned metrics (ascent, cell height,
// whole-pixel advances, underline and strike-out bars) and the anti-aliased coverage image of
// each character (a code point), rendered once and kept. Turned instances render glyphs at half
// pixel positions (bins), so a turned line stays straight to a quarter pixel. Quarter-pixel bins
// rendered 60 % more glyphs over a 6000-pass run of the presentation (568 000 against 354 000:
// each angle of a rocking font meets most of its characters at most of the bins), for glyphs
// placed at most an eighth of a pixel closer, which frames side by side do not show. A face at
// one pixel size loads and hints each glyph's outline once (and emboldens it once for a
// synthesized bold); each render of a turned glyph turns its points into room the face keeps (a
// slanted one is emboldened after its slant) and moves them to its bin, allocating nothing.
//
// GlyphCache owns the FreeType library and keeps faces and instances in bounded LRU caches, so a
// font that is made and released every frame costs a look-up, not a load. Instances are bounded by
// the bytes they hold (10 MB, checked when an instance is made), not by their number, so the many
// angles of turning fonts stay cached together while small. Instances are shared: a caller keeps
// its shared_ptr as long as it needs the instance.
//
// Characters the face lacks: an instance asks the cache's FallbackFinder (FontBook's fontconfig)
// for a face that has the character, given the face's family and whether the instance is bold
// or italic, and draws it, image and advance, from a fallback instance of that face at the same
// em and angle (its bold and italic synthesized as the finder says), once per character. The
// fallback instances are the instance's own (not cached apart): their glyph images count as its
// bytes and go when it goes, and they look no further themselves. A character no face has, and
// the control characters, are the face's own missing glyph. The cell (ascent, height, bars)
// stays the face's.
//
// Images kept elsewhere: where a back-end keeps glyph images itself (the X server's glyph set, a
// GlyphKeeper given to KeepImagesIn), an instance made from then on hands each image to it when
// rendered and keeps only the image's box and serial, unless the drawing at hand wants the
// coverage too (SetCoverageWanted: drawing into memory, not onto the keeper's window); an image
// without its coverage gets it, rendered again, when a drawing that wants it meets it. The keeper
// lets go of an instance's images when the instance ends. Kept images are bounded apart from the
// cache's own bytes (its bound and kKeptMoreBytes), being memory of another process.
//
// Turned glyphs between runs: given a glyph file (UseFile), the turned instances made from then on
// (an angle, or a synthesized slant) look each glyph up there before they render it, and add each
// one they render (gfx/glyph_file.h). What the file gives is what would be rendered, to the byte.
//
// Glyph memory: an instance keeps its glyph images in a GlyphStore, 8 KB blocks filled in order
// and handed back together when the instance ends, to a list of free blocks that the cache's
// instances share. Rocking fonts make and forget instances every frame once the cache is full;
// their many small images, taken from and given back to the general heap, left holes there
// between longer-lived blocks, and the heap grew all through a long run. Equal blocks kept aside
// are taken again whole, so glyph memory stays at the most the cache has held.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gfx/code_point_map.h"
#include "gfx/lru_cache.h"
#include "system/canvas.h"

struct FT_GlyphRec_;  // FreeType's glyph (FT_Glyph points to one)
struct FT_Vector_;    // FreeType's vector (FT_Vector)

namespace vetrina {

class GlyphFile;

struct InstanceKey {
  std::string file;
  std::int32_t index = 0;
  std::int32_t em = 0;     // pixels
  std::int32_t angle = 0;  // tenths of a degree, 0..3599, counter-clockwise
  bool bold = false;       // synthesize bold
  bool italic = false;     // synthesize italic
  bool fallback = false;   // another instance's fallback, which asks for none itself
  friend bool operator==(const InstanceKey&, const InstanceKey&) = default;
  // The numbers first: the instances of a show mostly differ in them, and a file's path is long
  // (the cache looks a key up among thousands, every frame).
  friend std::strong_ordering operator<=>(const InstanceKey& a, const InstanceKey& b) {
    if (const auto c = std::tie(a.em, a.angle, a.index, a.bold, a.italic, a.fallback) <=>
                       std::tie(b.em, b.angle, b.index, b.bold, b.italic, b.fallback);
        c != 0)
      return c;
    return a.file <=> b.file;
  }
};

// A face that has a character: its file, index, and whether to synthesize bold or italic.
struct FallbackFace {
  std::string file;
  std::int32_t index = 0;
  bool bold = false, italic = false;
};

// The face for a character that a face of family lacks, for a bold or italic request; nothing
// when no face has it.
using FallbackFinder = std::function<std::optional<FallbackFace>(std::string_view family, bool bold,
                                                                 bool italic, char32_t cp)>;

// Coverage image of one glyph: its top-left pixel lies (left, top) from the pen's pixel, in
// screen directions (y down). Its bytes live in the instance's GlyphStore.
struct GlyphImage {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  const std::uint8_t* coverage = nullptr;  // width x height, rows top to bottom
  // Per row, the columns [first, end) outside of which the coverage is 0 (first == end when the
  // whole row is 0).
  const std::uint16_t* spans = nullptr;  // 2 x height: first, end
  // A number no other image of the process had: a back-end that keeps the image (the X server's
  // glyph set) knows it again by this.
  std::uint64_t serial = 0;
  // The name the keeper gave the image when it took it (0: none); a back-end that is not that
  // keeper tells it for another's by the serial.
  std::uint32_t kept = 0;

  // Whether the image has pixels whose coverage is held by a keeper alone.
  bool CoverageElsewhere() const { return coverage == nullptr && width != 0; }

  std::span<const std::uint8_t> Coverage() const {
    return {coverage, static_cast<std::size_t>(width) * static_cast<std::size_t>(height)};
  }
  std::span<const std::uint16_t> Spans() const {
    return {spans, spans ? 2 * static_cast<std::size_t>(height) : 0};
  }
};

// A back-end that keeps glyph images itself, under names of its own.
class GlyphKeeper {
 public:
  virtual ~GlyphKeeper() = default;
  // A fresh image, its coverage there for the call only; the name (not 0) the keeper knows it by
  // from then on, with its serial.
  virtual std::uint32_t Keep(const GlyphImage& image) = 0;
  // The images of these names are not drawn again; the names may be given again.
  virtual void Forget(std::span<const std::uint32_t> names) = 0;
  // What the keeper holds for an image of width x height.
  static std::size_t BytesFor(std::int32_t width, std::int32_t height) {
    return (static_cast<std::size_t>(width) + 3) / 4 * 4 * static_cast<std::size_t>(height);
  }
};

// The keeper of the images of the instances that share it, and whether the drawing now wants
// their coverage all the same. The keeper is gone (nullptr) once its back-end is: the images are
// then the instances' own again, rendered anew when drawn.
struct GlyphKeeping {
  GlyphKeeper* keeper = nullptr;
  bool coverageWanted = true;
};

// The bytes an instance counts against its cache: its own memory, and what a keeper holds for it.
struct GlyphTally {
  std::size_t own = 0, kept = 0;
};

// Equal free blocks of glyph memory, shared by a cache's instances; at most kSpareBytes of them are
// kept (what the instances made and forgotten in a few frames hold), any more are freed. A larger
// list would keep the peak of a burst of forgotten instances aside for good. Instances whose
// images a keeper holds keep only their boxes: kSmallBlockBytes blocks, so that the last one's
// unfilled end is small.
class GlyphBlocks {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{8} << 10;
  static constexpr std::size_t kSmallBlockBytes = std::size_t{1} << 10;
  static constexpr std::size_t kSpareBytes = std::size_t{1} << 20;
  using Block = std::unique_ptr<std::byte[]>;

  explicit GlyphBlocks(std::size_t blockBytes = kBlockBytes) : blockBytes_(blockBytes) {}
  std::size_t BlockBytes() const { return blockBytes_; }
  Block Take();
  void Give(Block block);

 private:
  std::size_t blockBytes_;
  std::vector<Block> free_;
};

// The memory of one instance's glyph images: allocations are cut in order from blocks of
// GlyphBlocks (one larger than half a block gets a block of its own size), nothing is freed
// alone, and the blocks go back to the free list when the store ends.
class GlyphStore final : public std::pmr::memory_resource {
 public:
  explicit GlyphStore(std::shared_ptr<GlyphBlocks> blocks) : blocks_(std::move(blocks)) {}
  ~GlyphStore() override;
  GlyphStore(const GlyphStore&) = delete;
  GlyphStore& operator=(const GlyphStore&) = delete;

  // Bytes of the blocks held.
  std::size_t Bytes() const { return bytes_; }
  // Keeps *tally counting this store's bytes (adds them now and as they grow, takes them away
  // when the store ends or another tally, or none, is given).
  void Tally(std::size_t* tally);

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void*, std::size_t, std::size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::shared_ptr<GlyphBlocks> blocks_;
  std::vector<GlyphBlocks::Block> held_;  // shared blocks, the last one being filled
  std::vector<GlyphBlocks::Block> own_;   // blocks of one large allocation each
  std::size_t used_ = blocks_->BlockBytes(), bytes_ = 0;
  std::size_t* tally_ = nullptr;
};

// A bar along the baseline: offset (pixels below the baseline, to its centre) and thickness.
struct BarMetrics {
  double offset = 0, thickness = 1;
};

struct SizedFace;   // an FT_Face set to one pixel size (glyph_cache.cpp)
struct CacheState;  // the faces and instances of a GlyphCache (glyph_cache.cpp)

class FontInstance {
 public:
  static constexpr std::int32_t kBins = 2;  // positions per pixel of a turned instance, each axis
  static constexpr std::size_t kQuickAdvances = 256;  // code points whose advances the face lists

  FontInstance(std::shared_ptr<SizedFace> face, const InstanceKey& key,
               std::weak_ptr<CacheState> cache = {});
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  std::int32_t Em() const { return em_; }
  std::int32_t Angle() const { return angle_; }
  std::int32_t Ascent() const { return ascent_; }
  std::int32_t CellHeight() const { return cellHeight_; }
  // The whole-pixel advance of cp (what the face has, a synthesized bold's strength added).
  std::int32_t Advance(char32_t cp) {
    if (cp < kQuickAdvances) [[likely]] {
      if (const std::int32_t pixels = quickAdvances_[cp]; pixels >= 0) return pixels + boldAdvance_;
    }
    return LongAdvance(cp);
  }
  BarMetrics Underline() const { return underline_; }
  BarMetrics StrikeOut() const { return strikeOut_; }
  // Distance from the pen beyond which no glyph pixel lies.
  std::int32_t Reach() const { return reach_; }
  // The glyph at pen sub-position (binX, binY), each 0..kBins-1 (always 0, 0 for angle 0); its
  // coverage held by a keeper alone where the drawing does not want it.
  const GlyphImage& Glyph(char32_t cp, std::int32_t binX, std::int32_t binY) {
    const GlyphImage**& images = glyphs_[cp];
    if (!images) images = NewSlots();
    const GlyphImage*& g = images[static_cast<std::size_t>(binY) * bins_ + binX];
    if (!g) g = NewImage(cp, binX, binY);
    if (g->CoverageElsewhere() && keeping_->coverageWanted) [[unlikely]]
      Refill(cp, binX, binY, *g);
    return *g;
  }
  // The glyph at (binX, binY) when its pixels may lie in area (a box about the pen, in screen
  // directions); nullptr, leaving it unrendered, when they surely lie outside: a turned line's
  // glyphs just beyond the edge of a clip would otherwise be rendered (and kept) for nothing.
  const GlyphImage* GlyphMeeting(char32_t cp, std::int32_t binX, std::int32_t binY,
                                 const Rect& area) {
    if (const GlyphImage** images = glyphs_[cp])
      if (const GlyphImage* g = images[static_cast<std::size_t>(binY) * bins_ + binX]) {
        if (g->CoverageElsewhere() && keeping_->coverageWanted) [[unlikely]]
          Refill(cp, binX, binY, *g);
        return g;
      }
    if (!MayMeet(cp, binX, binY, area)) return nullptr;
    return &Glyph(cp, binX, binY);
  }
  // What a keeper holds for it and its fallback instances.
  std::size_t KeptBytes() const;
  // Keeps *tally counting the bytes of the glyph images, its fallback instances' too: in `own`
  // (GlyphStore::Tally), and in `kept` what a keeper holds for them.
  void Tally(GlyphTally* tally);
  // cos and sin of the angle.
  double Cos() const { return cos_; }
  double Sin() const { return sin_; }

 private:
  std::int32_t LongAdvance(char32_t cp);
  const GlyphImage** NewSlots();
  const GlyphImage* NewImage(char32_t cp, std::int32_t binX, std::int32_t binY);
  void Refill(char32_t cp, std::int32_t binX, std::int32_t binY, const GlyphImage& g);
  bool MayMeet(char32_t cp, std::int32_t binX, std::int32_t binY, const Rect& area) const;
  void Render(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
              std::pmr::memory_resource& store);
  void RenderTurned(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
                    std::pmr::memory_resource& store);
  void RenderLoaded(char32_t cp, std::int32_t binX, std::int32_t binY, GlyphImage& out,
                    std::pmr::memory_resource& store);
  void RenderCopy(FT_GlyphRec_* base, bool embolden, const FT_Vector_& delta, GlyphImage& out,
                  std::pmr::memory_resource& store);
  std::uint32_t GlyphIndex(char32_t cp) const;
  void SetTransform(std::int32_t binX, std::int32_t binY) const;
  FT_GlyphRec_* BaseOutline(char32_t cp) const;
  // The emboldening the base outline has (26.6; 0: none): a synthesized bold's, unless slanted.
  std::int32_t BaseStrength() const { return boldStrength_ > 0 && !italic_ ? boldStrength_ : 0; }
  // The fallback instance that draws cp, which the face lacks; nullptr when there is none.
  FontInstance* FallbackFor(char32_t cp);
  FontInstance* FindFallback(char32_t cp);

  std::shared_ptr<SizedFace> face_;
  InstanceKey key_;
  std::weak_ptr<CacheState> cache_;
  std::shared_ptr<GlyphKeeping> keeping_;  // where a keeper holds the images (null: all here)
  std::shared_ptr<GlyphFile> file_;        // where turned glyphs are kept between runs, if any
  std::uint64_t identity_ = 0;             // the file's name of this instance
  std::int32_t em_, angle_;
  bool bold_, italic_;
  std::size_t bins_;  // kBins when turned, else 1
  GlyphStore store_;  // holds the glyph images and their pixels
  std::int32_t ascent_ = 0, cellHeight_ = 0, reach_ = 0, boldStrength_ = 0;  // strength: 26.6
  std::int32_t boldAdvance_ = 0;  // pixels a synthesized bold adds to each advance
  // The face's known advances of the first kQuickAdvances code points (-1: ask LongAdvance).
  const std::int32_t* quickAdvances_ = nullptr;
  BarMetrics underline_, strikeOut_;
  double cos_ = 1, sin_ = 0;
  // Per character, one slot per bin, made when the character is first drawn; each image is made
  // when its bin is first drawn. Slots and images live in store_; a character drawn by a fallback
  // instance points to that instance's images.
  CodePointMap<const GlyphImage**> glyphs_;
  // The fallback instance of each character the face lacks (nullptr: none), and the instances
  // they are, this one's own.
  std::unordered_map<char32_t, FontInstance*> fallbacks_;
  std::vector<std::unique_ptr<FontInstance>> borrowed_;
  GlyphTally* tally_ = nullptr;
  // The names a keeper gave the images, and their bytes there.
  std::vector<std::uint32_t> kept_;
  std::size_t keptBytes_ = 0;
};

// The bytes the cached instances hold by default. A frame's own glyphs take a few MB; beyond
// that, more bytes hold more past angles of the rocking fonts, which a run meets again near the
// ends of a swing. 10 MB keeps the window's peak memory within its aim; a 6000-pass headless run
// of the built-in show at 1920 x 1080 takes a third less time a pass with 38 MB (821 against
// 1238 us) for 28 MB more.
inline constexpr std::size_t kGlyphCacheBytes = std::size_t{10} << 20;
// Images a keeper holds are bounded by the cache's bound and this much more: the renders of a run
// fall fast past 10 MB of images (a 6000-pass run of the built-in show rendered 355 000 glyphs
// with 10 MB, 118 000 with 30 MB), and the X server holds them as it holds any client's glyphs.
// A larger show's larger bound (GlyphBytesFor) is not tripled in another process's memory.
inline constexpr std::size_t kKeptMoreBytes = std::size_t{20} << 20;

class GlyphCache {
 public:
  explicit GlyphCache(FallbackFinder finder = {});
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // nullptr when the file cannot be loaded.
  std::shared_ptr<FontInstance> Instance(const InstanceKey& key);
  // The bound on the cached instances' bytes (kGlyphCacheBytes until set), checked when an
  // instance is made; what keepers hold for them by bytes + kKeptMoreBytes.
  void SetByteBound(std::size_t bytes);
  // The instances made from now on hand their images to keeper (nullptr: keep them themselves).
  // Before the keeper goes, this must be called again: those that it held then keep their
  // images themselves.
  void KeepImagesIn(GlyphKeeper* keeper);
  // Whether the drawing from now on wants the coverage of images that a keeper holds (true until
  // set): false while drawing onto the keeper's own window.
  void SetCoverageWanted(bool wanted);
  // The turned instances made from now on read their glyphs from the glyph file at path and
  // append those they render (GlyphFile); false, and none, when it cannot be opened.
  bool UseFile(const std::string& path);

 private:
  std::shared_ptr<CacheState> state_;
};

}  // namespace vetrina
