// vetrina: BMP decoding, straight into the picture's words.
//
// Plain pixels of 1, 4, 8 (through the palette), 16 (5-5-5), 24 and 32 bits, bit fields of 16
// and 32 bits (the masks after a 40-byte info header or inside a larger one), RLE8 and RLE4,
// bottom-up and top-down (run-length pixels always bottom-up), under the core, OS/2 and Windows
// info headers. Pixels are read a few rows (or a chunk of runs) at a time: from memory, or from an
// open file without reading it whole. The size, the masks and the length of the palette and of
// plain pixels are checked from the header before the picture is allocated. A mask wider than 8
// bits keeps its top 8, a narrower one is scaled up to 8 bits. Any alpha is dropped, as most
// writers leave the fourth byte undefined. An index past the palette is black, and the picture is
// named damaged, as is one whose runs go past its edges or stop before their end code (shown as
// far as it goes). Embedded JPEG or PNG and OS/2's Huffman and 24-bit run-length codes are not
// read.
#include <unistd.h>

#include <bit>
#include <cerrno>

#include "codecs/image_decoder.h"
#include "system/byte_order.h"

namespace vetrina {

namespace {

// Where a bitmap's bytes come from: memory, or a file read at offsets.
class Source {
 public:
  explicit Source(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  Source(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const { return size_; }
  // The n bytes at `at`: a view into memory, or read into this source's buffer (valid until the
  // next call). Empty when the source ends first or a read fails.
  std::span<const std::uint8_t> Get(std::uint64_t at, std::size_t n) {
    if (at > size_ || n > size_ - at) return {};
    if (fd_ < 0) return bytes_.subspan(at, n);
    buffer_.resize(n);
    for (std::size_t done = 0; done < n;) {
      const ssize_t got =
          pread(fd_, buffer_.data() + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return {};
      done += static_cast<std::size_t>(got);
    }
    return buffer_;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  int fd_ = -1;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
};

// The most of an info header and its masks that is read: a 124-byte header, or a 40-byte one
// and three masks.
constexpr std::size_t kHeaderBytes = 124;

struct Layout {
  std::uint64_t width = 0, height = 0;
  bool topDown = false;
  std::uint32_t bits = 0;
  std::uint32_t masks[3] = {};  // red, green, blue
  bool bitFields = false;
  std::uint32_t runs = 0;  // 8 for RLE8, 4 for RLE4, else 0
  // 1, 4 and 8 bits: the palette after the info header, of `colours` entries of `entryBytes`.
  std::uint32_t infoSize = 0, colours = 0, entryBytes = 4;
};

// The layout of an info header, or nullopt with the problem noted: a header cut short, or a
// kind not read (the OS/2 header's Huffman and 24-bit run-length codes, embedded JPEG or PNG).
std::optional<Layout> ReadLayout(std::span<const std::uint8_t> h, std::string* problem) {
  const std::uint32_t size = h.size() >= 4 ? ReadLittle(h, 0, 4) : 0;
  if (h.size() < 16 || (size != 12 && h.size() < 40)) {
    NoteProblem(problem, "damaged (truncated)");
    return {};
  }
  Layout l;
  std::uint32_t compression = 0;
  l.infoSize = size;
  if (size == 12) {  // the old core header: 16-bit sides, bottom-up, no compression
    l.width = ReadLittle(h, 4, 2), l.height = ReadLittle(h, 6, 2), l.bits = ReadLittle(h, 10, 2);
    l.entryBytes = 3;
  } else {  // 40 bytes and more; OS/2's 64 share the first 40
    const auto w = static_cast<std::int32_t>(ReadLittle(h, 4, 4));
    const auto height = static_cast<std::int32_t>(ReadLittle(h, 8, 4));
    l.width = w > 0 ? static_cast<std::uint64_t>(w) : 0;
    l.topDown = height < 0;
    l.height = height == INT32_MIN ? 0 : static_cast<std::uint64_t>(height < 0 ? -height : height);
    l.bits = ReadLittle(h, 14, 2), compression = ReadLittle(h, 16, 4);
    l.colours = ReadLittle(h, 32, 4);
  }
  if (size < 40 && size != 12) {
    NoteProblem(problem, "damaged (an info header of " + std::to_string(size) + " bytes)");
    return {};
  }
  if (size == 64 && compression == 3) compression = ~0u;  // OS/2's Huffman code
  l.bitFields = compression == 3;
  const bool indexed = l.bits == 1 || l.bits == 4 || l.bits == 8;
  if ((compression == 1 && l.bits == 8) || (compression == 2 && l.bits == 4)) {
    l.runs = l.bits;
  } else if (l.bitFields
                 ? l.bits != 16 && l.bits != 32
                 : compression != 0 || (!indexed && l.bits != 16 && l.bits != 24 && l.bits != 32)) {
    const std::string code =
        compression == ~0u ? std::string("Huffman") : "compression " + std::to_string(compression);
    NoteProblem(problem,
                "a kind of BMP not read (" + std::to_string(l.bits) + " bits, " + code + ")");
    return {};
  }
  if (indexed) {
    if (l.colours == 0) l.colours = 1u << l.bits;
  } else if (l.bitFields) {
    if (h.size() < 52) {
      NoteProblem(problem, "damaged (truncated)");
      return {};
    }
    for (int i = 0; i < 3; ++i) l.masks[i] = ReadLittle(h, 40 + 4 * static_cast<std::size_t>(i), 4);
  } else if (l.bits == 16) {
    l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
  } else {
    l.masks[0] = 0xFF0000, l.masks[1] = 0x00FF00, l.masks[2] = 0x0000FF;
  }
  return l;
}

// Each mask not empty, of one run of bits, inside the pixel, and apart from the others.
bool MasksSound(const Layout& l) {
  if (l.bits < 16) return true;
  const std::uint64_t limit = 1ull << l.bits;
  for (const std::uint32_t m : l.masks) {
    const std::uint32_t run = m == 0 ? 0 : m >> std::countr_zero(m);
    if (m == 0 || m >= limit || (run & (run + 1)) != 0) return false;
  }
  return (l.masks[0] & l.masks[1]) == 0 && (l.masks[0] & l.masks[2]) == 0 &&
         (l.masks[1] & l.masks[2]) == 0;
}

// One mask's channel: its top 8 bits (or fewer) as they sit in the pixel, and each of their
// values v of n bits widened to 8 bits as v * 255 / (2^n - 1), rounded down.
struct Channel {
  explicit Channel(std::uint32_t mask) {
    const int width = std::popcount(mask);
    bits = width < 8 ? width : 8;
    shift = mask == 0 ? 0 : std::countr_zero(mask) + (width - bits);
    const std::uint32_t top = (1u << bits) - 1;  // 0 for no mask (a palette's pixels)
    for (std::uint32_t v = 1; v <= top; ++v) widened[v] = static_cast<std::uint8_t>(v * 255 / top);
  }
  std::uint32_t Of(std::uint32_t pixel) const {
    return widened[pixel >> shift & ((1u << bits) - 1)];
  }
  int bits, shift;
  std::uint8_t widened[256] = {};
};

// The byte of a 32-bit pixel a mask takes whole, or -1.
int ByteOf(std::uint32_t mask) {
  for (int k = 0; k < 4; ++k)
    if (mask == 0xFFu << 8 * k) return k;
  return -1;
}

// One stored row of pixels into its words.
class RowReader {
 public:
  // `palette`: 1, 4 and 8 bits' words of their indices.
  RowReader(const Layout& l, const std::uint32_t (&palette)[256])
      : bits_(l.bits),
        colours_(l.colours),
        r_(l.masks[0]),
        g_(l.masks[1]),
        b_(l.masks[2]),
        palette_(palette) {
    if (l.bits == 24) bytes_[0] = 2, bytes_[1] = 1, bytes_[2] = 0;
    if (l.bits == 32)
      bytes_[0] = ByteOf(l.masks[0]), bytes_[1] = ByteOf(l.masks[1]),
      bytes_[2] = ByteOf(l.masks[2]);
    whole_ = bytes_[0] >= 0 && bytes_[1] >= 0 && bytes_[2] >= 0;
  }
  // Whether an index past the palette was read.
  bool Outside() const { return outside_; }
  void Read(const std::uint8_t* p, std::uint32_t* out, std::size_t n) {
    if (bits_ == 8) {
      std::uint32_t highest = 0;
      for (std::size_t x = 0; x < n; ++x) highest = std::max<std::uint32_t>(highest, p[x]);
      for (std::size_t x = 0; x < n; ++x) out[x] = palette_[p[x]];
      outside_ = outside_ || highest >= colours_;
    } else if (bits_ < 8) {
      const std::uint32_t perByte = 8 / bits_, low = (1u << bits_) - 1;
      std::uint32_t highest = 0;
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint32_t i =
            p[x / perByte] >> (bits_ * (perByte - 1 - x % perByte)) & low;  // leftmost highest
        highest = std::max(highest, i);
        out[x] = palette_[i];
      }
      outside_ = outside_ || highest >= colours_;
    } else if (whole_) {  // a byte a channel
      const std::size_t step = bits_ / 8, r = bytes_[0], g = bytes_[1], b = bytes_[2];
      for (std::size_t x = 0; x < n; ++x, p += step)
        out[x] = std::uint32_t{p[r]} << 16 | std::uint32_t{p[g]} << 8 | p[b];
    } else if (bits_ == 32) {
      for (std::size_t x = 0; x < n; ++x, p += 4)
        out[x] = Word(p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                      std::uint32_t{p[3]} << 24);
    } else {
      for (std::size_t x = 0; x < n; ++x, p += 2) out[x] = Word(p[0] | std::uint32_t{p[1]} << 8);
    }
  }

 private:
  std::uint32_t Word(std::uint32_t v) const { return r_.Of(v) << 16 | g_.Of(v) << 8 | b_.Of(v); }

  std::uint32_t bits_, colours_;
  Channel r_, g_, b_;
  const std::uint32_t (&palette_)[256];
  int bytes_[3] = {-1, -1, -1};
  bool whole_, outside_ = false;
};

// The rows read at once: about a megabyte.
constexpr std::uint64_t kChunkBytes = 1 << 20;

// The words of a palette's entries (blue, green, red and a byte not used, or the core
// header's three), black past them; false when the source ends first.
bool ReadPalette(Source& source, const Layout& l, std::uint64_t at, std::uint32_t (&palette)[256]) {
  if (l.bits > 8) return true;
  const std::uint32_t n = std::min(l.colours, 1u << l.bits);
  const auto bytes = source.Get(at, std::size_t{n} * l.entryBytes);
  if (bytes.empty()) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = &bytes[std::size_t{i} * l.entryBytes];
    palette[i] = std::uint32_t{e[2]} << 16 | std::uint32_t{e[1]} << 8 | e[0];
  }
  return true;
}

// The bytes of a source from an offset on, one at a time, read a chunk at a time.
class ByteStream {
 public:
  ByteStream(Source& source, std::uint64_t at) : source_(source), at_(at) {}
  // The next byte, or -1 at the end of the source.
  int Next() {
    if (i_ == chunk_.size()) {
      at_ += chunk_.size(), i_ = 0;
      const std::uint64_t left = at_ < source_.Size() ? source_.Size() - at_ : 0;
      chunk_ = source_.Get(at_, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16)));
      if (chunk_.empty()) return -1;
    }
    return chunk_[i_++];
  }

