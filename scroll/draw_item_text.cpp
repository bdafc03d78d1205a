#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "scroll/item_text.h"
#include "scroll/scroll.h"
#include "system/utf8.h"

namespace vetrina {

// v is the same rounding as a real division, whole numbers standing in for it: g x i / L lies
// at least 1 / 2L from any half it does not equal, far more than a double's error. Rising, the
// quotient and remainder of g x i by L move on by those of g each character, with no division.
void RampColours(std::int32_t colour, std::int32_t first, std::int32_t length,
                 std::span<std::int32_t> out) {
  const ColourBytes c = SplitColour(static_cast<std::uint32_t>(colour));
  const auto base = static_cast<std::int32_t>(PackColour(c.byte2, c.byte0, 0));
  const std::int64_t g = c.byte1, l = length;
  std::int64_t i = first;
  std::size_t k = 0;
  if (2 * i < l) {
    const std::int64_t stepQ = g / l, stepR = g % l;
    std::int64_t q = g * i / l, r = g * i % l;
    for (; k < out.size() && 2 * i < l; ++k, ++i) {
      const bool up = 2 * r > l || (2 * r == l && (q & 1) != 0);
      out[k] = base | static_cast<std::int32_t>(q + up);
      q += stepQ;
      r += stepR;
      if (r >= l) r -= l, ++q;
    }
  }
  const double dg = static_cast<double>(g), dl = static_cast<double>(l);
  for (; k < out.size(); ++k, ++i) {
    const auto di = static_cast<double>(i);
    out[k] = base | RoundHalfEven(dg * (dl - di) / di);
  }
}

std::int32_t RampColour(std::int32_t colour, std::int32_t i, std::int32_t length) {
  std::int32_t c = 0;
  RampColours(colour, i, length, std::span(&c, 1));
  return c;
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
    const std::span run(ramp.data(), static_cast<std::size_t>(n));
    RampColours(colour, first, length, run);
    rest.remove_prefix(window.PrintEach(rest, run));
  }
}

}  // namespace vetrina
