// vetrina: BMP, GIF, WebP, TIFF and TGA, decoded by SDL2_image.
//
// The picture's size is read from its header first and checked against kMaxImageBytes, so no
// claimed size makes the library allocate more than an accepted picture needs. A decoded surface
// is converted to 32-bit XRGB words.
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "codecs/image_decoder.h"

namespace vetrina {

namespace {

struct Dimensions {
  std::uint64_t width = 0, height = 0;
};

std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<std::size_t>(k)];
  return v;
}
std::uint32_t Be(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v = v << 8 | b[at + static_cast<std::size_t>(k)];
  return v;
}

bool Has(std::span<const std::uint8_t> b, std::size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

// A BMP's info header at `info`: the width and the height, whatever the sign of the latter.
std::optional<Dimensions> BmpSize(std::span<const std::uint8_t> b, std::size_t info) {
  if (b.size() < info + 16) return {};
  if (Le(b, info, 4) == 12)  // the old core header: 16-bit sides
    return Dimensions{Le(b, info + 4, 2), Le(b, info + 6, 2)};
  const auto w = static_cast<std::int32_t>(Le(b, info + 4, 4));
  const auto h = static_cast<std::int32_t>(Le(b, info + 8, 4));
  if (w <= 0 || h == 0 || h == INT32_MIN) return {};
  return Dimensions{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h < 0 ? -h : h)};
}

// The first image file directory's width and length tags.
std::optional<Dimensions> TiffSize(std::span<const std::uint8_t> b) {
  if (b.size() < 8) return {};  // the byte order, 42 and the first directory's offset
  const bool little = Has(b, 0, "II");
  const auto get = [&](std::size_t at, int bytes) {
    return little ? Le(b, at, bytes) : Be(b, at, bytes);
  };
  const std::size_t ifd = get(4, 4);
  if (ifd + 2 > b.size()) return {};
  const std::size_t entries = get(ifd, 2);
  Dimensions d;
  for (std::size_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= b.size(); ++e) {
    const std::size_t at = ifd + 2 + 12 * e;
    const std::uint32_t tag = get(at, 2), type = get(at + 2, 2);
    const std::uint64_t value = type == 3 ? get(at + 8, 2) : get(at + 8, 4);
    if (tag == 256) d.width = value;
    if (tag == 257) d.height = value;
  }
  return d;
}

std::optional<Dimensions> WebpSize(std::span<const std::uint8_t> b) {
  if (b.size() < 30) return {};
  if (Has(b, 12, "VP8X")) return Dimensions{Le(b, 24, 3) + 1ull, Le(b, 27, 3) + 1ull};
  if (Has(b, 12, "VP8 ")) return Dimensions{Le(b, 26, 2) & 0x3FFF, Le(b, 28, 2) & 0x3FFF};
  if (Has(b, 12, "VP8L")) {
    const std::uint32_t bits = Le(b, 21, 4);
    return Dimensions{(bits & 0x3FFF) + 1ull, ((bits >> 14) & 0x3FFF) + 1ull};
  }
  return {};
}

// The size of a GIF's first image, the one decoded: its own descriptor's, which may be larger
// than the logical screen. Extensions before it are skipped.
std::optional<Dimensions> GifSize(std::span<const std::uint8_t> b) {
  if (b.size() < 13) return {};
  const Dimensions screen{Le(b, 6, 2), Le(b, 8, 2)};
  if (!ImageSizeAccepted(screen.width, screen.height)) return screen;
  std::size_t at = 13;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);  // the global colour table
  while (at < b.size() && b[at] == 0x21) {          // an extension: label, then sub-blocks
    at += 2;
    while (at < b.size() && b[at] != 0) at += 1 + std::size_t{b[at]};
    ++at;
  }
  if (at + 9 > b.size() || b[at] != 0x2C) return {};
  return Dimensions{Le(b, at + 5, 2), Le(b, at + 7, 2)};
}

enum class Format { Bmp, Gif, Webp, Tiff, Tga };

struct Probe {
  Format format;
  Dimensions size;
};

