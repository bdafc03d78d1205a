// vetrina: the picture's pixels as one byte block, and the colour helpers.
//
// A PixelBuffer is the byte block that the graphic window facility reads and writes:
//   bytes 0..3  width W  (int32, little-endian)
//   bytes 4..7  height H (int32, little-endian)
//   then W x H pixel words of 32 bits, top row first, each row left to right.
// A pixel word holds blue in bits 0-7, green in 8-15, red in 16-23 and 0 in 24-31, so its value is
// red * 65536 + green * 256 + blue. Pixel (x, y) is word y * W + x. An empty block has W = H = 0.
//
// A bitmap of the graphic window facility written whole from a buffer may read the buffer's block
// in place (Canvas::Share), and a buffer read from such a bitmap then holds the same block: the
// picture is held once. Either side copies the block before it first writes while the other
// holds it too, so each behaves as its own copy.
//
// Drawing colours are the other layout: red in byte 0, green in byte 1, blue in byte 2.
// SplitColour takes either word apart into its bytes 0, 1, 2; PackColour builds a word from three
// components, clamping each to 0..255 (first component ends up in byte 2, the third in byte 0).
//
// RoundHalfEven is the one rounding rule of the whole program: nearest integer, an exact half to
// the even neighbour.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "system/canvas.h"

namespace vetrina {

// Nearest integer, halves to even; saturates at the int32 range, NaN gives 0. Within the range,
// adding and taking away 1.5 x 2^52 rounds v by the processor's own rule (to nearest, halves to
// even): above 2^52 doubles are whole numbers. Two additions instead of branches on the fraction,
// as text drawing rounds pen positions and ramp values once per character.
constexpr std::int32_t RoundHalfEven(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  constexpr double kShift = 6755399441055744.0;
  return static_cast<std::int32_t>((v + kShift) - kShift);
}

struct ColourBytes {
  std::int32_t byte0, byte1, byte2;
};

// Bytes 0, 1 and 2 of a colour word (for a pixel word: blue, green, red).
constexpr ColourBytes SplitColour(std::uint32_t word) {
  return {static_cast<std::int32_t>(word & 0xFF), static_cast<std::int32_t>((word >> 8) & 0xFF),
          static_cast<std::int32_t>((word >> 16) & 0xFF)};
}

constexpr std::uint32_t ClampByte(std::int32_t v) {
  return v < 0 ? 0u : (v > 255 ? 255u : static_cast<std::uint32_t>(v));
}

// first * 65536 + second * 256 + third, each clamped to 0..255; byte 3 is 0.
constexpr std::uint32_t PackColour(std::int32_t first, std::int32_t second, std::int32_t third) {
  return (ClampByte(first) << 16) | (ClampByte(second) << 8) | ClampByte(third);
}

// Pixel word <-> drawing colour (the byte order is reversed; byte 3 dropped).
constexpr std::uint32_t PixelFromDrawingColour(std::uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

class PixelBuffer {
 public:
  PixelBuffer() : bytes_(std::make_shared<PixelBytes>(kPixelBytesHeader, 0)) {}
  // A block of w x h black pixels; a non-positive size gives the empty block.
  PixelBuffer(std::int32_t w, std::int32_t h);
  // Takes a block as bytes; a block too short for its header's size reads as empty.
  static PixelBuffer FromBytes(std::span<const std::uint8_t> bytes);
  // Copies move the block in one memcpy; an assignment keeps the memory of a block of the same
  // size.
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&&) noexcept = default;
  PixelBuffer& operator=(PixelBuffer&&) noexcept = default;

  // Makes this a w x h block (a non-positive size: the empty block) whose words are unset, for a
  // caller that writes every one. The memory is kept when the size stays; otherwise it is given
  // back before the new block is taken, so the two are never held together.
  void Resize(std::int32_t w, std::int32_t h);

  std::int32_t Width() const { return ReadInt(0); }
  std::int32_t Height() const { return ReadInt(4); }
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  std::size_t PixelCount() const {
    return Empty() ? 0 : static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height());
  }

  // The pixel words; their storage is 4-byte aligned (the header is 8 bytes).
  std::uint32_t* Words() { return BlockWords(OwnBlock(bytes_)); }
  const std::uint32_t* Words() const { return BlockWords(*bytes_); }
  std::span<std::uint32_t> Pixels() { return {Words(), PixelCount()}; }
  std::span<const std::uint32_t> Pixels() const { return {Words(), PixelCount()}; }
  std::uint32_t& At(std::int32_t x, std::int32_t y) {
    return Words()[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) + x];
  }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return Words()[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) + x];
  }

  // The whole block: 8 + 4 * W * H bytes.
  std::span<const std::uint8_t> Bytes() const { return *bytes_; }

  // The block, for a canvas to read in place (Canvas::Share); and a block shared that way taken
  // as this buffer's (its header gives the size).
  const std::shared_ptr<PixelBytes>& Block() const { return bytes_; }
  void ShareBlock(std::shared_ptr<PixelBytes> block) { bytes_ = std::move(block); }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return a.bytes_ == b.bytes_ || *a.bytes_ == *b.bytes_;
  }

 private:
  std::int32_t ReadInt(std::size_t at) const {
    std::int32_t v;
    std::memcpy(&v, bytes_->data() + at, 4);
    return v;
  }
  // The storage comes from operator new or PageAllocator, so it is aligned for uint32 words.
  std::shared_ptr<PixelBytes> bytes_;
};

}  // namespace vetrina
