// vetrina: the image decoder, the picture library that picture/ decodes its files with.
//
//   DecoderStartInput input;                 // version 1, no callback, nothing suppressed
//   DecoderToken token;
//   if (DecoderStart(input, token) != 0) ... // only a version other than 1 fails
//   std::optional<Image> image = LoadImageFile("1.jpg");
//   Image small = Thumbnail(*image, 320, 180);
//   DrawImageScaled(small, canvas, x, y, w, h);
//   DecoderStop(token);
//
// Formats are told by content, never by name: JPEG (FF D8 FF; baseline, progressive, greyscale,
// CMYK with or without the Adobe inversion) and PNG (every colour type and depth, interlaced
// too) read directly by libjpeg-turbo and libpng; BMP (1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8,
// bit fields, bottom-up and top-down; a 32-bit alpha byte is dropped), GIF (its first frame),
// WebP, TIFF and TGA (which has no signature: tried last) read by SDL2_image. An alpha channel
// other than a BMP's is composited over black.
// ImageFromClipboardBytes also takes a bare device-independent bitmap (a BMP without its 14-byte
// file header), the form a clipboard may carry.
//
// Every load fails cleanly, returning nullopt: a missing, unreadable or non-regular path (a
// directory, a FIFO: never blocks), an unknown format, a truncated or corrupt file, and a picture
// whose pixels would take more than kMaxImageBytes (checked on the header, before anything of that
// size is allocated). Decoding errors never end the process.
//
// An Image owns its pixels as 32-bit words in the pixel-word layout of canvas.h (blue in bits 0-7,
// green 8-15, red 16-23, byte 3 = 0), rows top to bottom. Thumbnail and DrawImageScaled scale by
// area averaging: every output pixel is the coverage-weighted mean of the source area under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "system/canvas.h"

namespace vetrina {

// The largest picture accepted: 256 MiB of pixel words.
inline constexpr std::uint64_t kMaxImageBytes = 256ull << 20;

// True when a w x h picture of 32-bit words is not empty and fits kMaxImageBytes.
constexpr bool ImageSizeAccepted(std::uint64_t w, std::uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxImageBytes && h <= kMaxImageBytes &&
         w * h <= kMaxImageBytes / 4;
}

// --- start and stop

struct DecoderStartInput {
  std::uint32_t version = 1;
  void (*debugEventCallback)(int level, const char* message) = nullptr;
  bool suppressBackgroundThread = false;
  bool suppressExternalCodecs = false;
};
using DecoderToken = std::uintptr_t;

// 0 when started (token set); 1 for a version other than 1 (token left alone).
std::int32_t DecoderStart(const DecoderStartInput& input, DecoderToken& token);
void DecoderStop(DecoderToken token);

// --- the image value

// Its pixels are a canvas, so a new bitmap of the picture's own size can take them whole
// (GraphicWindow::AdoptBitmap) instead of copying them.
class Image {
 public:
  Image() = default;
  // w x h black pixels; callers check ImageSizeAccepted first.
  Image(std::int32_t w, std::int32_t h) : canvas_(w, h, 0) {}

  std::int32_t Width() const { return canvas_.Width(); }
  std::int32_t Height() const { return canvas_.Height(); }
  bool Empty() const { return Words().empty(); }
  std::uint32_t* Row(std::int32_t y) { return canvas_.Row(y); }
  const std::uint32_t* Row(std::int32_t y) const { return canvas_.Row(y); }
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  std::span<std::uint32_t> Words() { return {canvas_.Data(), Count()}; }
  std::span<const std::uint32_t> Words() const { return {canvas_.Data(), Count()}; }
  // The pixels, taken; the image is left empty.
  Canvas TakeCanvas() && { return std::exchange(canvas_, Canvas()); }

 private:
  std::size_t Count() const {
    if (canvas_.Width() <= 0 || canvas_.Height() <= 0) return 0;
    return static_cast<std::size_t>(canvas_.Width()) * static_cast<std::size_t>(canvas_.Height());
  }
  Canvas canvas_;  // big blocks take huge pages
};

inline std::int32_t Width(const Image& image) { return image.Width(); }
inline std::int32_t Height(const Image& image) { return image.Height(); }

// --- loading

std::optional<Image> LoadImageFile(const std::string& path);
// An encoded picture in memory, told by content.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes);
// DecodeImage, or a bare device-independent bitmap.
std::optional<Image> ImageFromClipboardBytes(std::span<const std::uint8_t> bytes);

// One format each; DecodeImage picks among them.
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes);
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes);
// A BMP file; with fileHeader false, a bare device-independent bitmap.
std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes, bool fileHeader = true);
// BMP, GIF, WebP, TIFF or TGA, by SDL2_image.
std::optional<Image> DecodeWithSdlImage(std::span<const std::uint8_t> bytes);

// --- scaling and drawing

// The picture scaled to exactly w x h pixels; an empty image when either is not positive or the
// size is not accepted.
Image Thumbnail(const Image& image, std::int32_t w, std::int32_t h);
// The whole picture scaled into the rectangle (x, y, w, h) of the canvas (canvas pixel
// coordinates, no clip margins), cut to the canvas. Nothing for a non-positive w or h.
void DrawImageScaled(const Image& image, Canvas& canvas, std::int32_t x, std::int32_t y,
                     std::int32_t w, std::int32_t h);

}  // namespace vetrina
