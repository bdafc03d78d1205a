// The formats besides JPEG and PNG: every BMP variant and TGA (made here byte by byte), and GIF,
// WebP and TIFF (made by ImageMagick's convert from the same picture).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "codecs/image_decoder.h"
#include "tests/picture/image_files.h"

namespace vetrina {
namespace {

using test::Bytes;

constexpr std::uint32_t K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;

// 4 x 2 pictures, top row first.
const std::vector<std::uint32_t> kColours = {R, G, B, W, K, R, G, B};
const std::vector<std::uint32_t> kTwoTone = {W, K, K, W, K, W, W, K};

void Put(Bytes& b, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b.push_back(static_cast<std::uint8_t>(v >> 8 * k));
}

struct BmpLayout {
  int bits;
  std::uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<std::uint32_t> palette;
  std::vector<std::uint32_t> masks;  // red, green, blue, after the 40-byte header
  Bytes pixels;                      // stored rows, as the file holds them
  bool topDown = false;
};

Bytes Bmp(const BmpLayout& s) {
  const std::uint32_t offset =
      14 + 40 + 4 * static_cast<std::uint32_t>(s.masks.size() + s.palette.size());
  Bytes b = {'B', 'M'};
  Put(b, offset + static_cast<std::uint32_t>(s.pixels.size()), 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  Put(b, 40, 4);
  Put(b, 4, 4);
  Put(b, s.topDown ? static_cast<std::uint32_t>(-2) : 2, 4);
  Put(b, 1, 2);
  Put(b, static_cast<std::uint32_t>(s.bits), 2);
  Put(b, s.compression, 4);
  Put(b, static_cast<std::uint32_t>(s.pixels.size()), 4);
  Put(b, 2835, 4);
  Put(b, 2835, 4);
  Put(b, static_cast<std::uint32_t>(s.palette.size()), 4);
  Put(b, 0, 4);
  for (const std::uint32_t m : s.masks) Put(b, m, 4);
  for (const std::uint32_t c : s.palette) Put(b, c, 4);
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Sixteen-bit words of a row of four, then the row's padding (none: 8 bytes).
Bytes Words16(std::initializer_list<std::uint16_t> words) {
  Bytes b;
  for (const std::uint16_t w : words) Put(b, w, 2);
  return b;
}

// Each channel within `tolerance` of the wanted one (SDL widens 6-bit green 63 to 254).
void ExpectPixels(const std::optional<Image>& image, const std::vector<std::uint32_t>& want,
                  int tolerance = 0) {
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->Width(), 4);
  ASSERT_EQ(image->Height(), static_cast<std::int32_t>(want.size() / 4));
  for (std::int32_t y = 0; y < image->Height(); ++y)
    for (std::int32_t x = 0; x < 4; ++x) {
      const std::uint32_t got = image->At(x, y), w = want[static_cast<std::size_t>(y * 4 + x)];
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_LE(
            std::abs(static_cast<int>(got >> shift & 255) - static_cast<int>(w >> shift & 255)),
            shift == 24 ? 0 : tolerance)
            << std::hex << "at " << x << "," << y << " got " << got << " want " << w;
    }
}

TEST(PictureFormats, EveryBmpVariant) {
  const std::vector<std::uint32_t> five = {K, R, G, B, W};  // indices 0..4
  struct Case {
    const char* name;
    BmpLayout layout;
    const std::vector<std::uint32_t>& want;
    int tolerance = 0;
  };
  const Case cases[] = {
      {"1 bit", {1, 0, {K, W}, {}, {0x60, 0, 0, 0, 0x90, 0, 0, 0}}, kTwoTone},
      {"4 bits", {4, 0, five, {}, {0x01, 0x23, 0, 0, 0x12, 0x34, 0, 0}}, kColours},
      {"4 bits top-down", {4, 0, five, {}, {0x12, 0x34, 0, 0, 0x01, 0x23, 0, 0}, true}, kColours},
      {"RLE4", {4, 2, five, {}, {2, 0x01, 2, 0x23, 0, 0, 0, 4, 0x12, 0x34, 0, 0, 0, 1}}, kColours},
      {"RLE8",
       {8, 1, five, {}, {0, 4, 0, 1, 2, 3, 0, 0, 1, 1, 1, 2, 1, 3, 1, 4, 0, 0, 0, 1}},
       kColours},
      {"16 bits, 5-5-5",
       {16, 0, {}, {}, Words16({0, 0x7C00, 0x03E0, 0x001F, 0x7C00, 0x03E0, 0x001F, 0x7FFF})},
       kColours},
      {"16 bits, 5-6-5 bit fields",
       {16,
        3,
        {},
        {0xF800, 0x07E0, 0x001F},
        Words16({0, 0xF800, 0x07E0, 0x001F, 0xF800, 0x07E0, 0x001F, 0xFFFF})},
       kColours,
       1},
      {"32 bits, bit fields",
       {32,
        3,
        {},
        {0x0000FF00, 0x00FF0000, 0xFF000000},  // blue in the lowest byte, red in the highest
        [] {
          Bytes b;
          for (const std::uint32_t c : {K, R, G, B, R, G, B, W})
            Put(b, (c & 0xFF0000) >> 8 | (c & 0xFF00) << 8 | (c & 0xFF) << 24, 4);
          return b;
        }()},
       kColours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPixels(DecodeImage(Bmp(c.layout)), c.want, c.tolerance);
    // The same bitmap without its file header, as a clipboard carries it.
    const Bytes file = Bmp(c.layout);
    ExpectPixels(ImageFromClipboardBytes(Bytes(file.begin() + 14, file.end())), c.want,
                 c.tolerance);
  }
}

// A damaged run-length bitmap, or one claiming more than the size cap, is refused; a short one
// keeps what it has or is refused, but never reads past its bytes (the sanitizer build).
TEST(PictureFormats, RefusesDamagedAndHugeBmps) {
  const std::vector<std::uint32_t> five = {K, R, G, B, W};
  Bytes huge = Bmp({8, 1, five, {}, {0, 1}});
  huge[18] = 0x00, huge[19] = 0x00, huge[20] = 0x01;  // 65536 x 65536
  huge[22] = 0x00, huge[23] = 0x00, huge[24] = 0x01;
  EXPECT_FALSE(DecodeImage(huge).has_value());
  Bytes noEnd = Bmp({8, 1, five, {}, {0, 4, 0, 1, 2}});
  (void)DecodeImage(noEnd);
  Bytes badMode = Bmp({8, 7, five, {}, {0, 0}});
  EXPECT_FALSE(DecodeImage(badMode).has_value());
}

// A w x h BMP of pseudo-random stored pixels: info header of `info` bytes (12, 40, 108 or 124),
// `bits` a pixel, with the red, green and blue masks of bit fields when given (after a 40-byte
// header, inside a larger one). Stored rows are padded with nonzero bytes.
struct RawBmp {
  int info = 40, bits = 24, w = 5, h = 3;
  bool topDown = false;
  std::vector<std::uint32_t> masks = {};
  bool counting = false;   // pixel i stores i (in each 10-bit channel at 32 bits), padding noise
  std::uint32_t used = 0;  // palette entries at 1, 4 and 8 bits; 0: 1 << bits, unsaid
  Bytes runs = {};         // RLE8 or RLE4 pixels (as bits says) in place of plain ones
};
Bytes Raw(const RawBmp& r) {
  const std::size_t extra = r.info == 40 ? 4 * r.masks.size() : 0;
  const std::size_t entries = r.bits > 8 ? 0 : r.used != 0 ? r.used : 1u << r.bits;
  const std::size_t palette = entries * (r.info == 12 ? 3 : 4);
  const auto offset = static_cast<std::uint32_t>(14 + r.info + extra + palette);
  const std::size_t stride = (static_cast<std::size_t>(r.w) * r.bits + 31) / 32 * 4;
  Bytes b = {'B', 'M'};
  Put(b, offset + static_cast<std::uint32_t>(stride) * r.h, 4);
  Put(b, 0, 4), Put(b, offset, 4), Put(b, static_cast<std::uint32_t>(r.info), 4);
  if (r.info == 12) {
    Put(b, r.w, 2), Put(b, r.h, 2), Put(b, 1, 2), Put(b, r.bits, 2);
  } else {
    Put(b, r.w, 4), Put(b, r.topDown ? -r.h : r.h, 4), Put(b, 1, 2), Put(b, r.bits, 2);
    Put(b, !r.runs.empty() ? (r.bits == 8 ? 1 : 2) : r.masks.empty() ? 0 : 3, 4);
    b.resize(14 + 32, 0);
    Put(b, r.used, 4);
    b.resize(14 + 40, 0);
    for (const std::uint32_t m : r.masks) Put(b, m, 4);
    b.resize(offset - palette, 0);
  }
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < palette + stride * r.h; ++i)
    b.push_back(static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 16));
  if (!r.runs.empty()) {
    b.resize(offset);
    b.insert(b.end(), r.runs.begin(), r.runs.end());
  }
  const std::size_t size = static_cast<std::size_t>(r.bits) / 8;
  for (std::size_t i = 0; r.counting && i < static_cast<std::size_t>(r.w) * r.h; ++i) {
    const std::size_t at = offset + i / r.w * stride + i % r.w * size;
    const auto v = static_cast<std::uint32_t>(r.bits == 32 ? i * (1 | 1 << 10 | 1 << 20) : i);
    for (std::size_t k = 0; k < size; ++k) b[at + k] = static_cast<std::uint8_t>(v >> 8 * k);
  }
  return b;
}

// Every kind read here gives the pixels SDL2_image gives for it, from memory, from a file, and
// as a bare bitmap; odd widths pad their rows.
TEST(PictureFormats, BmpReadHereMatchesSdlImage) {
  const std::vector<std::uint32_t> masks[] = {
      {0x7C00, 0x03E0, 0x001F},                          // 16 bits, 5-5-5
      {0xF800, 0x07E0, 0x001F},                          // 5-6-5
      {0x00FF0000, 0x0000FF00, 0x000000FF},              // 32 bits as plain
      {0x0000FF00, 0x00FF0000, 0xFF000000},              // blue lowest
      {0x000000FF, 0x0000FF00, 0x00FF0000},              // red lowest
      {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},  // 10 bits a channel
  };
  std::vector<RawBmp> cases = {{12, 24},  {40, 24, 1, 4},        {40, 24, 6, 2, true},
                               {124, 24}, {40, 16, 3, 3},        {40, 16, 2, 2, true},
                               {40, 32},  {108, 32, 2, 3, true}, {64, 24},
                               {64, 8}};
  // Palettes of 2, 16 and 256 colours, said or not.
  for (const int bits : {1, 4, 8})
    for (const int info : {12, 40, 124}) cases.push_back({info, bits, 9 + bits, 3, info == 124});
  for (const auto& [bits, used] :
       std::initializer_list<std::pair<int, std::uint32_t>>{{1, 2}, {4, 16}, {8, 256}})
    cases.push_back({40, bits, 7, 2, false, {}, false, used});
  // Run-length pixels, 7 x 3: runs, indices as they are (padded or not), ends of rows, jumps
  // right and up (what they skip is index 0's colour), the end with and without its row's end;
  // a negative height, not meant for runs, read bottom-up all the same.
  const Bytes runs[] = {
      {3, 1,  0, 3, 2,  3, 4, 0, 1,  5, 0, 0, 0, 5, 6,  7, 8,
       9, 10, 0, 2, 11, 0, 0, 2, 12, 0, 2, 2, 0, 3, 13, 0, 1},
      {2, 1, 0, 2, 1, 1, 4, 2, 0, 0, 7, 3, 0, 0, 0, 1},
      {3, 0x12, 0,    3, 0x34, 0x50, 1,    0x60, 0, 0, 0, 5, 0x78, 0x9A, 0xB0,
       0, 2,    0xCD, 0, 0,    2,    0xEF, 0,    2, 2, 0, 3, 0x12, 0,    1},
      {2, 0x12, 0, 2, 1, 1, 4, 0x34, 0, 0, 7, 0x56, 0, 1},
  };
  for (int i = 0; i < 4; ++i)
    cases.push_back({40, i < 2 ? 8 : 4, 7, 3, i == 1, {}, false, 0, runs[i]});
  for (const auto& m : masks)
    for (const int info : {40, 124})
      if (info != 40 || m.size() == 3)
        cases.push_back({info, std::ranges::max(m) > 0xFFFF ? 32 : 16, 3, 2, info == 124, m});
  // Every value of a 16-bit pixel, every value of a 10-bit channel.
  for (const auto& m : {masks[0], masks[1]}) cases.push_back({40, 16, 256, 256, false, m, true});
  cases.push_back({40, 16, 256, 256, false, {}, true});
  cases.push_back({124, 32, 1024, 1, false, masks[5], true});
  test::ScratchDir dir;
  for (const RawBmp& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.bits << " bits, header " << c.info << ", " << c.w << " x " << c.h
                 << (c.topDown ? " top-down" : "") << ", " << c.used << " colours, masks "
                 << std::hex << (c.masks.empty() ? 0 : c.masks[0]));
    const Bytes file = Raw(c);
    const auto sdl = DecodeWithSdlImage(file);
    ASSERT_TRUE(sdl.has_value());
    test::WriteFile(dir / "p.bmp", file);
    const Bytes bare(file.begin() + 14, file.end());
    for (const auto& ours :
         {DecodeImage(file), LoadImageFile(dir / "p.bmp"), ImageFromClipboardBytes(bare)}) {
      ASSERT_TRUE(ours.has_value());
      ASSERT_EQ(ours->Width(), sdl->Width());
      ASSERT_EQ(ours->Height(), sdl->Height());
      // SDL widens 5-6-5 green with a table of its own (63 to 254, 23 to 92); here it is
      // v * 255 / 63 as for every other channel, white staying white.
      const std::uint32_t slack = c.masks == masks[1] ? 0x000100 : 0;
      for (std::size_t i = 0; i < ours->Words().size(); ++i) {
        const std::uint32_t a = ours->Words()[i], b = sdl->Words()[i];
        ASSERT_TRUE(a == b || (((a ^ b) & ~0x00FF00u) == 0 && (a > b ? a - b : b - a) <= slack))
            << std::hex << "pixel " << std::dec << i << ": " << std::hex << a << ", SDL " << b;
      }
    }
  }
}

// Indices past a short palette are black, and the picture is named damaged: 4 x 1 pixels of
// one colour but the second, index 1 of a palette of one.
TEST(PictureFormats, BmpIndicesPastThePaletteAreBlack) {
  const std::pair<int, Bytes> rows[] = {
      {1, {0x40, 0, 0, 0}}, {4, {0x01, 0, 0, 0}}, {8, {0, 1, 0, 0}}};
  for (const auto& [bits, row] : rows) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    Bytes b = Raw({40, bits, 4, 1, false, {}, false, 1});
    const std::size_t pixels = b.size() - 4;
    std::copy(row.begin(), row.end(), b.begin() + static_cast<std::ptrdiff_t>(pixels));
    b[pixels - 4] = 0x30, b[pixels - 3] = 0x20, b[pixels - 2] = 0x10;  // the one colour
    std::string problem;
    ExpectPixels(DecodeImage(b, &problem), {0x102030, K, 0x102030, 0x102030});
    EXPECT_EQ(problem, "damaged (colours outside its palette)");
  }
}

