/*
 * Converts between pixel words in memory and PNG files through libpng's simplified png_image
 * interface. Writing packs the words to RGB bytes, encodes the whole PNG in memory and only then
 * hands it to WriteOutputFile, so an encoding failure never reaches the output path. Reading
 * checks the size from the header before it allocates pixels.
 */
#include "codecs/png_file.h"

#include <png.h>

#include <new>
#include <vector>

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

// Puts red first whatever the machine's byte order: 0x00112233 becomes 11 22 33. Rows follow one
// another without padding, which the zero row stride in WritePng relies on.
std::vector<std::uint8_t> RgbRows(std::int32_t width, std::int32_t height,
                                  const std::uint32_t* words) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(3 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = words[i];
    rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
  }
  return rgb;
}

}  // namespace

bool WritePng(const std::string& path, std::int32_t width, std::int32_t height,
              const std::uint32_t* words, std::string* why) {
  const auto fail = [why](std::string problem) {
    if (why) *why = std::move(problem);
    return false;
  };
  if (!CanvasSizeAllowed(width, height) || words == nullptr) return fail("no picture to write");
  std::vector<std::uint8_t> rgb, encoded;
  PngImage png;
  png.image.width = static_cast<png_uint_32>(width);
  png.image.height = static_cast<png_uint_32>(height);
  png.image.format = PNG_FORMAT_RGB;
  try {
    rgb = RgbRows(width, height, words);
    // The largest PNG these rows can make, so one encoding pass is enough.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
    // size goes in as the buffer's capacity and comes back as the bytes written, hence the second
    // resize.
    encoded.resize(size);
    if (png_image_write_to_memory(&png.image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) ==
        0)
      return fail(png.image.message);
    encoded.resize(size);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  std::string problem = WriteOutputFile(path, encoded);
  return problem.empty() || fail(std::move(problem));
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
