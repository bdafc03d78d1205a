// vetrina: the effects that compute a new colour for every pixel from that pixel alone.
//
// red, green, blue are bytes 2, 1, 0 of a pixel word; every new word is built as
// PackColour(red, green, blue) (components clamped to 0..255, byte 3 zero) and every computed
// component is rounded half to even (RoundHalfEven). All work in place except GreyCopy.
//
//   Negative         ("negativo")    PackColour(255 - red, 255 - green, 255 - blue).
//   GreyCopy         ("grigio")      a new buffer; each pixel becomes the grey level
//                                    g = round((red * 0.299f + green * 0.587f) + blue * 0.114f),
//                                    float32 weights, products and sums in double in that order.
//   Grey                             GreyCopy's result in place, for a caller that replaces the
//                                    buffer by its grey copy anyway.
//   BlackAndWhite    ("biancoenero") v = round(clickRatio * 100), T = PackColour(v, v, v); a pixel
//                                    becomes 0xFFFFFF if T < P, else 0 (P, T as signed int32).
//   BlackOnWater     ("nerosuacqua") low = round(clickRatio * 100), high = round(clickRatio * 100
//                                    + 40); a pixel with L < P < U becomes 0 (L, U the grey levels
//                                    low and high, compared as signed int32).
//   ColourFade       ("colorgrigio") per row y: a = (H - y) / H, b = y / H, stored as float; the
//                                    pixel becomes (round(a * red), round(b * green),
//                                    round(a * blue)).
//   FadeToBlack      ("colorstop")   per column x: c = (W - x) / W, stored as float; every
//                                    component becomes round(c * component).
//   ToneAdjustPixels                 (round(factor * red), green, round(factor * blue)).
//
// A clickRatio that is not finite gives v = low = high = 0.
#pragma once

#include "gfx/pixel_buffer.h"

namespace vetrina {

void Negative(PixelBuffer& pixels);
PixelBuffer GreyCopy(const PixelBuffer& pixels);
void Grey(PixelBuffer& pixels);
void BlackAndWhite(PixelBuffer& pixels, float clickRatio);
void BlackOnWater(PixelBuffer& pixels, float clickRatio);
void ColourFade(PixelBuffer& pixels);
void FadeToBlack(PixelBuffer& pixels);
void ToneAdjustPixels(PixelBuffer& pixels, float factor);

}  // namespace vetrina
