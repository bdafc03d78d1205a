#include "scroll/item_frame.h"
#include "scroll/scroll.h"

namespace vetrina {
namespace {

void DrawColumnLine(GraphicWindow& window, char placement, const ScrollItem& item,
                    LineColours colours, double W, double wi, double yi, std::string_view line) {
  std::int32_t x = 0;
  switch (placement) {
    case 's':
      x = 10;
      break;
    case 'c':
      x = (RoundHalfEven(W) - RoundHalfEven(wi)) / 2;
      break;
    case 'd':
      x = RoundHalfEven(W - wi);
      break;
    default:
      return;
  }
  const std::int32_t y = RoundHalfEven(yi);
  if (item.shadowColour >= 0) {
    const std::int32_t xs = placement == 'd' ? RoundHalfEven(W + 1 - wi) : x + 1;
    DrawItemText(window, colours.c2, xs, RoundHalfEven(yi + 1), line);
  }
  DrawItemText(window, colours.c1, x, y, line);
}

}  // namespace

LineColours HeightColours(double y, double H) {
  const double t = static_cast<float>(2.0 * y / H);
  const std::int32_t fade = RoundHalfEven(255.0 * (1.0 - t));
  const std::int32_t grey = RoundHalfEven(255.0 * (t - 1.0));
  return {static_cast<std::int32_t>(PackColour(fade, fade, RoundHalfEven(1.0 - t))),
          static_cast<std::int32_t>(PackColour(grey, grey, grey))};
}

double DrawLineColumn(GraphicWindow& window, const LineList& lines, std::int32_t n, char placement,
                      const ScrollItem& item, RealSize client, bool plainAllowed) {
  const double W = client.width, H = client.height;
  double h = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const TextExtent extent = window.TextSize(lines[i]);
    h = extent.height;
    const double yi = (H - item.offset) + (i - 1) * extent.height;
    if (yi >= H) break;
    if (yi <= -extent.height) continue;
    LineColours colours = HeightColours(yi, H);
    if (plainAllowed && item.colour < 0) colours.c1 = item.colour;
    DrawColumnLine(window, placement, item, colours, W, extent.width, yi, lines[i]);
  }
  return h;
}

}  // namespace vetrina
