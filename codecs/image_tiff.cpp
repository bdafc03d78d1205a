// vetrina: TIFF decoding on libtiff.
//
// The file is read from memory through libtiff's client interface, with handlers of this load's
// own for libtiff's errors and warnings: nothing is printed, the first error becomes the problem.
// The size checked is the one libtiff read from the first directory; a directory that gives a
// size tag twice is refused outright (readers disagree on which one counts). libtiff converts
// every photometric kind to RGBA straight into the picture's words, top row first; its colours
// come already multiplied by their alpha, that is, laid over black, and the alpha is dropped.
// A strip or tile buffer may take no more than DecoderMemoryBudget of the picture (nor any single
// allocation of libtiff's more than that of the largest picture); a file that needs more is
// refused.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codecs/image_decoder.h"

namespace vetrina {

namespace {

constexpr auto kMaxTiffAllocation = static_cast<tmsize_t>(DecoderMemoryBudget(kMaxImageBytes));

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::uint64_t at = 0;
  char error[160] = {};  // the first error libtiff reported
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t Read(thandle_t handle, void* out, tmsize_t size) {
  MemoryFile& f = FileOf(handle);
  if (size < 0 || f.at >= f.bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), f.bytes.size() - f.at);
  std::memcpy(out, f.bytes.data() + f.at, n);
  f.at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& f = FileOf(handle);
  const std::uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.bytes.size() : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  f.at = base + offset;  // past the end is allowed: reads there give nothing
  return f.at;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return FileOf(handle).bytes.size(); }
int Map(thandle_t handle, void** base, toff_t* size) {
  *base = const_cast<std::uint8_t*>(FileOf(handle).bytes.data());
  *size = FileOf(handle).bytes.size();
  return 1;
}
void Unmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  if (f.error[0] == 0) {
    char text[sizeof f.error] = {};
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(f.error, sizeof f.error, "%s%s%s", module ? module : "", module ? ": " : "",
                  text);
  }
  return 1;  // handled: libtiff's own handlers print nothing
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// True unless the first directory gives its width or its length more than once.
bool SizeTagsOnce(std::span<const std::uint8_t> b) {
  if (b.size() < 8) return false;
  const bool little = b[0] == 'I';
  const auto get = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = 0; k < n; ++k)
      v |= std::uint32_t{b[at + static_cast<std::size_t>(k)]} << 8 * (little ? k : n - 1 - k);
    return v;
  };
  const std::uint64_t ifd = get(4, 4);
  if (ifd + 2 > b.size()) return true;  // libtiff says what is wrong
  const std::uint64_t entries = get(ifd, 2);
  int widths = 0, lengths = 0;
  for (std::uint64_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= b.size(); ++e) {
    const std::uint32_t tag = get(ifd + 2 + 12 * e, 2);
    widths += tag == TIFFTAG_IMAGEWIDTH;
    lengths += tag == TIFFTAG_IMAGELENGTH;
  }
  return widths <= 1 && lengths <= 1;
}

std::string Damaged(const MemoryFile& f) {
  return f.error[0] != 0 ? std::string("damaged (") + f.error + ")" : "damaged";
}

// ABGR words as libtiff lays them out (red in the low byte) to pixel words.
void RgbaToWords(Image& image) {
  for (std::uint32_t& p : image.Words())
    p = (p & 0x00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
}

}  // namespace

std::optional<Image> DecodeTiff(std::span<const std::uint8_t> bytes, std::string* problem) {
  if (!SizeTagsOnce(bytes)) {
    NoteProblem(problem, "damaged (its size given twice)");
    return {};
  }
  MemoryFile file{bytes};
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) {
    NoteProblem(problem, kOutOfMemory);
    return {};
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
  const std::unique_ptr<TIFF, TiffDeleter> tiff(TIFFClientOpenExt(
      "picture", "r", &file, Read, Write, Seek, Close, Size, Map, Unmap, options.get()));
  if (!tiff) {
    NoteProblem(problem, Damaged(file));
    return {};
  }
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h);
  if (!ImageSizeAccepted(w, h)) {
    NoteProblem(problem, w > 0 && h > 0 ? std::string(kTooLarge) : Damaged(file));
    return {};
  }
  const std::uint64_t buffer = static_cast<std::uint64_t>(
      TIFFIsTiled(tiff.get()) ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get()));
  if (buffer > DecoderMemoryBudget(std::uint64_t{w} * h * 4)) {
    NoteProblem(problem, kNeedsMoreMemory);
    return {};
  }
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), why)) {
    NoteProblem(problem, std::string("not a kind of TIFF picture read here (") + why + ")");
    return {};
  }
  // libtiff writes every word, and stops at the first error.
  Image image = Image::Unset(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
  if (!TIFFReadRGBAImageOriented(tiff.get(), w, h, image.Words().data(), ORIENTATION_TOPLEFT, 1)) {
    NoteProblem(problem, Damaged(file));
    return {};
  }
  RgbaToWords(image);
  return image;
}

}  // namespace vetrina
