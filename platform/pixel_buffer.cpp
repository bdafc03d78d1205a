/*
 * Keeps a picture as one block of bytes: width and height as 4-byte integers in the machine's own
 * byte order, then 4 bytes a pixel. Sizes that make no picture give eight zero bytes, the empty
 * buffer.
 */
#include "platform/pixel_buffer.h"

namespace vetrina {

namespace {
void WriteInt(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) {
  std::memcpy(bytes.data() + at, &v, 4);
}

std::size_t BlockSize(std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return 8;
  return 8 + 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}
}  // namespace

PixelBuffer::PixelBuffer(std::int32_t w, std::int32_t h) : bytes_(BlockSize(w, h), 0) {
  if (bytes_.size() == 8) return;
  WriteInt(bytes_, 0, w);
  WriteInt(bytes_, 4, h);
}

PixelBuffer PixelBuffer::FromBytes(std::vector<std::uint8_t> bytes) {
  PixelBuffer b;
  if (bytes.size() < 8) return b;
  b.bytes_ = std::move(bytes);
  const std::int64_t w = b.Width(), h = b.Height();
  // Dividing the bytes at hand, rather than multiplying the claimed pixel count by 4, keeps a huge
  // header from overflowing the test.
  if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w * h) > (b.bytes_.size() - 8) / 4) {
    b.bytes_.assign(8, 0);
  } else {
    // Bytes past the last pixel are dropped, so the block's size always matches its header.
    b.bytes_.resize(8 + 4 * static_cast<std::size_t>(w * h));
  }
  return b;
}

}  // namespace vetrina
