// vetrina: BMP decoding, the form clipboards carry.
//
// Read here: the 14-byte file header ("BM", the offset of the pixels) when present, an info header
// of at least 40 bytes (its larger versions only add fields), and uncompressed pixels of 8 bits
// (palette), 24 bits, or 32 bits (plain, or with bit-field masks; alpha is dropped). A positive
// height stores the rows bottom-up, a negative one top-down. Each row is padded to 4 bytes. Every
// size is checked against the bytes present before anything is allocated.
#include <bit>
#include <cstring>

#include "codecs/image_decoder.h"

namespace vetrina {

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::uint32_t kPlain = 0, kBitFields = 3;

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// One colour channel of a bit-field mask, widened or narrowed to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(std::uint32_t m)
      : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  std::uint32_t Get(std::uint32_t px) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (px & mask) >> shift;
    if (bits >= 8) return v >> (bits - 8);
    return v * 255 / ((1u << bits) - 1);
  }
};

struct BmpLayout {
  std::int32_t width = 0, height = 0;
  bool topDown = false;
  std::uint32_t bits = 0, compression = 0;
  std::size_t palette = 0, paletteCount = 0, pixels = 0, stride = 0;
  std::uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue
};

// The layout of the bitmap whose info header starts at `info`; false for what is not read here.
bool ReadLayout(std::span<const std::uint8_t> b, std::size_t info, bool fileHeader, BmpLayout& l) {
  if (b.size() < info + kInfoHeader) return false;
  const std::uint32_t headerSize = U32(b, info);
  if (headerSize < kInfoHeader || headerSize > b.size() - info) return false;
  const auto w = static_cast<std::int32_t>(U32(b, info + 4));
  const auto h = static_cast<std::int32_t>(U32(b, info + 8));
  l.bits = U16(b, info + 14);
  l.compression = U32(b, info + 16);
  if (w <= 0 || h == 0 || h == INT32_MIN || U16(b, info + 12) != 1) return false;
  l.width = w, l.topDown = h < 0, l.height = h < 0 ? -h : h;
  const bool fields = l.compression == kBitFields && l.bits == 32;
  if (!(l.compression == kPlain && (l.bits == 8 || l.bits == 24 || l.bits == 32)) && !fields)
    return false;
  std::size_t after = info + headerSize;
  if (fields) {
    const std::size_t at = headerSize >= 52 ? info + kInfoHeader : after;
    if (b.size() < at + 12) return false;
    for (int i = 0; i < 3; ++i) l.masks[i] = U32(b, at + 4 * static_cast<std::size_t>(i));
    if (headerSize < 52) after += 12;
  }
  if (l.bits == 8) {
    const std::uint32_t used = U32(b, info + 32);
    l.paletteCount = used == 0 || used > 256 ? 256 : used;
    l.palette = after;
    after += 4 * l.paletteCount;
    if (b.size() < after) return false;
  }
  l.pixels = fileHeader ? U32(b, 10) : after;
  l.stride = (static_cast<std::size_t>(w) * l.bits + 31) / 32 * 4;
  if (!ImageSizeAccepted(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(l.height)))
    return false;
  return l.pixels <= b.size() &&
         static_cast<std::uint64_t>(l.stride) * static_cast<std::uint64_t>(l.height) <=
             b.size() - l.pixels;
}

void ReadRow(std::span<const std::uint8_t> b, const BmpLayout& l, const std::uint8_t* src,
             std::uint32_t* dst) {
  if (l.bits == 8) {
    for (std::int32_t x = 0; x < l.width; ++x) {
      const std::size_t i = src[x];
      dst[x] = i < l.paletteCount ? U32(b, l.palette + 4 * i) & 0x00FFFFFF : 0;
    }
  } else if (l.bits == 24) {
    for (std::int32_t x = 0; x < l.width; ++x, src += 3)
      dst[x] = src[0] | (std::uint32_t{src[1]} << 8) | (std::uint32_t{src[2]} << 16);
  } else {
    const Channel r(l.masks[0]), g(l.masks[1]), bl(l.masks[2]);
    for (std::int32_t x = 0; x < l.width; ++x, src += 4) {
      std::uint32_t px;
      std::memcpy(&px, src, 4);
      dst[x] = (r.Get(px) << 16) | (g.Get(px) << 8) | bl.Get(px);
    }
  }
}

}  // namespace

std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes, bool fileHeader) {
  if (fileHeader && (bytes.size() < kFileHeader || bytes[0] != 'B' || bytes[1] != 'M')) return {};
  BmpLayout layout;
  if (!ReadLayout(bytes, fileHeader ? kFileHeader : 0, fileHeader, layout)) return {};
  Image image(layout.width, layout.height);
  for (std::int32_t y = 0; y < layout.height; ++y) {
    const std::int32_t stored = layout.topDown ? y : layout.height - 1 - y;
    ReadRow(bytes, layout,
            bytes.data() + layout.pixels + layout.stride * static_cast<std::size_t>(stored),
            image.Row(y));
  }
  return image;
}

}  // namespace vetrina
