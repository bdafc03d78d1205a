// The image decoder: formats told by content, every colour form, refusals, scaling.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "codecs/image_decoder.h"
#include "tests/picture/image_files.h"

namespace vetrina {
namespace {

using test::Bytes;
using test::Rgba;

// Red, green, blue and a half-transparent grey, in 8 x 8 blocks (JPEG keeps such blocks).
Rgba Quadrants(std::int32_t w, std::int32_t h, std::int32_t block) {
  const std::uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80C0C0C0};
  Rgba p{w, h, {}};
  // The index moves by one for each block across and by two for each block down. A picture of two
  // blocks each way shows each colour once; larger ones repeat them, so with block 1 the second
  // row starts at blue.
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      p.rgba.push_back(colours[(x / block + 2 * (y / block)) % 4]);
  return p;
}

// A 5 x 3 picture of four colours: odd width, so BMP rows need padding.
Rgba Small() { return Quadrants(5, 3, 1); }

// The channels are not masked, so each must already lie in 0 to 255 or it would spill into its
// neighbour.
std::uint32_t Word(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r << 16 | g << 8 | b;
}
// The pixel as it looks blended onto black, rounded to nearest. The grey 0x80C0C0C0 gives (192 x
// 128 + 127) / 255 = 96, so 0x606060, while alpha 255 leaves a colour as it was.
std::uint32_t OverBlack(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  const auto c = [&](int s) { return (((argb >> s) & 0xFF) * a + 127) / 255; };
  return Word(c(16), c(8), c(0));
}
// The expectation where alpha plays no part: the half-transparent grey keeps its full 0xC0C0C0.
std::uint32_t Opaque(std::uint32_t argb) { return argb & 0x00FFFFFF; }

// Gives the largest difference in any of the three colour channels. The values are made signed
// before subtracting, since an unsigned difference below zero would wrap.
int MaxChannelDiff(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d = std::max(d,
                 std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return d;
}

void ExpectPicture(const std::optional<Image>& got, const Rgba& p,
                   std::uint32_t (*expected)(std::uint32_t), int tolerance, std::int32_t step = 1) {
  // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loops from
  // reading outside a picture of the wrong size.
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->Width(), p.w);
  ASSERT_EQ(got->Height(), p.h);
  // Starting at half a step keeps the samples off block edges: step 4 reads 2, 6, 10, 14, 18 and
  // so on, missing the edge at 16. Step 1 starts at 0 and reads each pixel.
  for (std::int32_t y = step / 2; y < p.h; y += step)
    for (std::int32_t x = step / 2; x < p.w; x += step) {
      EXPECT_LE(MaxChannelDiff(got->At(x, y), expected(p.At(x, y))), tolerance)
          << "at " << x << "," << y << std::hex << " got " << got->At(x, y) << " want "
          << expected(p.At(x, y));
      // MaxChannelDiff looks at the low 24 bits only, so the top byte, which must be zero in
      // decoded words, needs its own check.
      EXPECT_EQ(got->At(x, y) >> 24, 0u);
    }
}

TEST(ImageDecoder, StartsOnlyVersionOne) {
  DecoderToken token = 0;
  EXPECT_EQ(DecoderStart(DecoderStartInput{}, token), 0);
  EXPECT_NE(token, 0u);
  DecoderStop(token);
  // Starts at zero so that the last check can show that a refused start leaves the token alone.
  DecoderToken untouched = 0;
  EXPECT_NE(DecoderStart(DecoderStartInput{2}, untouched), 0);
  EXPECT_EQ(untouched, 0u);
}

struct JpegCase {
  const char* name;
  test::JpegKind kind;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing.
  std::uint32_t (*expected)(std::uint32_t);
};

TEST(ImageDecoder, JpegForms) {
  const JpegCase cases[] = {
      {"baseline", test::JpegKind::Baseline, Opaque},
      {"progressive", test::JpegKind::Progressive, Opaque},
      {"greyscale", test::JpegKind::Grey,
       [](std::uint32_t c) { return ((c >> 16) & 0xFF) * 0x010101u; }},
      // The fourth sample is the stored black: 255 no ink (Adobe), so 0x80 halves the others.
      {"cmyk adobe", test::JpegKind::CmykAdobe, OverBlack},
      {"cmyk plain", test::JpegKind::CmykPlain,
       [](std::uint32_t c) {
         // Here the samples count as ink, so a stored black of 255 gives k = 0 and the three
         // opaque quadrants come out black. Only the grey shows the arithmetic: k = 127 and (63 x
         // 127 + 127) / 255 = 31.
         const std::uint32_t k = 255 - (c >> 24);
         const auto ch = [&](int s) { return ((255 - ((c >> s) & 0xFF)) * k + 127) / 255; };
         return Word(ch(16), ch(8), ch(0));
       }},
  };
  // Quadrants of 16 pixels fill whole 8 x 8 JPEG blocks even where colour is stored at half
  // resolution, so the colours do not mix inside a block.
  const Rgba p = Quadrants(32, 32, 16);
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPicture(DecodeImage(test::EncodeJpeg(p, c.kind)), p, c.expected, 3, 4);
  }
}

