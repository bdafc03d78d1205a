// vetrina: fonts and text for the graphic window facility.
//
// FontBook keeps the fonts that callers make: fontconfig finds the face nearest to the request,
// FreeType renders it anti-aliased, turned by the escapement angle. Handles 1 to 3 are built in
// and never released; every other handle comes from New, where equal requests share one handle
// (released when the last of its requests is). Texts are UTF-8; a byte that begins no UTF-8
// sequence is its Windows-1252 character (system/utf8.h).
//
// Metrics: character height (the em) in pixels = points x dpi / 72, rounded half to even; points
// 0 means 8; dpi is the book's (SetDpi, 96 unless set). Measure gives the width (sum of advances)
// and the cell height (ascent + descent) of a text, unturned. Draw puts the top-left corner of the
// text's cell at (x, y), turned about that point by the font's angle (tenths of a degree,
// counter-clockwise), paints only the glyphs (and underline and strike-out), cut to clip, and
// returns where the position moves: to the end of the text along the turned baseline.
//
// Faces: the book's fontconfig configuration is the system's plus the program's own aliases
// (assets/fonts.conf, built in), which map the presentation's faces to free ones; a face nobody
// has gets fontconfig's nearest match. Bold and italic are synthesized when the matched file
// lacks them. A character the face lacks is drawn from the first face that fontconfig sorts for
// the face's family and style that has it (FontMatcher::Fallback), at the same size and angle;
// the text's cell stays the face's. Loaded faces and rendered glyphs stay cached (bounded) after
// their handles are released, so making the same font again every frame is cheap. No kerning: a
// text measures the same as its characters drawn one by one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gfx/draw_ops.h"
#include "system/canvas.h"

namespace vetrina {

class GlyphKeeper;

enum FontStyle : std::int32_t {
  kBold = 1,
  kItalic = 2,
  kUnderline = 4,
  kStrikeOut = 8,
};

struct FontRequest {
  std::string face;  // at most 31 characters are used
  std::int32_t points = 0;
  std::int32_t style = 0;
  std::int32_t charSet = 0;
  std::int32_t pitchAndFamily = 0;
  std::int32_t angle = 0;  // escapement and orientation, tenths of a degree
  friend bool operator==(const FontRequest&, const FontRequest&) = default;
  friend auto operator<=>(const FontRequest&, const FontRequest&) = default;
};

inline constexpr std::int32_t kStandardDpi = 96;
// The em height in pixels of a font of the given points (0 means 8): points x dpi / 72, rounded
// half to even; at most 2048 (a larger request is drawn at that size).
std::int32_t FontEmPixels(std::int32_t points, std::int32_t dpi = kStandardDpi);

struct PenMove {
  double dx = 0, dy = 0;
};

class FontBook {
 public:
  FontBook();
  ~FontBook();
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  // A handle of 4 or more; equal requests share one. 0 when no face at all can be loaded.
  std::uint32_t New(const FontRequest& request);
  // Handles 1 to 3 and unknown handles are left alone.
  void Release(std::uint32_t font);
  bool Exists(std::uint32_t font) const;
  // The display's dots per inch that character heights follow from now on (0 or less: 96).
  void SetDpi(std::int32_t dpi);
  // The bytes its rendered glyphs may hold (the glyph cache's bound, kGlyphCacheBytes unless set).
  void SetGlyphBytes(std::size_t bytes);
  // The turned fonts made from now on read their glyphs from the glyph file at path and add
  // those they render (gfx/glyph_file.h); false when it cannot be opened.
  bool UseGlyphFile(const std::string& path);
  // Glyph images go to keeper (a back-end that holds them itself) from now on, and whether the
  // drawing at hand wants their coverage all the same (GlyphCache::KeepImagesIn,
  // SetCoverageWanted).
  void KeepGlyphsIn(GlyphKeeper* keeper);
  void SetCoverageWanted(bool wanted);

  // Width and cell height of text in font (0, 0 for an unknown font).
  void Measure(std::uint32_t font, std::string_view text, double& width, double& height);
  // Drawing goes into a canvas or a DrawList (TextSink); a list keeps the font's instance, which
  // holds the recorded glyph images, until it is carried out.
  // Paints text in colour (a pixel word); background (a pixel word) fills the text's cell first
  // unless it is negative. Returns the move of the drawing position.
  PenMove Draw(std::uint32_t font, TextSink sink, const Rect& clip, double x, double y,
               std::string_view text, std::uint32_t colour, std::int64_t background = -1);
  // Draws each character of text alone, character i in colours[i] (pixel words), no background,
  // the first with its cell's corner at (originX + x, originY + y); (x, y) moves on after each by
  // its pen move. The pixels and the end position are those of a Draw per character, the
  // position moved on by what each returns. Characters beyond the colours are not drawn; returns
  // the bytes of text drawn.
  std::size_t DrawEach(std::uint32_t font, TextSink sink, const Rect& clip, double originX,
                       double originY, double& x, double& y, std::string_view text,
                       std::span<const std::uint32_t> colours);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vetrina
