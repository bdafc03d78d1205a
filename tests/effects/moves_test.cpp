// The effects that move whole words: flips, half turn, mirrors and blurs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/blurs.h"
#include "effects/geometric.h"
#include "reference.h"

namespace vetrina {
namespace {

using Move = void (*)(PixelBuffer&);

// Word y * W + x + 1 at (x, y), so every word names the place it started from.
PixelBuffer Numbered(int w, int h) {
  // Counting from 1 keeps 0 free: a word left at zero by a faulty move decodes to a negative
  // place, which matches no expectation.
  PixelBuffer b(w, h);
  for (std::size_t i = 0; i < b.PixelCount(); ++i) b.Words()[i] = static_cast<std::uint32_t>(i + 1);
  return b;
}

// The starting place of every word after the move, as "x,y" row by row.
std::vector<std::string> Origins(const PixelBuffer& b) {
  // Undoes the numbering with the width of the result, so it holds only for moves that keep the
  // picture's size. In a picture 5 wide, word 8 is index 7 and reads "2,1".
  std::vector<std::string> out;
  for (const std::uint32_t word : b.Pixels()) {
    const int i = static_cast<int>(word) - 1;
    out.push_back(std::to_string(i % b.Width()) + "," + std::to_string(i / b.Width()));
  }
  return out;
}

// One move on one small picture, with the expected origins listed in the order Origins returns
// them.
struct GridCase {
  const char* name;
  Move move;
  int w, h;
  std::vector<std::string> origins;  // where each word of the result came from, row by row
};

TEST(Moves, SmallPicturesEndAsExpected) {
  // In the mirror cases a column x beyond W / 2 takes column W - x, not W - 1 - x. With W = 4,
  // column 3 takes column 1 and column 0 is never repeated; with W = 5, columns 3 and 4 take
  // columns 2 and 1. Rows follow the same rule with H. LatticeBlur changes only places where both
  // x and y are even, and here (0,0) and (2,2) both end with the word from (4,4).
  const std::vector<GridCase> cases = {
      {"verticale 4x4",
       FlipVertical,
       4,
       4,
       {"0,3", "1,3", "2,3", "3,3", "0,2", "1,2", "2,2", "3,2", "0,1", "1,1", "2,1", "3,1", "0,0",
        "1,0", "2,0", "3,0"}},
      {"orizzontale 4x4",
       FlipHorizontal,
       4,
       4,
       {"3,0", "2,0", "1,0", "0,0", "3,1", "2,1", "1,1", "0,1", "3,2", "2,2", "1,2", "0,2", "3,3",
        "2,3", "1,3", "0,3"}},
      {"verticale 3x5 keeps row 2",
       FlipVertical,
       3,
       5,
       {"0,4", "1,4", "2,4", "0,3", "1,3", "2,3", "0,2", "1,2", "2,2", "0,1", "1,1", "2,1", "0,0",
        "1,0", "2,0"}},
      {"orizzontale 5x2 keeps column 2",
       FlipHorizontal,
       5,
       2,
       {"4,0", "3,0", "2,0", "1,0", "0,0", "4,1", "3,1", "2,1", "1,1", "0,1"}},
      {"180 3x2", HalfTurn, 3, 2, {"2,1", "1,1", "0,1", "2,0", "1,0", "0,0"}},
      {"specchio_o W=4", MirrorColumns, 4, 1, {"0,0", "1,0", "2,0", "1,0"}},
      {"specchio_o W=5", MirrorColumns, 5, 1, {"0,0", "1,0", "2,0", "2,0", "1,0"}},
      {"specchio_o W=6", MirrorColumns, 6, 1, {"0,0", "1,0", "2,0", "3,0", "2,0", "1,0"}},
      {"specchio_o W=7", MirrorColumns, 7, 1, {"0,0", "1,0", "2,0", "3,0", "3,0", "2,0", "1,0"}},
      {"specchio_o W=1", MirrorColumns, 1, 1, {"0,0"}},
      {"specchio_v H=4", MirrorRows, 1, 4, {"0,0", "0,1", "0,2", "0,1"}},
      {"specchio_v H=5", MirrorRows, 1, 5, {"0,0", "0,1", "0,2", "0,2", "0,1"}},
      {"specchio_v H=6", MirrorRows, 1, 6, {"0,0", "0,1", "0,2", "0,3", "0,2", "0,1"}},
      {"specchio_v H=7", MirrorRows, 1, 7, {"0,0", "0,1", "0,2", "0,3", "0,3", "0,2", "0,1"}},
      {"sfuoca1 5x5", LatticeBlur, 5, 5, {"4,4", "1,0", "4,2", "3,0", "4,0", "0,1", "1,1",
                                          "2,1", "3,1", "4,1", "2,4", "1,2", "4,4", "3,2",
                                          "4,2", "0,3", "1,3", "2,3", "3,3", "4,3", "0,4",
                                          "1,4", "2,4", "3,4", "4,4"}},
      {"sfuoca1 2x5 unchanged",
       LatticeBlur,
       2,
       5,
       {"0,0", "1,0", "0,1", "1,1", "0,2", "1,2", "0,3", "1,3", "0,4", "1,4"}},
      {"sfuoca2 5x2 unchanged",
       RowBlur,
       5,
       2,
       {"0,0", "1,0", "2,0", "3,0", "4,0", "0,1", "1,1", "2,1", "3,1", "4,1"}},
      {"sfuoca2 4x3 first step only",
       RowBlur,
       4,
       3,
       {"2,2", "3,2", "2,0", "3,0", "0,1", "1,1", "2,1", "3,1", "0,2", "1,2", "2,2", "3,2"}},
  };
  for (const GridCase& c : cases) {
    // Numbered afresh for each case, because the moves overwrite the picture and the origins are
    // read from its words.
    PixelBuffer b = Numbered(c.w, c.h);
    c.move(b);
    EXPECT_EQ(Origins(b), c.origins) << c.name;
  }
}

// The results fit two steps, the second reading what the first wrote: each word takes the one 2
// right and 2 down, then the one 10 right and 10 down. The shift is 12 where both fit, and less
// near the right edge, where a source would fall outside the row.
TEST(Moves, RowBlurShiftsByTwelveTenTwoOrNone) {
  PixelBuffer b = Numbered(30, 28);
  RowBlur(b);
  // Holds the origins of the whole picture, not just of row 0: with a width of 30, index 30 is the
  // first word of row 1.
  const std::vector<std::string> row0 = Origins(b);
  EXPECT_EQ(row0[0], "12,12");
  // Column 16 takes column 26 in the second step, which had already taken column 28 two rows
  // further down: 12 in all.
  EXPECT_EQ(row0[16], "28,12");
  // Column 18 takes column 28, which the first step left alone because 28 + 2 is outside the 30
  // columns. Only the shift of 10 remains.
  EXPECT_EQ(row0[18], "28,10");
  // 20 + 10 is outside, so only the shift of 2 applies. From column 28 on neither fits and the
  // word stays.
  EXPECT_EQ(row0[20], "22,2");
  EXPECT_EQ(row0[28], "28,0");
  EXPECT_EQ(row0[29], "29,0");
  EXPECT_EQ(row0[30], "0,1");  // odd rows are untouched

  // With 10 columns, x + 10 is outside even for column 0, so the shift of 10 never happens.
  PixelBuffer narrow = Numbered(10, 20);  // W below 11: only the first step
  RowBlur(narrow);
  EXPECT_EQ(Origins(narrow)[0], "2,2");
}

TEST(Moves, SelfInverseFlipsRestoreThePicture) {
  for (const Move move : {FlipVertical, FlipHorizontal, HalfTurn}) {
    // Even and odd sides, since an odd side has a middle row or column that a flip must leave in
    // place.
    for (const auto& [w, h] : {std::pair{4, 4}, {5, 5}, {7, 2}, {2, 7}}) {
      const PixelBuffer before = reference::RandomPicture(w, h, false, 7);
      PixelBuffer b = before;
      move(b);
      // Without this check a move that did nothing would pass, as doing nothing twice also
      // restores the picture.
      EXPECT_NE(b, before) << w << "x" << h;
      move(b);
      EXPECT_EQ(b, before) << w << "x" << h;
    }
  }
}

// The fast versions against plain loops, on many sizes (odd, even, below 3 and 11, the real
// size) and on words with byte 3 set, which move unchanged.
TEST(Moves, MatchPlainLoopsOnEverySize) {
  // Fast version first, plain loop second. The message below gives only the index in this list, so
  // move 5 is LatticeBlur and move 6 is RowBlur.
  const std::vector<std::pair<Move, Move>> moves = {{FlipVertical, reference::FlipVertical},
                                                    {FlipHorizontal, reference::FlipHorizontal},
                                                    {HalfTurn, reference::HalfTurn},
                                                    {MirrorColumns, reference::MirrorColumns},
                                                    {MirrorRows, reference::MirrorRows},
                                                    {LatticeBlur, reference::LatticeBlur},
                                                    {RowBlur, reference::RowBlur}};
  const std::vector<std::pair<int, int>> sizes = {{1, 1},   {2, 2},   {3, 3},   {2, 9},
                                                  {9, 2},   {10, 10}, {11, 11}, {12, 13},
                                                  {13, 12}, {30, 28}, {31, 29}, {1919, 1079}};
  for (std::size_t m = 0; m < moves.size(); ++m) {
    for (const auto& [w, h] : sizes) {
      PixelBuffer fast = reference::RandomPicture(w, h, false, static_cast<unsigned>(w * h));
      // Copied before either version runs, so both start from the same words and the comparison
      // covers all four bytes of each.
      PixelBuffer plain = fast;
      moves[m].first(fast);
      moves[m].second(plain);
      EXPECT_EQ(fast, plain) << "move " << m << " on " << w << "x" << h;
    }
  }
}

TEST(Moves, EmptyPictureStaysEmpty) {
  for (const Move move :
       {FlipVertical, FlipHorizontal, HalfTurn, MirrorColumns, MirrorRows, LatticeBlur, RowBlur}) {
    // A default picture has no pixels, so a move must not touch a first or last row or column
    // here. The result must still equal an empty picture.
    PixelBuffer b;
    move(b);
    EXPECT_EQ(b, PixelBuffer());
  }
}

}  // namespace
}  // namespace vetrina
