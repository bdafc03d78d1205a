// vetrina: GIF decoded by SDL2_image, and BMP by it as the peer our own BMP reader is measured
// against.
//
// The picture's size is read from its header first and checked against kMaxImageBytes, so no
// claimed size makes the library allocate more than an accepted picture needs. A decoded surface
// is converted to 32-bit XRGB words.
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "codecs/image_decoder.h"
#include "system/byte_order.h"

namespace vetrina {

namespace {

struct Dimensions {
  std::uint64_t width = 0, height = 0;
};

bool Has(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// A BMP's info header at `info`: the width and the height, whatever the sign of the latter.
std::optional<Dimensions> BmpSize(std::span<const std::uint8_t> b, std::size_t info) {
  if (b.size() < info + 16) return {};
  if (ReadLittle(b, info, 4) == 12)  // the old core header: 16-bit sides
    return Dimensions{ReadLittle(b, info + 4, 2), ReadLittle(b, info + 6, 2)};
  const auto w = static_cast<std::int32_t>(ReadLittle(b, info + 4, 4));
  const auto h = static_cast<std::int32_t>(ReadLittle(b, info + 8, 4));
  if (w <= 0 || h == 0 || h == INT32_MIN) return {};
  return Dimensions{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h < 0 ? -h : h)};
}

// The size of a GIF's first image, the one decoded: its own descriptor's, which may be larger
// than the logical screen. Extensions before it are skipped.
std::optional<Dimensions> GifSize(std::span<const std::uint8_t> b) {
  if (b.size() < 13) return {};
  const Dimensions screen{ReadLittle(b, 6, 2), ReadLittle(b, 8, 2)};
  if (!ImageSizeAccepted(screen.width, screen.height)) return screen;
  std::size_t at = 13;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);  // the global colour table
  while (at < b.size() && b[at] == 0x21) {          // an extension: label, then sub-blocks
    at += 2;
    while (at < b.size() && b[at] != 0) at += 1 + std::size_t{b[at]};
    ++at;
  }
  if (at + 9 > b.size() || b[at] != 0x2C) return {};
  return Dimensions{ReadLittle(b, at + 5, 2), ReadLittle(b, at + 7, 2)};
}

enum class Format { Bmp, Gif };

struct Probe {
  Format format;
  Dimensions size;
};

// The format told by content, and the size its header claims.
std::optional<Probe> ProbeFormat(std::span<const std::uint8_t> b) {
  std::optional<Dimensions> size;
  Format format = Format::Bmp;
  if (Has(b, 0, "BM")) {
    format = Format::Bmp, size = BmpSize(b, 14);
  } else if (Has(b, 0, "GIF87a") || Has(b, 0, "GIF89a")) {
    format = Format::Gif, size = GifSize(b);
  }
  if (!size || !ImageSizeAccepted(size->width, size->height)) return {};
  return Probe{format, *size};
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface Load(std::span<const std::uint8_t> bytes, Format format) {
  SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!in) return nullptr;
  SDL_Surface* s = nullptr;
  switch (format) {
    case Format::Bmp:
      s = IMG_LoadBMP_RW(in);
      break;
    case Format::Gif:
      s = IMG_LoadGIF_RW(in);
      break;
  }
  SDL_RWclose(in);
  return Surface(s);
}

// An 8-bit palette surface's pixels as ARGB words in `image`, through a table of the palette (a
// keyed index transparent, indices past the palette black), with no converted surface between.
bool CopyIndexed(SDL_Surface& surface, Image& image) {
  std::uint32_t table[256] = {};
  const SDL_Palette* palette = surface.format->palette;
  for (int i = 0; palette != nullptr && i < palette->ncolors && i < 256; ++i) {
    const SDL_Color c = palette->colors[i];
    table[i] = std::uint32_t{c.a} << 24 | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
  }
  Uint32 key = 0;
  if (SDL_GetColorKey(&surface, &key) == 0 && key < 256) table[key] &= 0xFFFFFFu;
  if (SDL_LockSurface(&surface) != 0) return false;
  for (std::int32_t y = 0; y < image.Height(); ++y) {
    const auto* index = static_cast<const std::uint8_t*>(surface.pixels) +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.pitch);
    std::uint32_t* row = image.Row(y);
    for (std::int32_t x = 0; x < image.Width(); ++x) row[x] = table[index[x]];
  }
  SDL_UnlockSurface(&surface);
  return true;
}

// The surface's pixels as ARGB words in `image`, converted straight into its rows. Other palettes
// and colour keys need a converted surface first (a keyed colour becomes transparent).
bool CopyAsArgb(SDL_Surface& surface, Image& image) {
  if (surface.format->format == SDL_PIXELFORMAT_INDEX8) return CopyIndexed(surface, image);
  Surface converted;
  SDL_Surface* from = &surface;
  if (SDL_ISPIXELFORMAT_INDEXED(surface.format->format) || SDL_HasColorKey(&surface)) {
    converted.reset(SDL_ConvertSurfaceFormat(&surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return false;
    from = converted.get();
  }
  if (SDL_LockSurface(from) != 0) return false;
  const bool copied =
      SDL_ConvertPixels(from->w, from->h, from->format->format, from->pixels, from->pitch,
                        SDL_PIXELFORMAT_ARGB8888, image.Row(0), image.Width() * 4) == 0;
  SDL_UnlockSurface(from);
  return copied;
}

// A BMP's fourth byte is dropped, as most writers leave it undefined. The other formats' alpha is
// composited over black.
std::optional<Image> ToImage(Surface surface, bool overBlack) {
  if (!surface ||
      !ImageSizeAccepted(surface->w > 0 ? surface->w : 0, surface->h > 0 ? surface->h : 0))
    return {};
  Image image = Image::Unset(surface->w, surface->h);  // every word converted from the surface
  if (!CopyAsArgb(*surface, image)) return {};
  surface.reset();
  if (overBlack) {
    CompositeOverBlack(image);
  } else {
    for (std::uint32_t& p : image.Words()) p &= 0xFFFFFFu;
  }
  return image;
}

}  // namespace

std::optional<Image> DecodeWithSdlImage(std::span<const std::uint8_t> bytes, std::string* problem) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    NoteProblem(problem, kTooLarge);
    return {};
  }
  const auto probe = ProbeFormat(bytes);
  if (!probe) {
    NoteProblem(problem, "not a picture of a known format, or larger than 256 MiB of pixels");
    return {};
  }
  auto image = ToImage(Load(bytes, probe->format), probe->format != Format::Bmp);
  if (!image) {
    NoteProblem(problem, "damaged");
    return {};
  }
  return image;
}

}  // namespace vetrina
