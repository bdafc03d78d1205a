// vetrina: the effects that move whole pixel words: two flips, the half turn and two mirrors.
//
// Each works in place on a picture of W columns and H rows and moves words unchanged (byte 3
// included); nothing outside the W x H words is read or written. An empty picture is left alone.
//
//   FlipVertical    ("verticale")   row y and row H - 1 - y exchange places; an odd H keeps its
//                                   middle row.
//   FlipHorizontal  ("orizzontale") column x and column W - 1 - x exchange places in every row.
//   HalfTurn        ("180")         FlipVertical then FlipHorizontal: the word at (x, y) ends at
//                                   (W - 1 - x, H - 1 - y).
//   MirrorColumns   ("specchio_o")  M = round(W / 2), halves to even; for x = 1..M in order,
//                                   column W - x <- column x. Column 0 is never touched; a row
//                                   10 20 30 40 50 becomes 10 20 30 30 20.
//   MirrorRows      ("specchio_v")  the same on rows: for y = 1..round(H / 2), row H - y <- row y.
#pragma once

#include "gfx/pixel_buffer.h"

namespace vetrina {

void FlipVertical(PixelBuffer& pixels);
void FlipHorizontal(PixelBuffer& pixels);
void HalfTurn(PixelBuffer& pixels);
void MirrorColumns(PixelBuffer& pixels);
void MirrorRows(PixelBuffer& pixels);

}  // namespace vetrina
