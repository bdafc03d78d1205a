#include "effects/geometric.h"

#include <algorithm>
#include <cstring>

namespace vetrina {

namespace {

struct Rows {
  std::uint32_t* words;
  std::size_t width;
  std::size_t height;
  std::uint32_t* Row(std::size_t y) const { return words + y * width; }
};

Rows RowsOf(PixelBuffer& pixels) {
  if (pixels.Empty()) return {nullptr, 0, 0};
  return {pixels.Words(), static_cast<std::size_t>(pixels.Width()),
          static_cast<std::size_t>(pixels.Height())};
}

}  // namespace

void FlipVertical(PixelBuffer& pixels) {
  const Rows r = RowsOf(pixels);
  for (std::size_t y = 0; y < r.height / 2; ++y) {
    std::swap_ranges(r.Row(y), r.Row(y) + r.width, r.Row(r.height - 1 - y));
  }
}

void FlipHorizontal(PixelBuffer& pixels) {
  const Rows r = RowsOf(pixels);
  for (std::size_t y = 0; y < r.height; ++y) std::reverse(r.Row(y), r.Row(y) + r.width);
}

// Both flips together send word i to word N - 1 - i: one reversal of the whole block.
void HalfTurn(PixelBuffer& pixels) {
  const auto words = pixels.Pixels();
  std::reverse(words.begin(), words.end());
}

// For x <= W / 2 every source column lies left of every column written so far. The one copy
// beyond W / 2 that round(W / 2) can add (W odd, rounded up) reads back the word it wrote a step
// before, so it changes nothing and is left out.
void MirrorColumns(PixelBuffer& pixels) {
  const Rows r = RowsOf(pixels);
  const std::size_t half = r.width / 2;
  for (std::size_t y = 0; y < r.height; ++y) {
    std::uint32_t* row = r.Row(y);
    for (std::size_t x = 1; x <= half; ++x) row[r.width - x] = row[x];
  }
}

// Columns are independent, so the copies go row by row; the same reasoning as above on rows.
void MirrorRows(PixelBuffer& pixels) {
  const Rows r = RowsOf(pixels);
  const std::size_t half = r.height / 2;
  for (std::size_t y = 1; y <= half; ++y) {
    std::memcpy(r.Row(r.height - y), r.Row(y), r.width * sizeof(std::uint32_t));
  }
}

}  // namespace vetrina
