// make_thumbnail IN OUT W H: a W x H PNG of the picture IN (JPEG, PNG or BMP).
//
// The largest centred part of IN with the proportions of W x H is cut out and scaled to W x H by
// area averaging, so nothing is stretched. Makes the icon (dist/vetrina.png) and the README
// pictures (docs/*.png). Exit code 0 when OUT was written, 1 otherwise.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/image_decoder.h"
#include "codecs/png_file.h"

namespace {

using vetrina::Image;

std::optional<std::int32_t> Side(std::string_view text) {
  std::int32_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size() || v < 1 || v > 4096) return {};
  return v;
}

// The centred part of image with the proportions w : h.
Image CropToShape(const Image& image, std::int32_t w, std::int32_t h) {
  const std::int64_t iw = image.Width(), ih = image.Height();
  std::int64_t cw = iw, ch = iw * h / w;
  if (ch > ih) ch = ih, cw = ih * w / h;
  Image part(static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch));
  const std::int64_t x0 = (iw - cw) / 2, y0 = (ih - ch) / 2;
  for (std::int64_t y = 0; y < ch; ++y) {
    const std::uint32_t* from = image.Row(static_cast<std::int32_t>(y0 + y)) + x0;
    std::copy(from, from + cw, part.Row(static_cast<std::int32_t>(y)));
  }
  return part;
}

}  // namespace

int main(int argc, char** argv) {
  const auto w = argc == 5 ? Side(argv[3]) : std::nullopt;
  const auto h = argc == 5 ? Side(argv[4]) : std::nullopt;
  if (!w || !h) {
    std::fprintf(stderr, "usage: make_thumbnail IN OUT W H (W, H from 1 to 4096)\n");
    return 1;
  }
  const auto image = vetrina::LoadImageFile(argv[1]);
  if (!image) {
    std::fprintf(stderr, "make_thumbnail: cannot read %s\n", argv[1]);
    return 1;
  }
  const Image small = vetrina::Thumbnail(CropToShape(*image, *w, *h), *w, *h);
  if (small.Empty() || !vetrina::WritePng(argv[2], *w, *h, small.Row(0))) {
    std::fprintf(stderr, "make_thumbnail: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