// The format told by content, and the size its header claims. TGA has no signature: a file
// that is nothing else is tried as one, and its loader checks the header's fields.
std::optional<Probe> ProbeFormat(std::span<const std::uint8_t> b) {
  std::optional<Dimensions> size;
  Format format = Format::Tga;
  if (Has(b, 0, "BM")) {
    format = Format::Bmp, size = BmpSize(b, 14);
  } else if (Has(b, 0, "GIF87a") || Has(b, 0, "GIF89a")) {
    format = Format::Gif, size = GifSize(b);
  } else if (Has(b, 0, "RIFF") && Has(b, 8, "WEBP")) {
    format = Format::Webp, size = WebpSize(b);
  } else if (Has(b, 0, std::string_view("II*\0", 4)) || Has(b, 0, std::string_view("MM\0*", 4))) {
    format = Format::Tiff, size = TiffSize(b);
  } else if (b.size() >= 18) {
    size = Dimensions{Le(b, 12, 2), Le(b, 14, 2)};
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
    case Format::Webp:
      s = IMG_LoadWEBP_RW(in);
      break;
    case Format::Tiff:
      s = IMG_LoadTIF_RW(in);
      break;
    case Format::Tga:
      s = IMG_LoadTGA_RW(in);
      break;
  }
  SDL_RWclose(in);
  return Surface(s);
}

// The surface's pixels as ARGB words in `image`, converted straight into its rows. Palettes and
// colour keys need a converted surface first (a keyed colour becomes transparent).
bool CopyAsArgb(SDL_Surface& surface, Image& image) {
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

// A BMP's fourth byte is dropped, as most writers leave it undefined, and so is a TIFF's: libtiff
// gives its colours already multiplied by their alpha, that is, laid over black. The other
// formats' alpha is composited over black here.
std::optional<Image> ToImage(Surface surface, bool overBlack) {
  if (!surface ||
      !ImageSizeAccepted(surface->w > 0 ? surface->w : 0, surface->h > 0 ? surface->h : 0))
    return {};
  Image image(surface->w, surface->h);
  if (!CopyAsArgb(*surface, image)) return {};
  surface.reset();
  for (std::uint32_t& p : image.Words()) {
    const std::uint32_t a = p >> 24;
    if (a == 255 || !overBlack) {
      p &= 0xFFFFFF;
      continue;
    }
    const auto over = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    p = over(p >> 16 & 255) << 16 | over(p >> 8 & 255) << 8 | over(p & 255);
  }
  return image;
}

// Where the pixels of a bare device-independent bitmap begin: after the info header, the masks
// and the palette. The old 12-byte core header has no compression and no colour count, and its
// palette entries are 3 bytes each.
std::optional<std::uint64_t> PixelsOffset(std::span<const std::uint8_t> dib) {
  if (dib.size() >= 12 && Le(dib, 0, 4) == 12) {
    const std::uint32_t bits = Le(dib, 10, 2);
    return 12 + (bits <= 8 ? 3ull << bits : 0);
  }
  if (dib.size() < 40) return {};
  const std::uint32_t header = Le(dib, 0, 4), bits = Le(dib, 14, 2), compression = Le(dib, 16, 4);
  const std::uint32_t used = Le(dib, 32, 4);
  std::uint64_t offset = header;
  if (header == 40 && compression == 3) offset += 12;  // the masks follow a short header
  if (header == 40 && compression == 6) offset += 16;
  if (bits <= 8) offset += 4ull * (used != 0 && used <= 256 ? used : 1u << bits);
  return offset;
}

// The bytes of a file header for a bare device-independent bitmap: "BM", the file's size and
// where its pixels begin.
std::vector<std::uint8_t> WithFileHeader(std::span<const std::uint8_t> dib) {
  const std::optional<std::uint64_t> pixels = PixelsOffset(dib);
  if (!pixels) return {};
  const std::uint64_t offset = 14 + *pixels;
  const std::uint64_t total = 14 + dib.size();
  if (offset > total || total > UINT32_MAX) return {};
  std::vector<std::uint8_t> file = {'B', 'M'};
  for (const std::uint64_t v : {total, std::uint64_t{0}, offset})  // size, reserved, offset
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<std::uint8_t>(v >> 8 * k));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace

std::optional<Image> DecodeWithSdlImage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  const auto probe = ProbeFormat(bytes);
  if (!probe) return {};
  const bool overBlack = probe->format != Format::Bmp && probe->format != Format::Tiff;
  return ToImage(Load(bytes, probe->format), overBlack);
}

std::optional<Image> DecodeBmp(std::span<const std::uint8_t> bytes, bool fileHeader) {
  if (fileHeader) return Has(bytes, 0, "BM") ? DecodeWithSdlImage(bytes) : std::nullopt;
  const std::vector<std::uint8_t> file = WithFileHeader(bytes);
  if (file.empty()) return {};
  return DecodeWithSdlImage(file);
}

}  // namespace vetrina