struct PngCase {
  int type, depth;
  bool interlaced;
  std::uint32_t (*expected)(std::uint32_t);
};

// Takes the red channel's top bits as the grey sample and spreads them over 0 to 255: 0xC0 at
// depth 4 is 12, then 12 x 255 / 15 = 204. The depth must be 1 to 8, or the shift would go
// negative; the 16-bit cases therefore pass 8.
std::uint32_t Grey(std::uint32_t c, int depth) {
  const std::uint32_t v = ((c >> 16) & 0xFF) >> (8 - depth);
  return (v * 255 / ((1u << depth) - 1)) * 0x010101u;
}

TEST(ImageDecoder, PngEveryColourTypeAndDepth) {
  const PngCase cases[] = {
      {PNG_COLOR_TYPE_GRAY, 1, false, [](std::uint32_t c) { return Grey(c, 1); }},
      {PNG_COLOR_TYPE_GRAY, 2, false, [](std::uint32_t c) { return Grey(c, 2); }},
      {PNG_COLOR_TYPE_GRAY, 4, false, [](std::uint32_t c) { return Grey(c, 4); }},
      {PNG_COLOR_TYPE_GRAY, 8, false, [](std::uint32_t c) { return Grey(c, 8); }},
      {PNG_COLOR_TYPE_GRAY, 16, false, [](std::uint32_t c) { return Grey(c, 8); }},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
       [](std::uint32_t c) { return OverBlack((c & 0xFF000000) | Grey(c, 8)); }},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16, true,
       [](std::uint32_t c) { return OverBlack((c & 0xFF000000) | Grey(c, 8)); }},
      {PNG_COLOR_TYPE_RGB, 8, false, Opaque},
      {PNG_COLOR_TYPE_RGB, 16, false, Opaque},
      {PNG_COLOR_TYPE_RGB, 8, true, Opaque},
      {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, OverBlack},
      {PNG_COLOR_TYPE_RGB_ALPHA, 16, true, OverBlack},
      {PNG_COLOR_TYPE_PALETTE, 2, false, OverBlack},  // with tRNS
      {PNG_COLOR_TYPE_PALETTE, 8, true, OverBlack},
  };
  // At five pixels a row, the depths below 8 end in the middle of a byte, so unpacking must stop
  // at the width and start the next row on a fresh byte.
  const Rgba p = Small();
  for (const PngCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " depth " << c.depth
                                    << (c.interlaced ? " interlaced" : ""));
    // PNG is lossless, so the tolerance is zero and each pixel is compared.
    ExpectPicture(DecodeImage(test::EncodePng(p, c.type, c.depth, c.interlaced)), p, c.expected, 0);
  }
}

TEST(ImageDecoder, BmpForms) {
  const test::BmpForm forms[] = {
      {24, false, 40, false, true}, {24, true, 40, false, true}, {32, false, 40, false, true},
      {32, true, 124, true, true},  {32, false, 40, true, true}, {8, false, 40, false, true},
      {8, true, 108, false, true},
  };
  // Each form is expected to give the plain colours, so the grey reads back as 0xC0C0C0 and is not
  // blended onto black as it is for PNG.
  const Rgba p = Small();
  for (const test::BmpForm& f : forms) {
    SCOPED_TRACE(testing::Message()
                 << f.bits << " bits, header " << f.infoSize
                 << (f.topDown ? " top-down" : " bottom-up") << (f.bitFields ? " masks" : ""));
    ExpectPicture(DecodeImage(test::EncodeBmp(p, f)), p, Opaque, 0);
    // The same bitmap without its file header, as a clipboard holds it. The signature that
    // identifies a BMP file is in that header, so DecodeImage must refuse the bytes while the
    // clipboard function reads them.
    test::BmpForm bare = f;
    bare.fileHeader = false;
    EXPECT_FALSE(DecodeImage(test::EncodeBmp(p, bare)).has_value());
    ExpectPicture(ImageFromClipboardBytes(test::EncodeBmp(p, bare)), p, Opaque, 0);
  }
}

