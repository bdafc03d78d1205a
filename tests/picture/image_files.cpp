/*
 * Turns an in-memory picture into JPEG, PNG or BMP bytes, and handles the files and temporary
 * folder that tests keep them in. The encoders share one source, Rgba::At, and split each
 * 0xAARRGGBB value with Channel. JPEG and PNG go through libjpeg and libpng writing to memory,
 * while BMP is laid out by hand in a buffer sized beforehand. Palette forms first collect the
 * distinct colours, then store each pixel as its position in that list.
 */
#include "tests/picture/image_files.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vetrina::test {

namespace {

std::uint8_t Channel(std::uint32_t argb, int shift) {
  return static_cast<std::uint8_t>((argb >> shift) & 0xFF);
}

// Little-endian stores into bytes that must already exist: the buffer is indexed, not grown.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Order of first appearance, which fixes the palette indices. Alpha takes part in the comparison,
// so the same red, green and blue with two alphas makes two entries.
std::vector<std::uint32_t> DistinctColours(const Rgba& p) {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t c : p.rgba)
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  return colours;
}

// The colour must be in the list, and the list must hold at most 256 colours for the position to
// fit in a byte.
std::uint8_t IndexOf(const std::vector<std::uint32_t>& colours, std::uint32_t c) {
  return static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
}

// libpng hands back the pointer given to png_set_write_fn, here the Bytes being filled, so that
// vector must outlive the last write.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Given explicitly because with a null flush function libpng falls back to one that treats the io
// pointer as a FILE.
void NoFlush(png_structp) {}

}  // namespace

