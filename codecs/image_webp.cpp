// vetrina: WebP decoding on libwebp, straight into the picture's words.
//
// The size checked is the one libwebp reads from the file. A lossy picture is decoded a few rows
// at a time; a lossless one first into libwebp's own copy of the whole picture, so it is refused
// when that copy would pass DecoderMemoryBudget. An alpha channel is composited over black.
// Animated files are not read.
#include <webp/decode.h>

#include "codecs/image_decoder.h"

namespace vetrina {

std::optional<Image> DecodeWebp(std::span<const std::uint8_t> bytes, std::string* problem) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    NoteProblem(problem, "damaged");
    return {};
  }
  if (features.has_animation) {
    NoteProblem(problem, "an animated WebP");
    return {};
  }
  const auto w = static_cast<std::uint64_t>(features.width > 0 ? features.width : 0);
  const auto h = static_cast<std::uint64_t>(features.height > 0 ? features.height : 0);
  if (!ImageSizeAccepted(w, h)) {
    NoteProblem(problem, kTooLarge);
    return {};
  }
  const std::uint64_t bytesOfPicture = w * h * 4;
  if (features.format == 2 && bytesOfPicture > DecoderMemoryBudget(bytesOfPicture)) {  // lossless
    NoteProblem(problem, kNeedsMoreMemory);
    return {};
  }
  Image image = Image::Unset(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  auto* out = reinterpret_cast<std::uint8_t*>(image.Words().data());
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), out, bytesOfPicture,
                         static_cast<int>(w * 4)) == nullptr) {
    NoteProblem(problem, "damaged");
    return {};
  }
  if (features.has_alpha) {
    CompositeOverBlack(image);
  } else {
    for (std::uint32_t& p : image.Words()) p &= 0xFFFFFFu;
  }
  return image;
}

}  // namespace vetrina
