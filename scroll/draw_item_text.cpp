#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "scroll/item_text.h"
#include "scroll/scroll.h"
#include "system/utf8.h"

namespace vetrina {

std::int32_t RampColour(std::int32_t colour, std::int32_t i, std::int32_t length) {
  const ColourBytes c = SplitColour(static_cast<std::uint32_t>(colour));
  const double g = c.byte1, di = i, dl = length;
  const std::int32_t v =
      di < dl / 2 ? RoundHalfEven(g * di / dl) : RoundHalfEven(g * (dl - di) / di);
  return static_cast<std::int32_t>(PackColour(c.byte2, c.byte0, v));
}

// Leading spaces are neither drawn nor do they move the text; the position moves on after each
// piece along the font's turned baseline, and only the glyphs are painted.
void DrawItemText(GraphicWindow& window, std::int32_t colour, std::int32_t x, std::int32_t y,
                  std::string_view text) {
  const std::string_view s = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  window.Position(x, y);
  if (colour < 0) {
    const auto plain = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(colour));
    window.TextColours(plain, kTransparent);
    window.Print(s);
    return;
  }
  // The ramp counts characters: its length is the text's, and PrintEach draws from the first
  // character not drawn yet.
  const auto length = static_cast<std::int32_t>(CountCharacters(s));
  std::array<std::int32_t, 256> ramp;
  std::string_view rest = s;
  for (std::int32_t first = 1; first <= length; first += static_cast<std::int32_t>(ramp.size())) {
    const std::int32_t n = std::min(length - first + 1, static_cast<std::int32_t>(ramp.size()));
    for (std::int32_t k = 0; k < n; ++k) ramp[k] = RampColour(colour, first + k, length);
    rest.remove_prefix(window.PrintEach(rest, std::span(ramp.data(), static_cast<std::size_t>(n))));
  }
}

}  // namespace vetrina
