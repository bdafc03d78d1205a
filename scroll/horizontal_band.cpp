/*
 * Holds the steps that horizontal items share: OpenBand readies the window and measures the text,
 * and the two draw calls paint a copy at the band's y. The font that OpenBand returns stays
 * selected, and the caller has to release it.
 */
#include "scroll/item_frame.h"
#include "scroll/scroll.h"

namespace vetrina {

std::int32_t BandTop(char placement, std::int32_t h, std::int32_t H) {
  switch (placement) {
    case 'a':
      return h;
    case 'c':
      // Divided as a real and then rounded: H = 600 and h = 25 give 287.5, so 288.
      return RoundHalfEven((static_cast<double>(H) - h) / 2.0);
    case 'b':
      return H - 2 * h;
    default:
      return 0;
  }
}

BandFrame OpenBand(Scene& scene, std::string_view text, std::string_view placement,
                   const ScrollItem& item) {
  // The order matters: the target comes before the font, and the font before TextSize, which
  // measures with it.
  const RealSize client = AttachItemTarget(scene);
  const Handle font = SelectItemFont(scene.window, item);
  const TextExtent extent = scene.window.TextSize(text);
  const std::int32_t y =
      BandTop(ItemLetter(placement), RoundHalfEven(extent.height), RoundHalfEven(client.height));
  return {font, client.width, extent.width, y};
}

void DrawLeadingCopy(GraphicWindow& window, const ScrollItem& item, std::string_view text,
                     std::int32_t y) {
  const double x = item.offset;
  // The shadow goes first so that the text covers it.
  if (item.shadowColour >= 0) {
    DrawItemText(window, item.shadowColour, RoundHalfEven(x + 1), y + 1, text);
  }
  DrawItemText(window, item.colour, RoundHalfEven(x), y, text);
}

void DrawTrailingCopy(GraphicWindow& window, const ScrollItem& item, std::string_view text,
                      double x2, std::int32_t y) {
  if (item.shadowColour >= 0) {
    DrawItemText(window, item.shadowColour, RoundHalfEven(x2), y + 1, text);
  }
  DrawItemText(window, item.colour, RoundHalfEven(x2), y, text);
}

}  // namespace vetrina
