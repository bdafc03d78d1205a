/*
 * Pins down the number and byte rules of the pixel code: rounding to 32-bit integers, packing
 * three components into a word, and a buffer kept as one block of an 8-byte header followed by 4
 * bytes per pixel. The buffer tests read that block directly, so a change of layout fails here
 * even if At still agrees with itself.
 */
#include "gfx/pixel_buffer.h"

#include <gtest/gtest.h>

namespace vetrina {
namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in;
    std::int32_t out;
  };
  // Besides the ties, values out of range stop at the nearest 32-bit limit and NaN gives 0. The
  // lowest limit is written as a subtraction because 2147483648 does not fit an int.
  for (const Case c : {Case{0.5, 0},
                       {1.5, 2},
                       {2.5, 2},
                       {-0.5, 0},
                       {-1.5, -2},
                       {-2.5, -2},
                       {1024.5, 1024},
                       {0.49999999, 0},
                       {2.6, 3},
                       {-2.6, -3},
                       {1e12, 2147483647},
                       {-1e12, -2147483647 - 1},
                       {std::nan(""), 0}}) {
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  }
}

TEST(PackColour, ClampsEachComponentAndSplitGivesThemBack) {
  EXPECT_EQ(PackColour(0x12, 0x34, 0x56), 0x123456u);
  // -5 becomes 0x00 and 300 becomes 0xFF, so neither spills into its neighbour's bits.
  EXPECT_EQ(PackColour(-5, 300, 255), 0x00FFFFu);
  const ColourBytes b = SplitColour(0x00123456);
  EXPECT_EQ(b.byte0, 0x56);
  EXPECT_EQ(b.byte1, 0x34);
  EXPECT_EQ(b.byte2, 0x12);
  // The top byte of the word plays no part in the split.
  EXPECT_EQ(SplitColour(0xFF000001).byte0, 1);
}

TEST(PixelBuffer, HeaderAndWordsFollowTheByteLayout) {
  PixelBuffer p(3, 2);
  p.At(2, 1) = 0x00ABCDEF;
  const auto bytes = p.Bytes();
  // The header holds the width at byte 0 and the height at byte 4, low byte first; 3 x 2 pixels
  // add 24 bytes, 32 in all.
  ASSERT_EQ(bytes.size(), 8u + 4 * 6);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[4], 2);
  // word 5 = y 1 * W 3 + x 2, bytes blue, green, red, 0
  EXPECT_EQ(bytes[8 + 20], 0xEF);
  EXPECT_EQ(bytes[8 + 21], 0xCD);
  EXPECT_EQ(bytes[8 + 22], 0xAB);
  EXPECT_EQ(bytes[8 + 23], 0);
  EXPECT_TRUE(PixelBuffer().Empty());
  EXPECT_TRUE(PixelBuffer(0, 5).Empty());
  // A negative side yields just the header.
  EXPECT_EQ(PixelBuffer(-1, 5).Bytes().size(), 8u);
}

TEST(PixelBuffer, ResizeKeepsTheBlockOfTheSameSizeAndNewBlocksStartBlack) {
  PixelBuffer p(4, 3);
  for (std::uint32_t& w : p.Pixels()) w = 0xFFFFFF;
  // Kept to show that a resize to the same size neither moves nor clears the words.
  const std::uint32_t* words = p.Words();
  p.Resize(4, 3);
  EXPECT_EQ(p.Words(), words);
  EXPECT_EQ(p.At(3, 2), 0xFFFFFFu);  // unset: left as it was
  p.Resize(2, 5);
  EXPECT_EQ(p.Bytes().size(), 8u + 4 * 10);
  EXPECT_EQ(p.Width(), 2);
  EXPECT_EQ(p.Height(), 5);
  // One zero side empties the buffer and makes the height 0 too, not 7.
  p.Resize(0, 7);
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.Bytes().size(), 8u);
  EXPECT_EQ(p.Height(), 0);
  for (int i = 0; i < 4; ++i) {  // the heap hands back the white block: it must be cleared
    PixelBuffer fresh(4, 3);
    for (const std::uint32_t w : fresh.Pixels()) ASSERT_EQ(w, 0u);
    for (std::uint32_t& w : fresh.Pixels()) w = 0xFFFFFF;
  }
}

TEST(PixelBuffer, ATruncatedBlockReadsAsEmpty) {
  // The header says 2 x 2, which needs 16 bytes of pixels, but only 3 follow. Grown to 24 bytes
  // the block is just long enough.
  std::vector<std::uint8_t> bytes = {2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3};
  EXPECT_TRUE(PixelBuffer::FromBytes(bytes).Empty());
  bytes.resize(8 + 16);
  EXPECT_EQ(PixelBuffer::FromBytes(bytes).Width(), 2);
}

}  // namespace
}  // namespace vetrina