Bytes EncodeJpeg(const Rgba& picture, JpegKind kind) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(picture.w);
  c.image_height = static_cast<JDIMENSION>(picture.h);
  const bool grey = kind == JpegKind::Grey;
  const bool cmyk = kind == JpegKind::CmykAdobe || kind == JpegKind::CmykPlain;
  c.input_components = grey ? 1 : cmyk ? 4 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the settings below override them
  // and must come after.
  jpeg_set_defaults(&c);
  if (cmyk) jpeg_set_colorspace(&c, JCS_CMYK);
  // Choosing the CMYK colour space turns the Adobe marker on, so it can only be switched off after
  // that call.
  if (kind == JpegKind::CmykPlain) c.write_Adobe_marker = FALSE;
  jpeg_set_quality(&c, 100, TRUE);
  // The defaults halve the chroma of a colour JPEG in both directions; factors of 1 keep every
  // component at full resolution.
  for (int i = 0; i < c.num_components; ++i)
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  // The scan script is built from the components and colour space, so these must be final by now.
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.w * c.input_components));
  for (std::int32_t y = 0; y < picture.h; ++y) {
    for (std::int32_t x = 0; x < picture.w; ++x) {
      const std::uint32_t p = picture.At(x, y);
      const std::uint8_t s[4] = {Channel(p, 16), Channel(p, 8), Channel(p, 0), Channel(p, 24)};
      // Takes the leading samples only: red for grey, red, green and blue for RGB, all four for
      // CMYK.
      std::copy_n(s, c.input_components, row.begin() + x * c.input_components);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The memory destination sets buffer and size when compression finishes. The buffer is malloc'ed
  // and belongs to the caller, hence the copy and then free.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&c);
  return out;
}

Bytes EncodePng(const Rgba& picture, int colourType, int bitDepth, bool interlaced) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  png_set_write_fn(png, &out, AppendPng, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.w), static_cast<png_uint_32>(picture.h),
               bitDepth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Only a palette needs the distinct colours (a search that grows with their square).
  const std::vector<std::uint32_t> colours = colourType == PNG_COLOR_TYPE_PALETTE
                                                 ? DistinctColours(picture)
                                                 : std::vector<std::uint32_t>{};
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    // Both lists follow the order of colours, so entry k of each belongs to the index IndexOf
    // returns.
    for (std::uint32_t c : colours) {
      palette.push_back({Channel(c, 16), Channel(c, 8), Channel(c, 0)});
      alpha.push_back(Channel(c, 24));
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (std::any_of(alpha.begin(), alpha.end(), [](png_byte a) { return a != 255; }))
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  }
  // Writes the header chunks, so the palette and its transparency must be set before it.
  png_write_info(png, info);
  // Lets the rows below hold one sample per byte at any depth under 8; libpng packs them into
  // bits.
  if (bitDepth < 8) png_set_packing(png);
  const int channels = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE ? 1
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                       : colourType == PNG_COLOR_TYPE_RGB                                        ? 3
                                                          : 4;
  const int sampleBytes = bitDepth == 16 ? 2 : 1;
  const auto rowBytes = static_cast<std::size_t>(picture.w * channels * sampleBytes);
  // All rows are kept until the end because Adam7 goes over the picture in several passes, which
  // png_write_image makes itself.
  std::vector<Bytes> rows(static_cast<std::size_t>(picture.h), Bytes(rowBytes));
  for (std::int32_t y = 0; y < picture.h; ++y) {
    Bytes& row = rows[static_cast<std::size_t>(y)];
    std::size_t at = 0;
    for (std::int32_t x = 0; x < picture.w; ++x) {
      const std::uint32_t p = picture.At(x, y);
      std::uint32_t samples[4] = {Channel(p, 16), Channel(p, 8), Channel(p, 0), Channel(p, 24)};
      // Only the first two samples are written for grey with alpha, so alpha moves up into green's
      // place.
      if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) samples[1] = samples[3];
      // An index is stored as it is, while a shallow grey keeps its top bits: at depth 4, 0xAB
      // becomes 0xA.
      if (colourType == PNG_COLOR_TYPE_PALETTE)
        samples[0] = IndexOf(colours, p);
      else if (bitDepth < 8)
        samples[0] >>= 8 - bitDepth;
      for (int s = 0; s < channels; ++s) {
        if (sampleBytes == 2) {
          // Repeats the byte in both halves, so 0xAB becomes 0xABAB and 255 becomes 65535, the
          // full range; the high byte goes first, as PNG requires.
          const std::uint32_t v = samples[s] * 257;
          row[at++] = static_cast<std::uint8_t>(v >> 8);
          row[at++] = static_cast<std::uint8_t>(v);
        } else {
          row[at++] = static_cast<std::uint8_t>(samples[s]);
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeBmp(const Rgba& picture, const BmpForm& form) {
  const std::vector<std::uint32_t> colours =
      form.bits == 8 ? DistinctColours(picture) : std::vector<std::uint32_t>{};
  const std::size_t file = form.fileHeader ? 14 : 0;
  // A 40-byte header is followed by three 4-byte masks; a larger one has room for them inside and
  // adds nothing.
  const std::size_t masks = form.bitFields && form.infoSize == 40 ? 12 : 0;
  const std::size_t palette = form.bits == 8 ? 4 * colours.size() : 0;
  const std::size_t pixels = file + static_cast<std::size_t>(form.infoSize) + masks + palette;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4
  // = 12 bytes, 9 used and 3 left zero.
  const std::size_t stride = (static_cast<std::size_t>(picture.w) * form.bits + 31) / 32 * 4;
  Bytes b(pixels + stride * static_cast<std::size_t>(picture.h), 0);
  if (form.fileHeader) {
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(pixels));
  }
  const std::size_t i = file;
  Put32(b, i, static_cast<std::uint32_t>(form.infoSize));
  Put32(b, i + 4, static_cast<std::uint32_t>(picture.w));
  // A negative height marks rows stored top first; -2 is written as 0xFFFFFFFE.
  Put32(b, i + 8, static_cast<std::uint32_t>(form.topDown ? -picture.h : picture.h));
  Put16(b, i + 12, 1);
  Put16(b, i + 14, static_cast<std::uint32_t>(form.bits));
  Put32(b, i + 16, form.bitFields ? 3 : 0);
  // Zero here would mean a full palette of 256 entries, and a reader would look for more than are
  // stored.
  if (form.bits == 8) Put32(b, i + 32, static_cast<std::uint32_t>(colours.size()));
  if (form.bitFields) {
    // Red in the low byte, blue in the high one: not the default layout.
    const std::size_t m = i + 40;  // after a 40-byte header, or inside a larger one
    Put32(b, m, 0x000000FF), Put32(b, m + 4, 0x0000FF00), Put32(b, m + 8, 0x00FF0000);
  }
  // The palette ends where the pixels begin. Little-endian order puts blue first, then green and
  // red, as BMP palette entries want.
  for (std::size_t k = 0; k < palette / 4; ++k) Put32(b, pixels - palette + 4 * k, colours[k]);
  for (std::int32_t y = 0; y < picture.h; ++y) {
    // Bottom-up files begin with the last row: with a height of 2, row 0 is stored second.
    const std::int32_t stored = form.topDown ? y : picture.h - 1 - y;
    std::size_t at = pixels + stride * static_cast<std::size_t>(stored);
    for (std::int32_t x = 0; x < picture.w; ++x) {
      const std::uint32_t p = picture.At(x, y);
      if (form.bits == 8) {
        b[at++] = IndexOf(colours, p);
      } else if (form.bits == 24) {
        b[at++] = Channel(p, 0), b[at++] = Channel(p, 8), b[at++] = Channel(p, 16);
      } else if (form.bitFields) {
        // Byte order matching the masks above, red in the lowest byte.
        b[at++] = Channel(p, 16), b[at++] = Channel(p, 8), b[at++] = Channel(p, 0),
        b[at++] = Channel(p, 24);
      } else {
        Put32(b, at, p), at += 4;
      }
    }
  }
  return b;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check covers opening and writing, since a stream that failed to open stays failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives empty bytes, not an exception.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScratchDir::ScratchDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vetrina-picture-XXXXXX").string();
  // mkdtemp replaces the X's in place with the name it created, so pattern holds the real path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vetrina::test