TEST(ImageDecoder, FormatIsToldByContentNotName) {
  test::ScratchDir dir;
  const Rgba one{1, 1, {0xFF123456}};
  test::WriteFile(dir / "png.jpg", test::EncodePng(one, PNG_COLOR_TYPE_RGB, 8, false));
  test::WriteFile(dir / "bmp.png", test::EncodeBmp(one, {}));
  for (const char* name : {"png.jpg", "bmp.png"}) {
    const auto image = LoadImageFile(dir / name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->Width(), 1);
    EXPECT_EQ(image->At(0, 0), 0x123456u) << name;
  }
}

// Patches a big-endian 16-bit value.
void PutBE16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8), b[at + 1] = static_cast<std::uint8_t>(v);
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // One bit at a time: 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Pictures whose headers claim 60000 x 60000 pixels (14 GB of words) over tiny bodies.
Bytes HugeJpeg() {
  Bytes b = test::EncodeJpeg(Quadrants(16, 16, 8), test::JpegKind::Baseline);
  // FF C0 marks the frame header of a baseline JPEG. Marker, length and precision take five bytes,
  // which puts the height at i + 5 and the width at i + 7. The last byte written is i + 8, hence
  // the loop bound.
  for (std::size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      PutBE16(b, i + 5, 60000), PutBE16(b, i + 7, 60000);
      break;
    }
  return b;
}
Bytes HugePng() {
  Bytes b = test::EncodePng(Small(), PNG_COLOR_TYPE_RGB, 8, false);
  // Width and height are four-byte big-endian values at 16 and 20, after the 8-byte signature, the
  // chunk length and the chunk name. The upper two bytes are cleared and the lower two hold 60000.
  for (std::size_t at : {16u, 20u}) b[at] = 0, b[at + 1] = 0, PutBE16(b, at + 2, 60000);
  // The checksum has to match the changed header; otherwise the picture could be refused as
  // damaged and its size would go untested.
  const std::uint32_t crc = Crc32(b.data() + 12, 17);  // "IHDR" and its 13 bytes
  for (int i = 0; i < 4; ++i)
    b[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return b;
}
Bytes HugeBmp() {
  Bytes b = test::EncodeBmp(Small(), {});
  // Width and height follow the 14-byte file header and the 4-byte header size, at 18 and 22. Only
  // the low two bytes are replaced.
  b[18] = 0x60, b[19] = 0xEA, b[22] = 0x60, b[23] = 0xEA;  // 60000 little-endian
  return b;
}
// Works on its own copy, so one encoded picture can serve both whole and cut.
Bytes Cut(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

TEST(ImageDecoder, RefusesDamagedAndOversizedPictures) {
  const Bytes jpeg = test::EncodeJpeg(Quadrants(64, 64, 8), test::JpegKind::Baseline);
  const Bytes progressive = test::EncodeJpeg(Quadrants(64, 64, 8), test::JpegKind::Progressive);
  const Bytes png = test::EncodePng(Quadrants(64, 64, 8), PNG_COLOR_TYPE_RGB, 8, false);
  const Bytes bmp = test::EncodeBmp(Small(), {});
  // The last 12 bytes of a PNG are its end chunk: length, name and checksum. The case without them
  // has all its pixel data and must still be refused.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"jpeg magic only", {0xFF, 0xD8, 0xFF}},
      {"truncated jpeg", Cut(jpeg, jpeg.size() / 2)},
      {"truncated progressive jpeg", Cut(progressive, progressive.size() / 2)},
      {"truncated png", Cut(png, png.size() / 2)},
      {"png without its end", Cut(png, png.size() - 12)},
      {"truncated bmp", Cut(bmp, bmp.size() - 1)},
      {"huge jpeg", HugeJpeg()},
      {"huge png", HugePng()},
      {"huge bmp", HugeBmp()},
  };
  // The clipboard function also accepts bitmaps without a file header, so it could take bytes that
  // DecodeImage turns down and is checked separately.
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(DecodeImage(bytes).has_value()) << name;
    EXPECT_FALSE(ImageFromClipboardBytes(bytes).has_value()) << name;
  }
}

TEST(ImageDecoder, ReadsOnlyRegularFiles) {
  test::ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang here
  test::WriteFile(dir / "empty.jpg", {});
  for (const std::string& path : {std::string(dir / "missing.jpg"), dir.Path().string(), fifo,
                                  std::string(dir / "empty.jpg"), std::string()})
    EXPECT_FALSE(LoadImageFile(path).has_value()) << path;
}

