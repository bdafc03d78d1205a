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
// CMYK with or without the Adobe inversion), PNG (every colour type and depth, interlaced too),
// TIFF and WebP read directly by libjpeg-turbo, libpng, libtiff and libwebp, and TGA (which has
// no signature: tried last) and BMP (1, 4, 8, 16, 24 and 32 bits, RLE4, RLE8, bit fields,
// bottom-up and top-down; a 32-bit alpha byte is dropped) read here, each straight into the
// picture's words; GIF (its first frame) read by SDL2_image. An alpha channel other than a BMP's
// is composited over black.
// ImageFromClipboardBytes also takes a bare device-independent bitmap (a BMP without its 14-byte
// file header), the form a clipboard may carry.
//
// Every load fails cleanly, returning nullopt: a missing, unreadable or non-regular path (a
// directory, a FIFO: never blocks), an unknown format, a truncated or corrupt file, a picture
// whose pixels would take more than kMaxImageBytes (checked on the size the decoding library itself
// read from the file, before anything of that size is allocated), a file whose decoding would need
// more working memory than half the picture's own size and 48 MB (a progressive JPEG's
// coefficients), and memory running out. Decoding errors never end the process and nothing is
// thrown; the decoding libraries print nothing.
//
// Each load takes an optional `problem`: when it gives nothing, why, and when it gives a picture
// that is visibly damaged (a truncated file shown as far as it goes, colours outside the palette),
// what is wrong with it; left as it was for a sound picture. Only the first problem is kept. The
// texts are short phrases to follow "cannot read the picture NAME: " or "the picture NAME is ".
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
#include <string_view>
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

// The working memory a decoding library may take beside a picture of imageBytes pixel bytes (a
// progressive JPEG's coefficients, a TIFF strip, a lossless WebP's own copy): half the picture
// and 48 MB, so a whole load stays under one and a half pictures and 64 MB.
constexpr std::uint64_t DecoderMemoryBudget(std::uint64_t imageBytes) {
  return imageBytes / 2 + (48ull << 20);
}
inline constexpr std::string_view kNeedsMoreMemory = "needs more memory to decode than allowed";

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
  // w x h pixels left unset, for a decoder that writes every one before the picture is used: the
  // fresh memory is not passed over, so a file that fails early has touched little of it.
  static Image Unset(std::int32_t w, std::int32_t h) {
    Image image;
    image.canvas_ = Canvas::Unset(w, h);
    return image;
  }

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

// Keeps text in *problem unless problem is null or already holds one.
inline void NoteProblem(std::string* problem, std::string_view text) {
  if (problem != nullptr && problem->empty()) problem->assign(text);
}
inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kTooLarge = "larger than 256 MiB of pixels";

std::optional<Image> LoadImageFile(const std::string& path, std::string* problem = nullptr);
// An encoded picture in memory, told by content.
std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes,
                                 std::string* problem = nullptr);
// DecodeImage, or a bare device-independent bitmap.
std::optional<Image> ImageFromClipboardBytes(std::span<const std::uint8_t> bytes,
                                             std::string* problem = nullptr);

// One format each; DecodeImage picks among them. These may throw std::bad_alloc, which the three
// functions above turn into nullopt.
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes,
                                std::string* problem = nullptr);
std::optional<Image> DecodePng(std::span<const std::uint8_t> bytes, std::string* problem = nullptr);
std::optional<Image> DecodeTiff(std::span<const std::uint8_t> bytes,
                                std::string* problem = nullptr);
std::optional<Image> DecodeWebp(std::span<const std::uint8_t> bytes,
                                std::string* problem = nullptr);
// A TGA file: it has no signature, so DecodeImage tries it when nothing else matches.
std::optional<Image> DecodeTga(std::span<const std::uint8_t> bytes, std::string* problem = nullptr);
// A BMP file; with fileHeader false, a bare device-independent bitmap.
std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes, bool fileHeader = true,
                               std::string* problem = nullptr);
// A BMP file open at fd, `size` bytes long, read a few rows (or a chunk of runs) at a time,
// never whole.
std::optional<Image> ReadBmpFile(int fd, std::uint64_t size, std::string* problem = nullptr);
// GIF, or BMP (what DecodeImage reads by DecodeBmp; here for comparing the two), by SDL2_image.
std::optional<Image> DecodeWithSdlImage(std::span<const std::uint8_t> bytes,
                                        std::string* problem = nullptr);

// Words whose byte 3 is an alpha, laid over black (each colour x alpha / 255, byte 3 cleared).
void CompositeOverBlack(Image& image);

// --- scaling and drawing

// The picture scaled to exactly w x h pixels; an empty image when either is not positive or the
// size is not accepted.
Image Thumbnail(const Image& image, std::int32_t w, std::int32_t h);
// The whole picture scaled into the rectangle (x, y, w, h) of the canvas (canvas pixel
// coordinates, no clip margins), cut to the canvas. Nothing for a non-positive w or h.
void DrawImageScaled(const Image& image, Canvas& canvas, std::int32_t x, std::int32_t y,
                     std::int32_t w, std::int32_t h);

}  // namespace vetrina
