/*
 * Draws the part of a text column that is in view and returns the line height, which ScrollUp and
 * ScrollDown multiply by the line count to size a pass. DrawLineColumn picks each line's colours
 * by height; DrawColumnLine then places it through PlaceLine and draws any shadow before the text,
 * which so lies on top.
 */
#include "scroll/item_frame.h"
#include "scroll/scroll.h"

namespace vetrina {
namespace {

void DrawColumnLine(GraphicWindow& window, char placement, const ScrollItem& item,
                    LineColours colours, double W, double wi, double yi, std::string_view line) {
  const ColumnPlace place = PlaceLine(placement, W, wi);
  if (!place.drawn) return;
  if (item.shadowColour >= 0) {
    DrawItemText(window, colours.c2, place.shadowX, RoundHalfEven(yi + 1), line);
  }
  DrawItemText(window, colours.c1, place.x, RoundHalfEven(yi), line);
}

}  // namespace

ColumnPlace PlaceLine(char placement, double W, double wi) {
  switch (placement) {
    case 's':
      return {true, 10, 11};
    case 'c': {
      // With W 100 and wi 105 this gives -2, so a line wider than the window starts left of its
      // edge.
      const std::int32_t xc = (RoundHalfEven(W) - RoundHalfEven(wi)) / 2;  // cut towards zero
      return {true, xc, xc + 1};
    }
    case 'd':
      return {true, RoundHalfEven(W - wi), RoundHalfEven(W + 1 - wi)};
    default:
      return {};
  }
}

LineColours HeightColours(double y, double H) {
  // t is 0 at the top edge, 1 at mid-height and 2 at the bottom, so fade runs from 255 down to
  // -255 and grey the opposite way.
  const double t = static_cast<float>(2.0 * y / H);
  const std::int32_t fade = RoundHalfEven(255.0 * (1.0 - t));
  const std::int32_t grey = RoundHalfEven(255.0 * (t - 1.0));
  return {static_cast<std::int32_t>(PackColour(fade, fade, RoundHalfEven(1.0 - t))),
          static_cast<std::int32_t>(PackColour(grey, grey, grey))};
}

double DrawLineColumn(GraphicWindow& window, const LineList& lines, std::int32_t n, char placement,
                      const ScrollItem& item, RealSize client, bool plainAllowed) {
  if (n < 1) return 0;
  const double W = client.width, H = client.height;
  // A line's measured height is the font's cell, whatever its text: the widths alone are
  // measured per line, and only of the lines drawn.
  const double h = window.TextSize({}).height;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double yi = (H - item.offset) + (i - 1) * h;
    if (yi >= H) break;
    if (yi <= -h) continue;
    LineColours colours = HeightColours(yi, H);
    // Only the text turns plain; the shadow keeps its height colour.
    if (plainAllowed && item.colour < 0) colours.c1 = item.colour;
    DrawColumnLine(window, placement, item, colours, W, window.TextSize(lines[i]).width, yi,
                   lines[i]);
  }
  return h;
}

}  // namespace vetrina