TEST(ImageDecoder, ThumbnailAveragesAreasToExactSize) {
  Image image(4, 2);
  // Each pixel of the half-size picture averages a 2 x 2 area. Both rows are alike, so the first
  // is the mean of 0x000000 and 0x0A1E32, which is 0x050F19, and the second the mean of 0x646464
  // and black, 0x323232.
  const std::uint32_t row[4] = {0x000000, 0x0A1E32, 0x646464, 0x000000};
  for (std::int32_t y = 0; y < 2; ++y) std::copy(row, row + 4, image.Row(y));
  const Image half = Thumbnail(image, 2, 1);
  ASSERT_EQ(half.Width(), 2);
  ASSERT_EQ(half.Height(), 1);
  EXPECT_EQ(half.At(0, 0), 0x050F19u);
  EXPECT_EQ(half.At(1, 0), 0x323232u);
  const Image twice = Thumbnail(image, 8, 4);  // integer magnification repeats pixels
  for (std::int32_t x = 0; x < 8; ++x) EXPECT_EQ(twice.At(x, 3), row[x / 2]) << x;
  EXPECT_TRUE(Thumbnail(image, 0, 4).Empty());
  // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count; the result is an empty
  // picture, as it is for a width of 0.
  EXPECT_TRUE(Thumbnail(image, 70000, 70000).Empty());
}

TEST(ImageDecoder, DrawsScaledIntoRectangleCutToCanvas) {
  Image image(2, 1);
  image.Row(0)[0] = 0x111111, image.Row(0)[1] = 0x222222;
  Canvas canvas(4, 3, 0xABCDEF);
  // Doubled, the picture would cover columns 2 to 5, but the canvas ends at 3. Only the first
  // source pixel shows, and it must not be squeezed to make the second one fit.
  DrawImageScaled(image, canvas, 2, 1, 4, 2);  // 4 x 2 at (2, 1): its right half is cut
  const std::uint32_t expected[3][4] = {{0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF},
                                        {0xABCDEF, 0xABCDEF, 0x111111, 0x111111},
                                        {0xABCDEF, 0xABCDEF, 0x111111, 0x111111}};
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(canvas.At(x, y), expected[y][x]) << x << "," << y;
  // Drawn on the same canvas. Source pixel 0 falls on column -1 and is dropped, so pixel 1 lands
  // on column 0.
  DrawImageScaled(image, canvas, -1, 0, 2, 1);  // one to one, its left pixel off the canvas
  EXPECT_EQ(canvas.At(0, 0), 0x222222u);
}

// Drawing scales only the part inside the canvas, straight into it: that part must be exactly
// the same part of the whole scaled picture, shrunk or grown, cut on any side.
TEST(ImageDecoder, DrawnPartIsThatPartOfTheWholeScaledPicture) {
  Image image(37, 23);
  std::uint32_t noise = 7;
  // A fixed seed gives the same noise on each run. Unsigned overflow wraps by definition, and the
  // shift by 8 leaves the top byte zero as in a decoded picture.
  for (std::uint32_t& w : image.Words()) w = (noise = noise * 1103515245u + 12345u) >> 8;
  // The first rectangle sticks out on all four sides, the second lies wholly inside, the third is
  // cut on the left, and the last at the top, right and bottom. The second and third shrink the
  // picture, the others enlarge it.
  for (const auto& [x, y, w, h] : std::initializer_list<std::array<std::int32_t, 4>>{
           {-5, -3, 61, 41}, {3, 2, 19, 11}, {-20, 4, 30, 9}, {10, -7, 70, 50}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << x << ", " << y);
    Canvas canvas(40, 30, 0xABCDEF);
    DrawImageScaled(image, canvas, x, y, w, h);
    const Image whole = Thumbnail(image, w, h);
    for (std::int32_t cy = 0; cy < 30; ++cy)
      for (std::int32_t cx = 0; cx < 40; ++cx) {
        // The right and bottom edges are exclusive. This test also guards the read from whole,
        // whose coordinates start at the rectangle's corner and would be out of range elsewhere.
        const bool inside = cx >= x && cx < x + w && cy >= y && cy < y + h;
        ASSERT_EQ(canvas.At(cx, cy), inside ? whole.At(cx - x, cy - y) : 0xABCDEFu)
            << cx << "," << cy;
      }
  }
}

}  // namespace
}  // namespace vetrina
