// vetrina: the drawing model's server-side back-end: a DrawList carried out by the X server.
//
// ServerDraw carries out a window's recorded operations on an XRenderCanvas, with the pixels the
// software back-end (DrawList::ExecuteInto) gives, to the bit:
//   fills     one request each;
//   copies    from the source canvas uploaded into a server pixmap, then one server-side copy;
//   glyphs    each coverage image uploaded once into the canvas's glyph set, then composed in its
//             colour; an image is known by its address, size and a 64-bit hash of its bytes,
//             so memory that a freed glyph leaves to another is not taken for it (but for one
//             chance in 2^64);
//   stretches done in software into a canvas the size of what they may draw (a server-side
//             transform would resample differently), in memory shared with the server where the
//             connection allows (XRenderCanvas::Staging), what they wrote put from there; else
//             uploaded and copied;
//   bars      their coverage (BarCoverage) composed as a glyph of its own.
// Glyphs (bars' coverage among them) stay on the server until kMostGlyphs were uploaded, then
// they are freed together. A glyph with a serial (CoverageImage) is known by it. ServerDraw is
// also the keeper of the glyph images of the window's fonts (GlyphKeeper): those go up when
// rendered, stay until their font instance ends and are drawn by the name Keep gave them (their
// glyph id), the client keeping no coverage of them. Ids are given again once freed.
// Consecutive glyphs of one colour under one clip go in one request.
// A copy's source with a version (DrawOp) stays on the server while that version comes again, up
// to kMostKept sources, the least recently used going first; one without is uploaded at every
// Execute that uses it. A rolling background is thus uploaded once and then copied by the server
// alone, pass after pass.
//
// A background that rolls is not copied at all. A frame that begins by filling a rectangle (in one
// word) and copying from one kept source into it, so that its rows are the rows of a band of the
// source's columns taken in turn from a row on, around its end again (after rows of the word, if
// any), is such a background: the canvas's pixmap holds those rows whole, over the period and a
// frame's more, and the frame is the view from that row on (XRenderCanvas::SetView). What lies
// outside the rectangle is kept on the server and put in each view. What the frame draws over it
// goes in that view, and is put back at the next such frame (by bands of rows, a little more than
// was drawn). Any other frame leaves that and draws in the first rows, the view's pixels moved
// there first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gfx/draw_ops.h"
#include "gfx/glyph_cache.h"
#include "system/xrender_canvas.h"

namespace vetrina {

class ServerDraw final : public GlyphKeeper {
 public:
  static constexpr std::size_t kMostGlyphs = 8192;
  static constexpr std::size_t kMostKept = 4;
  static constexpr std::size_t kMostParts = 32;  // fills and copies a rolling background may be
  // Executes without a stretch after which the staging memory goes back to the system.
  static constexpr int kKeepStaging = 8;

  explicit ServerDraw(XRenderCanvas& target) : target_(target) {}
  // The fills `before`, then the list.
  void Execute(const DrawList& list, std::span<const FillOp> before = {});
  XRenderCanvas& Surface() const { return target_; }
  std::uint32_t Keep(const GlyphImage& image) override;
  void Forget(std::span<const std::uint32_t> names) override;

 private:
  struct Held {
    std::uint32_t id = 0;
    std::int32_t width = 0, height = 0;
    std::uint64_t hash = 0;  // of its bytes
  };
  struct Kept {
    const Canvas* canvas = nullptr;
    std::uint64_t version = 0, used = 0;
    std::unique_ptr<ServerImage> image;
  };
  // The background that rolls, as the pixmap holds it: in its row q (x within left..right) the
  // source's pixel (x + sx, q mod period) where the source has that row, else the word, which is
  // also the rest of the row. It fills `area` of each frame.
  struct Rolling {
    const Canvas* source = nullptr;
    std::uint64_t version = 0;
    std::int64_t sx = 0;
    std::int32_t left = 0, right = 0, period = 0;
    std::uint32_t word = 0;
    Rect area;
    friend bool operator==(const Rolling&, const Rolling&) = default;
  };
  struct Around {  // a part of the frame outside the rolling background's area, on the server
    Rect area;
    std::unique_ptr<ServerImage> image;
  };
  struct RollingFrame {
    Rolling rolling;
    std::int32_t view = 0;  // the frame's first row in the pixmap
    std::size_t ops = 0;    // of the list's ops, how many the background is
  };
  // What was drawn over the background, coarsely: per band of kBandRows rows of the pixmap, at
  // most kSpans spans of columns; one more joins its nearest neighbour. It covers what was drawn.
  class DrawnAreas {
   public:
    static constexpr std::int32_t kBandRows = 16;
    static constexpr std::size_t kSpans = 4;
    void Add(const Rect& r);
    void Clear();
    std::vector<Rect> Rects(std::int32_t rows);

   private:
    struct Band {
      std::array<std::int32_t, 2 * kSpans + 2> edges{};  // left, right of each span, in order
      std::size_t count = 0;
    };
    void Put(const Rect& r);
    void AddSpan(Band& band, std::int32_t left, std::int32_t right);
    std::vector<Band> bands_;
    std::vector<std::size_t> used_;  // the bands with spans
    Rect pending_;                   // joined from the last ones added, not put yet
  };

  std::optional<RollingFrame> RollingBackground(std::span<const DrawOp> ops,
                                                std::span<const FillOp> before) const;
  bool DrawRolling(const RollingFrame& frame);
  void PutRolling(std::span<const Rect> areas);
  void KeepOutside(const Rect& area);
  void LeaveRolling();
  std::uint32_t GlyphId(const CoverageImage& image);
  std::uint32_t UploadGlyph(const CoverageImage& image);
  std::uint32_t NewId(std::uint64_t serial);
  void FreeIds(std::span<const std::uint32_t> ids);
  const ServerImage* KeptImage(const Canvas& canvas, std::uint64_t version);
  void SendRun();

  XRenderCanvas& target_;
  std::unordered_map<const std::uint8_t*, Held> glyphs_;
  // The ids of glyphs uploaded when drawn, by image serial; those go together.
  std::unordered_map<std::uint64_t, std::uint32_t> serials_;
  std::vector<std::uint32_t> passing_;
  // Per glyph id, the low 32 bits of the serial of the image it holds (0: free, or an image
  // without one): a name in an image is this keeper's when they agree.
  std::vector<std::uint32_t> serial_of_{0};
  std::vector<std::uint32_t> free_ids_;
  std::vector<Kept> kept_;
  // Glyphs of one colour and clip not sent yet: consecutive GlyphOps go in one request.
  std::vector<XRenderCanvas::PlacedGlyph> run_;
  std::uint32_t run_colour_ = 0;
  Rect run_clip_;
  int unstretched_ = 0;
  std::uint64_t uses_ = 0;
  std::optional<Rolling> rolling_;  // what the pixmap holds, when it holds a rolling background
  DrawnAreas drawn_;                // over it since it was whole
  std::vector<Around> outside_;     // the frame around its area
  bool outside_drawn_ = false;      // drawn on this frame
};

}  // namespace vetrina
