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
// the set starts again empty. A glyph with a serial (CoverageImage) is known by it.
// Consecutive glyphs of one colour under one clip go in one request.
// A copy's source with a version (DrawOp) stays on the server while that version comes again, up
// to kMostKept sources, the least recently used going first; one without is uploaded at every
// Execute that uses it. A rolling background is thus uploaded once and then copied by the server
// alone, pass after pass.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx/draw_ops.h"
#include "system/xrender_canvas.h"

namespace vetrina {

class ServerDraw {
 public:
  static constexpr std::size_t kMostGlyphs = 8192;
  static constexpr std::size_t kMostKept = 4;
  // Executes without a stretch after which the staging memory goes back to the system.
  static constexpr int kKeepStaging = 8;

  explicit ServerDraw(XRenderCanvas& target) : target_(target) {}
  void Execute(const DrawList& list);
  XRenderCanvas& Surface() const { return target_; }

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
  std::uint32_t GlyphId(const CoverageImage& image);
  std::uint32_t UploadGlyph(const CoverageImage& image);
  const ServerImage* KeptImage(const Canvas& canvas, std::uint64_t version);
  void SendRun();

  XRenderCanvas& target_;
  std::unordered_map<const std::uint8_t*, Held> glyphs_;
  std::unordered_map<std::uint64_t, std::uint32_t> serials_;  // glyph ids by image serial
  std::size_t uploaded_ = 0;  // glyphs (bars among them) in the set since it started empty
  std::uint32_t next_id_ = 1;
  std::vector<Kept> kept_;
  // Glyphs of one colour and clip not sent yet: consecutive GlyphOps go in one request.
  std::vector<XRenderCanvas::PlacedGlyph> run_;
  std::uint32_t run_colour_ = 0;
  Rect run_clip_;
  int unstretched_ = 0;
  std::uint64_t uses_ = 0;
};

}  // namespace vetrina