// Lying or broken headers of the kinds read here: each refused with its reason, before the
// picture is allocated (the 8192 x 8192 ones would take 256 MiB), from memory and from a file.
TEST(PictureFormats, RefusesHostileBmpsBeforeAllocating) {
  // The file of r with 32-bit values put at the offsets given.
  const auto patched = [](RawBmp r,
                          std::initializer_list<std::pair<std::size_t, std::uint32_t>> at) {
    Bytes b = Raw(r);
    for (const auto& [offset, v] : at)
      for (std::size_t k = 0; k < 4; ++k) b[offset + k] = static_cast<std::uint8_t>(v >> 8 * k);
    return b;
  };
  const RawBmp fields{40, 32, 3, 2, false, {0xFF0000, 0xFF00, 0xFF}};
  Bytes cut = Raw({40, 24, 5, 3});
  cut.pop_back();
  const std::pair<const char*, Bytes> cases[] = {
      {"truncated", cut},
      {"truncated", patched({40, 32, 8, 8}, {{18, 8192}, {22, 8192}})},    // in 310 bytes
      {"truncated", patched({40, 24, 8, 8}, {{18, 8192}, {22, -8192u}})},  // top-down
      {"truncated", patched({40, 24}, {{10, 0xFFFFFFF0}})},                // pixels past the end
      {"colour masks", patched(fields, {{54, 0}})},                        // no red
      {"colour masks", patched(fields, {{58, 0xFF0000}})},                 // green over red
      {"colour masks", patched(fields, {{62, 0x0F0F}})},                   // blue with a gap
      {"colour masks", patched({40, 16, 3, 2, false, {0x7C00, 0x3E0, 0x1F}}, {{54, 0x10000}})},
      {"larger than", patched({40, 24}, {{18, 60000}, {22, 60000}})},
      {"a kind of BMP not read (24 bits, compression 4)", patched({40, 24}, {{30, 4}})},  // JPEG
      {"damaged (an info header of 20 bytes)", patched({40, 24}, {{14, 20}})},
  };
  test::ScratchDir dir;
  const auto peakKb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  for (const auto& [reason, bytes] : cases) {
    SCOPED_TRACE(reason);
    test::WriteFile(dir / "p.bmp", bytes);
    const long before = peakKb();
    std::string fromMemory, fromFile;
    EXPECT_FALSE(DecodeImage(bytes, &fromMemory).has_value());
    EXPECT_FALSE(LoadImageFile(dir / "p.bmp", &fromFile).has_value());
    EXPECT_LT(peakKb() - before, 64 << 10) << "kB more at the peak: the picture was allocated";
    EXPECT_NE(fromMemory.find(reason), std::string::npos) << fromMemory;
    EXPECT_EQ(fromFile, fromMemory);
  }
}