 private:
  Source& source_;
  std::uint64_t at_;
  std::span<const std::uint8_t> chunk_;
  std::size_t i_ = 0;
};

// Run-length pixels (RLE8, or RLE4: two indices a byte, the high one first) into a picture of
// index 0's colour, stored rows bottom-up: runs of one index (RLE4: two alternating), indices as
// they are (padded to two bytes), ends of rows, jumps right and up, and the end. Pixels past the
// picture's edges are dropped; false when some were, or the end code never came. `highest`: the
// highest index met.
bool ReadRuns(ByteStream& in, const Layout& l, const std::uint32_t (&palette)[256], Image& image,
              std::uint32_t& highest) {
  const auto w = static_cast<std::uint64_t>(image.Width());
  const auto h = static_cast<std::uint64_t>(image.Height());
  std::uint64_t x = 0, y = 0;
  bool inside = true;
  const auto put = [&](std::uint32_t index) {
    if (x < w && y < h)
      image.Row(static_cast<std::int32_t>(h - 1 - y))[x] = palette[index];
    else
      inside = false;
    highest = std::max(highest, index);
    ++x;
  };
  const bool four = l.runs == 4;
  for (;;) {
    const int n = in.Next(), code = in.Next();
    if (n < 0 || code < 0) return false;
    if (n > 0) {  // n pixels of `code`: RLE4 alternates its two indices
      for (int k = 0; k < n; ++k) put(four ? (k % 2 ? code & 15 : code >> 4) : code);
    } else if (code == 0) {  // end of row
      x = 0, ++y;
    } else if (code == 1) {  // end of bitmap
      return inside;
    } else if (code == 2) {  // a jump right and up
      const int dx = in.Next(), dy = in.Next();
      if (dx < 0 || dy < 0) return false;
      x += static_cast<std::uint64_t>(dx), y += static_cast<std::uint64_t>(dy);
    } else {  // `code` pixels as they are, padded to two bytes
      const int bytes = four ? (code + 1) / 2 : code;
      for (int k = 0; k < bytes; ++k) {
        const int b = in.Next();
        if (b < 0) return false;
        if (!four) {
          put(static_cast<std::uint32_t>(b));
          continue;
        }
        put(static_cast<std::uint32_t>(b) >> 4);
        if (2 * k + 1 < code) put(static_cast<std::uint32_t>(b) & 15);
      }
      if (bytes % 2 != 0 && in.Next() < 0) return false;
    }
  }
}

// The picture of a layout read here, its info header at `infoAt` and its pixels at `pixelsAt`
// in the source.
std::optional<Image> DecodeLayout(Source& source, const Layout& l, std::uint64_t infoAt,
                                  std::uint64_t pixelsAt, std::string* problem) {
  if (!ImageSizeAccepted(l.width, l.height)) {
    NoteProblem(problem, l.width > 0 && l.height > 0 ? kTooLarge : "damaged");
    return {};
  }
  if (!MasksSound(l)) {
    NoteProblem(problem, "damaged (its colour masks are empty, overlap or have gaps)");
    return {};
  }
  std::uint32_t palette[256] = {};
  const std::uint64_t stride = (l.width * l.bits + 31) / 32 * 4;
  if (!ReadPalette(source, l, infoAt + l.infoSize, palette) || pixelsAt > source.Size() ||
      (l.runs == 0 && stride * l.height > source.Size() - pixelsAt)) {
    NoteProblem(problem, "damaged (truncated)");
    return {};
  }
  const auto w = static_cast<std::int32_t>(l.width), h = static_cast<std::int32_t>(l.height);
  if (l.runs != 0) {
    Image image = Image::Unset(w, h);  // what no run covers is palette entry 0
    std::ranges::fill(image.Words(), palette[0]);
    ByteStream in(source, pixelsAt);
    std::uint32_t highest = 0;
    if (!ReadRuns(in, l, palette, image, highest))
      NoteProblem(problem, "damaged (its run-length pixels go past their end)");
    if (highest >= l.colours) NoteProblem(problem, "damaged (colours outside its palette)");
    return image;
  }
  Image image = Image::Unset(w, h);  // every row is read below
  RowReader reader(l, palette);
  const std::int32_t chunk = static_cast<std::int32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(kChunkBytes / stride, l.height)));
  for (std::int32_t k = 0; k < h; k += chunk) {
    const std::int32_t rows = std::min(chunk, h - k);
    const auto bytes =
        source.Get(pixelsAt + stride * static_cast<std::uint64_t>(k),
                   static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
    if (bytes.empty()) {
      NoteProblem(problem, "damaged (truncated)");
      return {};
    }
    for (std::int32_t i = 0; i < rows; ++i)
      reader.Read(bytes.data() + stride * static_cast<std::uint64_t>(i),
                  image.Row(l.topDown ? k + i : h - 1 - (k + i)), l.width);
  }
  if (reader.Outside()) NoteProblem(problem, "damaged (colours outside its palette)");
  return image;
}

// Where the pixels of a bare device-independent bitmap begin: after the info header, the masks
// and the palette. The old 12-byte core header has no compression and no colour count, and its
// palette entries are 3 bytes each.
std::optional<std::uint64_t> PixelsOffset(std::span<const std::uint8_t> dib) {
  if (dib.size() >= 12 && ReadLittle(dib, 0, 4) == 12) {
    const std::uint32_t bits = ReadLittle(dib, 10, 2);
    return 12 + (bits <= 8 ? 3ull << bits : 0);
  }
  if (dib.size() < 40) return {};
  const std::uint32_t header = ReadLittle(dib, 0, 4), bits = ReadLittle(dib, 14, 2),
                      compression = ReadLittle(dib, 16, 4);
  const std::uint32_t used = ReadLittle(dib, 32, 4);
  std::uint64_t offset = header;
  if (header == 40 && compression == 3) offset += 12;  // the masks follow a short header
  if (header == 40 && compression == 6) offset += 16;
  if (bits <= 8) offset += 4ull * (used != 0 && used <= 256 ? used : 1u << bits);
  return offset;
}

// The info header and what may follow it, copied out of the source.
std::vector<std::uint8_t> HeaderAt(Source& source, std::uint64_t at) {
  const std::size_t n =
      at >= source.Size() ? 0 : std::min<std::uint64_t>(kHeaderBytes, source.Size() - at);
  const auto bytes = source.Get(at, n);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes, bool fileHeader,
                               std::string* problem) {
  if (fileHeader && (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')) {
    NoteProblem(problem, "not a BMP picture");
    return {};
  }
  Source source(bytes);
  const std::uint64_t infoAt = fileHeader ? 14 : 0;
  const std::optional<Layout> layout = ReadLayout(HeaderAt(source, infoAt), problem);
  if (!layout) return {};
  // A file says where its pixels are; a bare bitmap has them after its header and palette.
  const std::optional<std::uint64_t> pixelsAt =
      fileHeader ? std::optional<std::uint64_t>(ReadLittle(bytes, 10, 4)) : PixelsOffset(bytes);
  if (!pixelsAt) {
    NoteProblem(problem, "damaged (truncated)");
    return {};
  }
  return DecodeLayout(source, *layout, infoAt, *pixelsAt, problem);
}

std::optional<Image> ReadBmpFile(int fd, std::uint64_t size, std::string* problem) {
  Source source(fd, size);
  const auto fileHeader = source.Get(0, 14);
  if (fileHeader.empty()) {
    NoteProblem(problem, "damaged (truncated)");
    return {};
  }
  const std::uint64_t pixelsAt = ReadLittle(fileHeader, 10, 4);
  const std::optional<Layout> layout = ReadLayout(HeaderAt(source, 14), problem);
  if (!layout) return {};
  return DecodeLayout(source, *layout, 14, pixelsAt, problem);
}

}  // namespace vetrina
