// vetrina: PNG decoding on libpng.
//
// libpng reports errors by longjmp to the jump set in the calling function; the two functions that
// call into libpng (ReadInfo, ReadRows) hold no C++ object with a destructor. Every colour type and
// depth comes out as 8-bit blue, green, red and a fourth byte: 0 for pictures without alpha, the
// alpha otherwise, which is then composited over black (colour x alpha / 255), so a transparent
// pixel shows black like the background behind the picture.
#include <png.h>

#include <cstring>
#include <vector>

#include "codecs/image_decoder.h"

namespace vetrina {

namespace {

struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->at) png_error(png, "truncated");
  std::memcpy(out, in->data + in->at, length);
  in->at += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

struct PngReader {
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0;
  bool alpha = false;
};

bool ReadInfo(PngReader& r, MemoryInput& input) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &input, ReadFromMemory);
  png_read_info(r.png, r.info);
  const png_byte type = png_get_color_type(r.png, r.info);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  r.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
  png_set_expand(r.png);
  png_set_strip_16(r.png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(r.png);
  png_set_bgr(r.png);
  if (!r.alpha) png_set_filler(r.png, 0, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return png_get_rowbytes(r.png, r.info) == static_cast<png_size_t>(r.width) * 4;
}

bool ReadRows(PngReader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_image(r.png, rows);
  png_read_end(r.png, nullptr);
  return true;
}

constexpr std::uint32_t OverBlack(std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; }

void CompositeOverBlack(Image& image) {
  for (std::uint32_t& w : image.Words()) {
    const std::uint32_t a = w >> 24;
    w = OverBlack(w & 0xFF, a) | (OverBlack((w >> 8) & 0xFF, a) << 8) |
        (OverBlack((w >> 16) & 0xFF, a) << 16);
  }
}

}  // namespace

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes) {
  PngReader reader;
  MemoryInput input{bytes.data(), bytes.size()};
  if (!reader.png || !reader.info || !ReadInfo(reader, input)) return {};
  if (!ImageSizeAccepted(reader.width, reader.height)) return {};
  Image image(static_cast<std::int32_t>(reader.width), static_cast<std::int32_t>(reader.height));
  std::vector<png_bytep> rows(reader.height);
  for (std::int32_t y = 0; y < image.Height(); ++y)
    rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(image.Row(y));
  if (!ReadRows(reader, rows.data())) return {};
  if (reader.alpha) CompositeOverBlack(image);
  return image;
}

}  // namespace vetrina
