// vetrina: ConvertPicture and the exported fGDIp_2hBMP.
#include "loader/convert.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "codecs/image_decoder.h"
#include "system/clipboard.h"

namespace vetrina {

namespace {

std::optional<Image> GetImage(const std::string& fileName) {
  if (!fileName.empty()) return LoadImageFile(fileName);
  const std::vector<std::uint8_t> bytes = ReadClipboardImage();
  if (bytes.empty()) return {};
  return ImageFromClipboardBytes(bytes);
}

}  // namespace

std::int64_t RoundHalfEven64(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

PlaceRect FitKeepingAspect(std::int64_t w, std::int64_t h, std::int32_t cw, std::int32_t ch) {
  if (w <= 0 || h <= 0) return {};
  const std::int64_t ratio = RoundHalfEven64(static_cast<double>(h) / static_cast<double>(w) * 100);
  if (ratio * cw > std::int64_t{ch} * 100) {
    const std::int64_t ratio2 =
        RoundHalfEven64(static_cast<double>(w) / static_cast<double>(h) * 100);
    const std::int64_t fw =
        std::min<std::int64_t>(cw, RoundHalfEven64(static_cast<double>(ratio2 * ch) / 100));
    return {static_cast<std::int32_t>((cw - fw) / 2), 0, static_cast<std::int32_t>(fw), ch};
  }
  const std::int64_t fh = RoundHalfEven64(static_cast<double>(ratio * cw) / 100);
  return {0, static_cast<std::int32_t>((ch - fh) / 2), cw, static_cast<std::int32_t>(fh)};
}

Handle ConvertPicture(GraphicWindow& facility, const std::string& fileName, Handle target,
                      std::int32_t keepAspect, std::int32_t backColor) {
  std::optional<Image> image = GetImage(fileName);
  if (!image) return 0;
  if (target == 0) {  // a new bitmap of the picture's own size: it takes the decoded pixels
    target = facility.AdoptBitmap(std::move(*image).TakeCanvas());
    facility.Attach(target, true);
    return target;
  }
  const std::int32_t w = image->Width(), h = image->Height();
  facility.Attach(target, true);
  const RealSize client = facility.ClientSize();
  const std::int32_t cw = RoundHalfEven(client.width), ch = RoundHalfEven(client.height);
  Canvas* surface = facility.DrawingSurface();
  if (!surface) return 0;  // no such target
  PlaceRect place;
  if (keepAspect == 0) {
    if (w != cw || h != ch) *image = Thumbnail(*image, cw, ch);
    place = {0, 0, cw, ch};
  } else {
    if (backColor != -2) facility.Clear(backColor);
    place = FitKeepingAspect(w, h, cw, ch);
  }
  DrawImageScaled(*image, *surface, place.x, place.y, place.width, place.height);
  return target;
}

}  // namespace vetrina

extern "C" std::uint32_t fGDIp_2hBMP(const char* fileName, std::uint32_t target,
                                     std::int32_t keepAspect, std::int32_t backColor) {
  return vetrina::ConvertPicture(vetrina::ProcessGraphicWindow(), fileName ? fileName : "", target,
                                 keepAspect, backColor);
}
