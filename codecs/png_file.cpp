#include "codecs/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <vector>

#include "gfx/canvas_ops.h"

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
              const std::uint32_t* words) {
  if (!CanvasSizeAllowed(width, height) || words == nullptr || path.empty()) return false;
  std::vector<std::uint8_t> rgb;
  try {
    rgb = RgbRows(width, height, words);
  } catch (const std::bad_alloc&) {
    return false;
  }
  PngImage png;
  png.image.width = static_cast<png_uint_32>(width);
  png.image.height = static_cast<png_uint_32>(height);
  png.image.format = PNG_FORMAT_RGB;
  const std::string temp = path + ".part" + std::to_string(::getpid());
  const bool written =
      png_image_write_to_file(&png.image, temp.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

PixelBuffer ReadPng(const std::string& path) {
  PngImage png;
  if (png_image_begin_read_from_file(&png.image, path.c_str()) == 0) return {};
  const auto width = static_cast<std::int64_t>(png.image.width);
  const auto height = static_cast<std::int64_t>(png.image.height);
  if (width > INT32_MAX || height > INT32_MAX ||
      !CanvasSizeAllowed(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)))
    return {};
  png.image.format = PNG_FORMAT_BGRA;
  PixelBuffer pixels;
  try {
    pixels = PixelBuffer(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (png_image_finish_read(&png.image, nullptr, pixels.Words(), 0, nullptr) == 0) return {};
  for (auto& w : pixels.Pixels()) w &= 0xFFFFFFu;
  return pixels;
}

}  // namespace vetrina
