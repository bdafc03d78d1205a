// vetrina: the two blurs, which overwrite pixels with pixels further right and further down.
//
// Both work in place on a picture of W columns and H rows, move words unchanged and touch nothing
// outside the W x H words. P(x, y) is word y * W + x; loops run in increasing order.
//
//   LatticeBlur ("sfuoca1")  four passes of: for y = 0, 2, 4.. while y <= H - 3, for x = 0, 2, 4..
//                            while x <= W - 3: P(x, y) <- P(x + 2, y + 2). Only even columns of
//                            even rows change; one far from the right and bottom edges ends up
//                            showing the pixel 8 columns right and 8 rows down.
//   RowBlur     ("sfuoca2")  first: for even y <= H - 3, for x = 0..W - 3: P(x, y) <- P(x + 2, y +
//   2);
//                            then: for even y <= H - 11, for x = 0..W - 11: P(x, y) <- P(x + 10,
//                            y + 10). The second step reads the result of the first.
//
// A picture with W or H below 3 is left unchanged; RowBlur does only its first step when W or H
// is below 11.
#pragma once

#include "gfx/pixel_buffer.h"

namespace vetrina {

void LatticeBlur(PixelBuffer& pixels);
void RowBlur(PixelBuffer& pixels);

}  // namespace vetrina
