// vetrina: ConvertPicture, the conversion behind fGDIp_2hBMP (capi/).
#include "loader/convert.h"

#include <algorithm>
#include <new>
#include <optional>

#include "codecs/image_decoder.h"
#include "system/clipboard.h"

namespace vetrina {

namespace {

std::optional<Image> GetImage(const std::string& fileName, std::string* problem) {
  if (!fileName.empty()) return LoadImageFile(fileName, problem);
  const ClipboardBytes bytes = ReadClipboardImage();
  if (bytes.empty()) return {};
  return ImageFromClipboardBytes(bytes, problem);
}

// q + r / den to the nearest integer, halves to even (0 <= r < den).
std::int64_t NearestHalfEven(std::int64_t q, std::int64_t r, std::int64_t den) {
  return 2 * r > den || (2 * r == den && q % 2 != 0) ? q + 1 : q;
}

// num / den to the nearest integer, halves to even (num >= 0, den > 0).
std::int64_t DivideHalfEven(std::int64_t num, std::int64_t den) {
  return NearestHalfEven(num / den, num % den, den);
}

}  // namespace

PlaceRect FitKeepingAspect(std::int64_t w, std::int64_t h, std::int32_t cw, std::int32_t ch) {
  if (w <= 0 || h <= 0 || cw < 0 || ch < 0) return {};
  const std::int64_t ratio = DivideHalfEven(h * 100, w);  // h / w x 100
  // ratio x cw > ch x 100, without the product (ratio may reach 100 h).
  if (cw > 0 && ratio > std::int64_t{ch} * 100 / cw) {
    const std::int64_t ratio2 = DivideHalfEven(w * 100, h);
    // ratio2 x ch / 100 rounded, at most cw, taken as (ratio2 / 100) x ch + (ratio2 % 100) x ch
    // / 100 so that no product passes 2^62.
    const std::int64_t hundreds = ratio2 / 100, part = ratio2 % 100 * ch;
    const std::int64_t fw =
        hundreds >= cw ? cw
                       : std::min<std::int64_t>(
                             cw, NearestHalfEven(hundreds * ch + part / 100, part % 100, 100));
    return {static_cast<std::int32_t>((cw - fw) / 2), 0, static_cast<std::int32_t>(fw), ch};
  }
  const std::int64_t fh = DivideHalfEven(ratio * cw, 100);
  return {0, static_cast<std::int32_t>((ch - fh) / 2), cw, static_cast<std::int32_t>(fh)};
}

namespace {

Handle DrawPicture(GraphicWindow& facility, const std::string& fileName, Handle target,
                   std::int32_t keepAspect, std::int32_t backColor, std::string* problem) {
  std::optional<Image> image = GetImage(fileName, problem);
  if (!image) return 0;
  if (target == 0) {  // a new bitmap of the picture's own size: it takes the decoded pixels
    target = facility.AdoptBitmap(std::move(*image).TakeCanvas());
    if (target == 0) return 0;
    facility.Attach(target, true);
    return target;
  }
  const std::int32_t w = image->Width(), h = image->Height();
  facility.Attach(target, true);
  const RealSize client = facility.ClientSize();
  const std::int32_t cw = RoundHalfEven(client.width), ch = RoundHalfEven(client.height);
  if (facility.DrawingSurface() == nullptr) return 0;  // no such target
  PlaceRect place{0, 0, cw, ch};
  if (keepAspect != 0) {
    if (backColor != -2) facility.Clear(backColor);
    place = FitKeepingAspect(w, h, cw, ch);
  }
  // Asked for after the Clear, which the surface then holds.
  DrawImageScaled(*image, *facility.DrawingSurface(), place.x, place.y, place.width, place.height);
  return target;
}

}  // namespace

Handle ConvertPicture(GraphicWindow& facility, const std::string& fileName, Handle target,
                      std::int32_t keepAspect, std::int32_t backColor, std::string* problem) {
  try {
    return DrawPicture(facility, fileName, target, keepAspect, backColor, problem);
  } catch (const std::bad_alloc&) {
    NoteProblem(problem, kOutOfMemory);
    return 0;
  }
}

}  // namespace vetrina
