// vetrina: the colour ramp of DrawItemText (scroll/scroll.h).
//
// A colour of 0 or more is drawn one character at a time. For character i of L (1-based) of a
// colour c with bytes r, g, b (SplitColour): v = round(g x i / L) while i < L / 2 (as reals),
// else round(g x (L - i) / i), halves to even; the character's drawing colour is
// PackColour(b, r, v): byte 0 = v, byte 1 = r, byte 2 = b. So v rises from near 0 to about g / 2,
// jumps at the middle and falls back to 0 at the last character. RampColours gives the colours of
// characters first, first + 1, ... (out's size of them, all within 1 to L) at once.
#pragma once

#include <cstdint>
#include <span>

namespace vetrina {

std::int32_t RampColour(std::int32_t colour, std::int32_t i, std::int32_t length);
void RampColours(std::int32_t colour, std::int32_t first, std::int32_t length,
                 std::span<std::int32_t> out);

}  // namespace vetrina
