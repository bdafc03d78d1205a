// vetrina: TGA decoding, straight into the picture's words.
//
// Types 1, 2 and 3 (colour-mapped with 8-bit indices, true colour of 15, 16, 24 or 32 bits, grey
// of 8 bits) and their run-length forms 9, 10 and 11, rows stored top first or bottom first, left
// first or right first. A 32-bit pixel's alpha (when the descriptor gives alpha bits) and a
// 32-bit map entry's (likewise) are composited over black; 15- and 16-bit pixels are opaque. An
// index outside the map is black. Pixels that stop before the picture's end leave the rest black,
// and the picture is named damaged.
#include <algorithm>

#include "codecs/image_decoder.h"
#include "system/byte_order.h"

namespace vetrina {

namespace {

struct TgaHeader {
  std::uint32_t idLength, mapType, type, mapFirst, mapLength, mapDepth, width, height, depth;
  bool topFirst, rightFirst, alpha;
};

std::optional<TgaHeader> ReadHeader(std::span<const std::uint8_t> b) {
  if (b.size() < 18) return {};
  const TgaHeader h{b[0],
                    b[1],
                    b[2],
                    ReadLittle(b, 3, 2),
                    ReadLittle(b, 5, 2),
                    b[7],
                    ReadLittle(b, 12, 2),
                    ReadLittle(b, 14, 2),
                    b[16],
                    (b[17] & 0x20) != 0,
                    (b[17] & 0x10) != 0,
                    (b[17] & 0x0F) != 0};
  const std::uint32_t kind = h.type & 7;
  const bool mapped =
      kind == 1 && h.mapType == 1 && h.depth == 8 &&
      (h.mapDepth == 15 || h.mapDepth == 16 || h.mapDepth == 24 || h.mapDepth == 32);
  const bool colour =
      kind == 2 && (h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32);
  const bool grey = kind == 3 && h.depth == 8;
  if ((h.type & ~8u) > 3 || h.mapType > 1 || !(mapped || colour || grey)) return {};
  return h;
}

// One stored pixel (or map entry) of `depth` bits at p to a word with its alpha in byte 3.
std::uint32_t Word(const std::uint8_t* p, std::uint32_t depth, bool alpha) {
  if (depth == 15 || depth == 16) {
    const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8;
    const auto five = [](std::uint32_t c) { return (c << 3) | (c >> 2); };
    return 0xFF000000u | five(v >> 10 & 31) << 16 | five(v >> 5 & 31) << 8 | five(v & 31);
  }
  if (depth == 8) return 0xFF000000u | p[0] * 0x010101u;
  const std::uint32_t a = depth == 32 && alpha ? p[3] : 255;
  return a << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Pixels in stored order to their place in the picture.
class Placer {
 public:
  Placer(Image& image, const TgaHeader& h)
      : image_(image), w_(image.Width()), h_(image.Height()), header_(h) {
    row_ = RowOf(0);
  }
  bool Full() const { return y_ == h_; }
  std::uint64_t Done() const { return static_cast<std::uint64_t>(y_) * w_ + x_; }
  void Put(std::uint32_t word) {
    row_[header_.rightFirst ? w_ - 1 - x_ : x_] = word;
    if (++x_ < w_) return;
    x_ = 0;
    if (++y_ < h_) row_ = RowOf(y_);
  }

 private:
  std::uint32_t* RowOf(std::int32_t y) { return image_.Row(header_.topFirst ? y : h_ - 1 - y); }

  Image& image_;
  const std::int32_t w_, h_;
  const TgaHeader& header_;
  std::int32_t x_ = 0, y_ = 0;
  std::uint32_t* row_;
};

// The stored rows from the first one given, black from where the pixels stopped.
void BlackFrom(Image& image, const TgaHeader& h, std::uint64_t done) {
  const auto w = static_cast<std::uint64_t>(image.Width());
  for (std::uint64_t i = done; i < w * static_cast<std::uint64_t>(image.Height()); ++i) {
    const auto y = static_cast<std::int32_t>(i / w), x = static_cast<std::int32_t>(i % w);
    image.Row(h.topFirst ? y : image.Height() - 1 - y)[h.rightFirst ? image.Width() - 1 - x : x] =
        0;
  }
}

}  // namespace

std::optional<Image> DecodeTga(std::span<const std::uint8_t> bytes, std::string* problem) {
  const auto header = ReadHeader(bytes);
  if (!header) {
    NoteProblem(problem, "not a picture of a known format");
    return {};
  }
  const TgaHeader& h = *header;
  if (!ImageSizeAccepted(h.width, h.height)) {
    NoteProblem(problem, h.width > 0 && h.height > 0 ? kTooLarge : "damaged");
    return {};
  }
  // The colour map, or a word for each grey; entries past it stay black.
  std::vector<std::uint32_t> map;
  std::size_t at = 18 + h.idLength;
  const std::size_t entryBytes = (h.mapDepth + 7) / 8;
  if (h.mapType == 1) {
    if (at + h.mapLength * entryBytes > bytes.size()) {
      NoteProblem(problem, "damaged (truncated)");
      return {};
    }
    map.assign(256, 0);
    for (std::uint32_t i = 0; i < h.mapLength; ++i, at += entryBytes)
      if (h.mapFirst + i < 256) map[h.mapFirst + i] = Word(&bytes[at], h.mapDepth, h.alpha);
  }
  const bool mapped = (h.type & 7) == 1;
  const std::size_t size = (h.depth + 7) / 8;
  const auto pixel = [&](std::size_t from) {
    return mapped ? map[bytes[from]] : Word(&bytes[from], h.depth, h.alpha);
  };
  // Every word is written below, or made black when the pixels stop short.
  Image image =
      Image::Unset(static_cast<std::int32_t>(h.width), static_cast<std::int32_t>(h.height));
  Placer place(image, h);
  if (h.type < 8) {
    for (; !place.Full() && at + size <= bytes.size(); at += size) place.Put(pixel(at));
  } else {
    while (!place.Full() && at < bytes.size()) {
      const std::uint32_t count = (bytes[at] & 0x7Fu) + 1;
      const bool run = (bytes[at++] & 0x80) != 0;
      for (std::uint32_t k = 0; k < count && !place.Full(); ++k) {
        if (at + size > bytes.size()) break;
        place.Put(pixel(at));
        if (!run) at += size;
      }
      if (run) at += size;
    }
  }
  if (place.Done() == 0) {  // nothing to show: a bare header is no picture
    NoteProblem(problem, "damaged (no pixels)");
    return {};
  }
  if (!place.Full()) {
    BlackFrom(image, h, place.Done());
    NoteProblem(problem, "damaged (truncated)");
  }
  CompositeOverBlack(image);
  return image;
}

}  // namespace vetrina
