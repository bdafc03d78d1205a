// What the text tests share: a paper and ink colour, a line of the presentation, the blend of
// one pixel, the ink left on a canvas, and one FontBook for the whole test program (as the
// program has one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/text.h"

namespace vetrina::test {

inline constexpr std::uint32_t kPaper = 0x102030;
inline constexpr std::uint32_t kInk = 0xFFFFFF;
inline const std::string kLine = "Ogni cosa al suo tempo: LOOP A SPARIZIONE 2012";

inline FontRequest Request(std::string face, std::int32_t points, std::int32_t style = 0,
                           std::int32_t angle = 0) {
  FontRequest r;
  r.face = std::move(face);
  r.points = points;
  r.style = style;
  r.angle = angle;
  return r;
}

// The X server's OVER of a solid colour through an A8 mask, per channel: s a / 255 and
// d (255 - a) / 255 each rounded to nearest (never a tie: 255 is odd), then added.
inline std::uint32_t Over(std::uint32_t dst, std::uint32_t colour, std::int32_t a) {
  std::uint32_t want = 0;
  for (std::uint32_t shift = 0; shift < 24; shift += 8) {
    const auto d = static_cast<std::int32_t>((dst >> shift) & 0xFF);
    const auto s = static_cast<std::int32_t>((colour >> shift) & 0xFF);
    want |= static_cast<std::uint32_t>((2 * s * a + 255) / 510 + (2 * d * (255 - a) + 255) / 510)
            << shift;
  }
  return want;
}

struct Ink {
  std::int64_t count = 0;
  double sumX = 0, sumY = 0;
  Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  double CentreX() const { return sumX / static_cast<double>(count); }
  double CentreY() const { return sumY / static_cast<double>(count); }
};

// The pixels of area that are no longer kPaper.
inline Ink InkOf(const Canvas& c, const Rect& area) {
  Ink ink;
  for (std::int32_t y = area.top; y < area.bottom; ++y)
    for (std::int32_t x = area.left; x < area.right; ++x)
      if (c.At(x, y) != kPaper) {
        ++ink.count, ink.sumX += x, ink.sumY += y;
        ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y),
                   std::max(ink.box.right, x + 1), std::max(ink.box.bottom, y + 1)};
      }
  return ink;
}

struct Size {
  double width = 0, height = 0;
};

// One book for the whole suite, as the program has one; every test releases what it makes.
inline FontBook& Book() {
  static FontBook book;
  return book;
}

inline Size Measure(std::uint32_t font, std::string_view text) {
  Size s;
  Book().Measure(font, text, s.width, s.height);
  return s;
}

// A font made for the length of one scope.
struct ScopedFont {
  explicit ScopedFont(const FontRequest& r) : handle(Book().New(r)) {}
  ~ScopedFont() { Book().Release(handle); }
  ScopedFont(const ScopedFont&) = delete;
  ScopedFont& operator=(const ScopedFont&) = delete;
  std::uint32_t handle;
};

}  // namespace vetrina::test
