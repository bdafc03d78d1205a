#include "codecs/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "gfx/canvas_ops.h"
#include "system/output_file.h"

namespace vetrina {

namespace {

// A png_image that frees whatever libpng still holds for it when it goes.
struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// A libpng writer and everything its callbacks reach. libpng reports an error by a longjmp back
// into Encode, so the buffers it fills are made before and Encode holds no object with a
// destructor of its own.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
  std::uint8_t* row = nullptr;  // 3 * width bytes
  char message[128] = "cannot encode the picture";

  PngWriter() = default;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }

  [[noreturn]] static void Fail(png_structp png, png_const_charp why) {
    auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", why);
    png_longjmp(png, 1);
  }
  static void Warn(png_structp, png_const_charp) {}
  // The bytes go to `out`, whose room was reserved for the largest file (so no allocation).
  static void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (w->out->size() + size > w->out->capacity()) png_error(png, "the PNG came out too large");
    w->out->insert(w->out->end(), data, data + size);
  }
  static void Flush(png_structp) {}
};

// The rows of BGRX words, each turned into RGB bytes just before libpng filters and packs it.
bool Encode(PngWriter& w, std::int32_t width, std::int32_t height, const std::uint32_t* words,
            PngPacking packing) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, PngWriter::Append, PngWriter::Flush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (packing == PngPacking::Fast) {
    // Each byte less its left neighbour's, then deflate with runs only: on the presentation's
    // frames as small as libpng's default within 4 %, in a seventh of its time.
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(w.png, 1);
    png_set_compression_strategy(w.png, Z_RLE);
  }
  png_write_info(w.png, w.info);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint32_t* in = words + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t p = in[x];
      w.row[3 * x] = static_cast<std::uint8_t>(p >> 16);
      w.row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
      w.row[3 * x + 2] = static_cast<std::uint8_t>(p);
    }
    png_write_row(w.png, w.row);
  }
  png_write_end(w.png, nullptr);
  return true;
}

// Room for any PNG of these rows: the stored (uncompressed) form, its filter bytes, zlib's
// per-block overhead and the chunks around it.
std::size_t LargestPng(std::int32_t width, std::int32_t height) {
  const std::size_t raw =
      (3 * static_cast<std::size_t>(width) + 1) * static_cast<std::size_t>(height);
  return raw + raw / 128 + 4096;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(std::int32_t width, std::int32_t height,
                                    const std::uint32_t* words, PngPacking packing,
                                    std::string* why) {
  const auto fail = [why](std::string problem) {
    if (why) *why = std::move(problem);
    return std::vector<std::uint8_t>{};
  };
  if (!CanvasSizeAllowed(width, height) || words == nullptr) return fail("no picture to write");
  std::vector<std::uint8_t> encoded, row;
  PngWriter w;
  try {
    encoded.reserve(LargestPng(width, height));
    row.resize(3 * static_cast<std::size_t>(width));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  w.out = &encoded;
  w.row = row.data();
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, PngWriter::Fail, PngWriter::Warn);
  if (w.png != nullptr) w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return fail("out of memory");
  if (!Encode(w, width, height, words, packing)) return fail(w.message);
  return encoded;
}

bool WritePng(const std::string& path, std::int32_t width, std::int32_t height,
              const std::uint32_t* words, std::string* why, PngPacking packing) {
  const std::vector<std::uint8_t> encoded = EncodePng(width, height, words, packing, why);
  if (encoded.empty()) return false;
  std::string problem = WriteOutputFile(path, encoded);
  if (problem.empty()) return true;
  if (why) *why = std::move(problem);
  return false;
}

PixelBuffer ReadPng(const std::string& path) {
  PngImage png;
  if (png_image_begin_read_from_file(&png.image, path.c_str()) == 0) return {};
  const auto width = static_cast<std::int64_t>(png.image.width);
  const auto height = static_cast<std::int64_t>(png.image.height);
  // Checked before narrowing, since a width above INT32_MAX would turn negative in the cast.
  if (width > INT32_MAX || height > INT32_MAX ||
      !CanvasSizeAllowed(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)))
    return {};
  // Must follow the begin call, which sets format to the file's own.
  png.image.format = PNG_FORMAT_BGRA;
  PixelBuffer pixels;
  try {
    pixels = PixelBuffer(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (png_image_finish_read(&png.image, nullptr, pixels.Words(), 0, nullptr) == 0) return {};
  // Alpha is dropped, not composited as in DecodePng: 0x80FF0000 becomes full red, 0x00FF0000.
  for (auto& w : pixels.Pixels()) w &= 0xFFFFFFu;
  return pixels;
}

}  // namespace vetrina
