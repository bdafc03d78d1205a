/*
 * Creates, copies, resizes and parses pixel blocks, keeping each header in step with the storage
 * length: a non-positive side gives 8 bytes and a 0 x 0 header. Assignment goes through Resize to
 * get an unshared block before it copies bytes in.
 */
#include "gfx/pixel_buffer.h"

namespace vetrina {

namespace {
void WriteInt(std::uint8_t* at, std::int32_t v) { std::memcpy(at, &v, 4); }

std::size_t BlockSize(std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return 8;
  return 8 + 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}
}  // namespace

PixelBuffer::PixelBuffer(std::int32_t w, std::int32_t h)
    : bytes_(std::make_shared<PixelBytes>(BlockSize(w, h))) {
  std::memset(bytes_->data(), 0, bytes_->size());
  // Leaves both header fields zero, so a request for 5 x -1 reads back as 0 x 0.
  if (bytes_->size() == 8) return;
  WriteInt(bytes_->data(), w);
  WriteInt(bytes_->data() + 4, h);
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) : bytes_(CopyOf(*other.bytes_)) {}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this == &other) return *this;
  Resize(other.Width(), other.Height());
  std::memcpy(bytes_->data(), other.bytes_->data(), bytes_->size());
  return *this;
}

// A block shared with others is left to them, not copied: every word is about to be written.
// (A buffer moved from has none.)
void PixelBuffer::Resize(std::int32_t w, std::int32_t h) {
  const std::size_t size = BlockSize(w, h);
  // A count of 0 (moved from) or above 1 (shared) needs a fresh block; writing in place would
  // change the other holders' pixels.
  if (bytes_.use_count() != 1) {
    bytes_ = std::make_shared<PixelBytes>(size);
  } else if (bytes_->size() != size) {
    bytes_->clear();
    bytes_->shrink_to_fit();
    bytes_->resize(size);
  }
  WriteInt(bytes_->data(), size == 8 ? 0 : w);
  WriteInt(bytes_->data() + 4, size == 8 ? 0 : h);
}

PixelBuffer PixelBuffer::FromBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return {};
  std::int32_t w, h;
  std::memcpy(&w, bytes.data(), 4);
  std::memcpy(&h, bytes.data() + 4, 4);
  if (w <= 0 || h <= 0) return {};
  // Checked before allocating: 24 bytes hold (24 - 8) / 4 = 4 words, so 2 x 2 passes and 3 x 2
  // gives the empty block. Surplus bytes are ignored.
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > (bytes.size() - 8) / 4)
    return {};
  PixelBuffer b(w, h);
  std::memcpy(b.Words(), bytes.data() + 8, 4 * b.PixelCount());
  return b;
}

}  // namespace vetrina
