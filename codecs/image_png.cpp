// vetrina: PNG decoding on libpng.
//
// libpng reports errors by longjmp to the jump set in the calling function; the two functions that
// call into libpng (ReadInfo, ReadRows) hold no C++ object with a destructor. Every colour type and
// depth comes out as 8-bit blue, green, red and a fourth byte: 0 for pictures without alpha, the
// alpha otherwise, which is then composited over black (colour x alpha / 255), so a transparent
// pixel shows black like the background behind the picture. A palette picture is read as its
// indices and turned into words here: an index past the palette shows black, and the picture is
// named damaged.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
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

// libpng's error text, kept for the problem (a fixed buffer: nothing allocated on the way out).
struct PngErrorText {
  char text[96] = {};
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngErrorText*>(png_get_error_ptr(png));
  if (kept != nullptr && message != nullptr)
    std::snprintf(kept->text, sizeof kept->text, "%s", message);
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

struct PngReader {
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  PngErrorText error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0;
  bool alpha = false;
  bool palette = false;  // rows come as one index byte a pixel, turned into words by `colours`
  std::uint32_t colours[256] = {};  // a palette's words over black; black past its end
  int paletteSize = 0;

  std::string Damaged() const {
    return error.text[0] != 0 ? std::string("damaged (") + error.text + ")" : "damaged";
  }
};

// A palette picture is read as index bytes, so that indices past the palette are seen.
bool ReadPalette(PngReader& r) {
  png_colorp palette = nullptr;
  png_get_PLTE(r.png, r.info, &palette, &r.paletteSize);
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_get_tRNS(r.png, r.info, &alphas, &alphaCount, nullptr);
  for (int i = 0; i < r.paletteSize; ++i) {
    const std::uint32_t a = i < alphaCount ? alphas[i] : 255;
    const auto over = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    r.colours[i] = over(palette[i].red) << 16 | over(palette[i].green) << 8 | over(palette[i].blue);
  }
  r.palette = true;
  r.alpha = false;  // composited into the colours
  png_set_packing(r.png);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  return png_get_rowbytes(r.png, r.info) == static_cast<png_size_t>(r.width);
}

bool ReadInfo(PngReader& r, MemoryInput& input) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &input, ReadFromMemory);
  png_read_info(r.png, r.info);
  const png_byte type = png_get_color_type(r.png, r.info);
  r.width = png_get_image_width(r.png, r.info);
  r.height = png_get_image_height(r.png, r.info);
  r.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
  if (type == PNG_COLOR_TYPE_PALETTE) return ReadPalette(r);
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

// Each row's index bytes, at the start of its words, to the words; false when an index is past
// the palette (shown black). Backwards, so no byte is overwritten before it is read.
bool IndicesToWords(Image& image, const std::uint32_t (&colours)[256], int size) {
  std::uint8_t largest = 0;
  for (std::int32_t y = 0; y < image.Height(); ++y) {
    std::uint32_t* row = image.Row(y);
    const auto* index = reinterpret_cast<const std::uint8_t*>(row);
    for (std::int32_t x = image.Width() - 1; x >= 0; --x) {
      const std::uint8_t i = index[x];
      largest = std::max(largest, i);
      row[x] = colours[i];
    }
  }
  return largest < size;
}

}  // namespace

std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* problem) {
  PngReader reader;
  MemoryInput input{bytes.data(), bytes.size()};
  if (!reader.png || !reader.info) {
    NoteProblem(problem, kOutOfMemory);
    return {};
  }
  if (!ReadInfo(reader, input)) {
    NoteProblem(problem, reader.Damaged());
    return {};
  }
  if (!ImageSizeAccepted(reader.width, reader.height)) {
    NoteProblem(problem, kTooLarge);
    return {};
  }
  // libpng writes every row before the picture is used, even of an interlaced file.
  Image image = Image::Unset(static_cast<std::int32_t>(reader.width),
                             static_cast<std::int32_t>(reader.height));
  std::vector<png_bytep> rows(reader.height);
  for (std::int32_t y = 0; y < image.Height(); ++y)
    rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(image.Row(y));
  if (!ReadRows(reader, rows.data())) {
    NoteProblem(problem, reader.Damaged());
    return {};
  }
  if (reader.palette && !IndicesToWords(image, reader.colours, reader.paletteSize))
    NoteProblem(problem, "damaged (colours outside its palette)");
  if (reader.alpha) CompositeOverBlack(image);
  return image;
}

}  // namespace vetrina