// A GIF's first image may be larger than its logical screen: the image's own size is the one
// checked against the cap, after the colour table and any extensions before it.
TEST(PictureFormats, RefusesAGifWhoseImageIsHugerThanItsScreen) {
  const Bytes gif = {
      'G',  'I',  'F',  '8',  '9', 'a',  4,    0,    2,    0, 0x80, 0, 0,  // 4 x 2, 2 colours
      0,    0,    0,    255,  255, 255,                                    // the colour table
      0x21, 0xF9, 4,    0,    0,   0,    0,    0,                          // graphic control
      0x2C, 0,    0,    0,    0,   0xAF, 0xFF, 0xFF, 0xFF, 0,  // an image of 65455 x 65535
      2,    2,    0x4C, 0x01, 0,   0x3B};
  const auto peakKb = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  const long before = peakKb();
  EXPECT_FALSE(DecodeImage(gif).has_value());
  EXPECT_LT(peakKb() - before, 64 << 10) << "kB more at the peak: the image was allocated";
}

Bytes TgaHeader(bool runLength, bool topFirst) {
  return {0, 0,  static_cast<std::uint8_t>(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2,
          0, 24, static_cast<std::uint8_t>(topFirst ? 0x20 : 0)};
}

// 24-bit TGAs: kColours with the rows stored top first (descriptor bit 5) or bottom first, and
// a run-length one of run and raw packets.
TEST(PictureFormats, TgaBothOrientationsAndRunLength) {
  for (const bool topFirst : {true, false}) {
    SCOPED_TRACE(topFirst ? "top first" : "bottom first");
    Bytes tga = TgaHeader(false, topFirst);
    for (int row = 0; row < 2; ++row)
      for (int x = 0; x < 4; ++x)
        Put(tga, kColours[static_cast<std::size_t>((topFirst ? row : 1 - row) * 4 + x)], 3);
    ExpectPixels(DecodeImage(tga), kColours);
  }
  Bytes rle = TgaHeader(true, true);
  for (const auto& [packet, colour] : std::initializer_list<std::pair<std::uint8_t, std::uint32_t>>{
           {0x82, R}, {0x00, G}, {0x81, B}, {0x81, W}}) {
    rle.push_back(packet);  // 0x80 | (n - 1): one pixel n times; n - 1: n pixels follow
    Put(rle, colour, 3);
  }
  ExpectPixels(DecodeImage(rle), {R, R, R, G, B, B, W, W});
}

// The other TGA kinds, 4 x 2 of kColours top row first: a colour map whose first entry is index
// 2 (so stored index i is entry i - 2) and whose 32-bit entries carry an alpha (the descriptor
// says so), 16-bit pixels,
// grey, and rows stored right first.
TEST(PictureFormats, TgaMappedSixteenBitGreyAndRightFirst) {
  const auto header = [](std::uint8_t type, std::uint8_t depth, std::uint8_t descriptor,
                         std::uint8_t mapLength = 0) {
    return Bytes{0, mapLength != 0, type,      2, 0, mapLength, 0, 32, 0, 0, 0, 0, 4, 0, 2,
                 0, depth,          descriptor};
  };
  Bytes mapped = header(1, 8, 0x28, 5);  // 8 alpha bits
  for (const std::uint32_t c : {R, G, B, W}) Put(mapped, 0xFF000000u | c, 4);
  Put(mapped, 0x80FFFFFFu, 4);                            // half-transparent white: grey over black
  mapped.insert(mapped.end(), {2, 3, 4, 5, 6, 2, 1, 4});  // 1: not in the map
  ExpectPixels(DecodeImage(mapped), {R, G, B, W, 0x808080, R, K, B});

  Bytes sixteen = header(2, 16, 0x20);
  for (const std::uint32_t c : kColours)  // 5 bits a channel, red highest
    Put(sixteen, (c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31), 2);
  ExpectPixels(DecodeImage(sixteen), kColours);

  Bytes grey = header(3, 8, 0x20);
  grey.insert(grey.end(), {0, 255, 255, 0, 255, 0, 0, 255});
  ExpectPixels(DecodeImage(grey), {K, W, W, K, W, K, K, W});

  Bytes rightFirst = header(2, 24, 0x30);
  for (int row = 0; row < 2; ++row)
    for (int x = 3; x >= 0; --x)
      Put(rightFirst, kColours[static_cast<std::size_t>(row * 4 + x)], 3);
  ExpectPixels(DecodeImage(rightFirst), kColours);
}

// Other formats are made by ImageMagick from the same picture: a PPM of kColours.
TEST(PictureFormats, GifWebpTiff) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::ScratchDir dir;
  const auto ppm = [&](const char* name, const std::vector<std::uint32_t>& pixels) {
    std::ofstream out(dir / name, std::ios::binary);
    out << "P6\n4 2\n255\n";
    for (const std::uint32_t p : pixels)
      out << static_cast<char>(p >> 16) << static_cast<char>(p >> 8) << static_cast<char>(p);
  };
  ppm("in.ppm", kColours);
  ppm("second.ppm", kTwoTone);
  // Transparency is laid over black: a GIF's keyed colour goes black, half alpha halves.
  std::vector<std::uint32_t> keyed = kColours, halved = kColours;
  std::replace(keyed.begin(), keyed.end(), R, K);
  for (std::uint32_t& p : halved) p = (p >> 1) & 0x7F7F7F;
  constexpr const char* kHalfAlpha = " -alpha set -channel A -evaluate set 50% +channel";
  struct Made {
    std::string from;
    const char* name;
    const std::vector<std::uint32_t>& want;
    int tolerance;
  };
  const Made made[] = {
      {"in.ppm second.ppm", "animated.gif", kColours, 0},  // two frames: the first is shown
      {"in.ppm -define webp:lossless=true", "picture.webp", kColours, 0},
      {"in.ppm", "picture.tiff", kColours, 0},
      {"in.ppm -transparent '#FF0000'", "keyed.gif", keyed, 0},
      {std::string("in.ppm") + kHalfAlpha + " -define webp:lossless=true", "half.webp", halved, 1},
      {std::string("in.ppm") + kHalfAlpha, "half.tiff", halved, 1},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const std::string command =
        "cd '" + dir.Path().string() + "' && convert " + m.from + " " + m.name + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Told by content: the name says nothing.
    std::filesystem::rename(dir / m.name, dir / "picture.jpg");
    ExpectPixels(LoadImageFile(dir / "picture.jpg"), m.want, m.tolerance);
  }
}

}  // namespace
}  // namespace vetrina
