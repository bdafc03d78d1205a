// Bad pictures: the program shown a broken, hostile or odd "1.jpg" runs its 200 frames, ends with
// 0, keeps a black background (no CurrentPixels) or the part it could read, names what is wrong in
// one line of its own (no decoding library's), and stays small; the conversion of the same file
// gives 0 unless the file is a picture after all, with the same problem.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "codecs/image_decoder.h"
#include "loader/convert.h"
#include "tests/picture/image_files.h"
#include "tests/reliability/child.h"

namespace vetrina {
namespace {

using test::Bytes;
using testing::Folder;

// AddressSanitizer's shadow memory and quarantine come on top of the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKiB = 400 * 1024;
#else
// The child's peak is compared with this in KiB. A 60000 x 60000 picture at four bytes a pixel
// would take about 14.4 GB, so a run that allocated what such a header claims would go far over
// it.
constexpr long kPeakLimitKiB = 200 * 1024;
#endif
// Must agree with the "1280x720" passed to the child, since the expected width of the dumped
// picture is worked out from it.
constexpr std::int32_t kDesktopW = 1280, kDesktopH = 720;

// Red grows by 4 a column and green by 4 a row, both wrapping every 64 pixels (63 gives 252, 64
// gives 0 again); blue stays at 0x40 and alpha is opaque.
test::Rgba Gradient(std::int32_t w, std::int32_t h) {
  test::Rgba p{w, h, {}};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      p.rgba.push_back(0xFF000000u | static_cast<std::uint32_t>((x * 4) % 256 << 16) |
                       static_cast<std::uint32_t>((y * 4) % 256 << 8) | 0x40u);
  return p;
}

Bytes Jpeg(std::int32_t w, std::int32_t h) {
  return test::EncodeJpeg(Gradient(w, h), test::JpegKind::Baseline);
}

// Where the entropy-coded data of the first scan begins.
std::size_t ScanStart(const Bytes& jpeg) {
  // Starts past the two-byte start-of-image marker and looks for FF DA. The big-endian length
  // after it counts its own two bytes, so i + 2 + length is the first byte past the scan header.
  // Without a scan the result is the file's size.
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  return jpeg.size();
}

Bytes CorruptEntropy() {
  Bytes jpeg = Jpeg(64, 48);
  std::uint32_t noise = 12345;
  // The headers and the first 40 bytes of the scan stay intact, and so do the last two bytes, the
  // end-of-image marker. The noise has a fixed seed, so each run damages the file alike.
  for (std::size_t i = ScanStart(jpeg) + 40; i + 2 < jpeg.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    jpeg[i] = static_cast<std::uint8_t>(noise >> 16);
  }
  return jpeg;
}

// A JPEG whose frame header claims w x h; the scan stays that of a small picture.
Bytes JpegClaiming(std::uint16_t w, std::uint16_t h,
                   test::JpegKind kind = test::JpegKind::Baseline) {
  Bytes jpeg = test::EncodeJpeg(Gradient(16, 16), kind);
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC2)) continue;
    jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
    jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
    break;
  }
  return jpeg;
}

// A 24-bit BMP whose info header claims w x h, with the pixels of a 2 x 2 picture.
Bytes BmpClaiming(std::int32_t w, std::int32_t h) {
  Bytes bmp = test::EncodeBmp(Gradient(2, 2), {});
  // BMP fields are little-endian, lowest byte first: 60000 becomes 60 EA 00 00, the width at
  // offset 18 and the height at 22.
  for (int k = 0; k < 4; ++k) {
    bmp[18 + k] = static_cast<std::uint8_t>(w >> (8 * k));
    bmp[22 + k] = static_cast<std::uint8_t>(h >> (8 * k));
  }
  return bmp;
}

// A 32-bit BMP of 64 x 48 with bit fields whose green mask takes red's low bits too.
Bytes BmpMasksOverlapping() {
  Bytes bmp = test::EncodeBmp(Gradient(64, 48), {32, false, 40, true, true});
  bmp[14 + 44] = 0xFF;  // green 0xFF00 becomes 0xFFFF, over red's 0x00FF
  return bmp;
}

// A black 8192 x 8192 32-bit BMP, its 256 MiB of pixels a hole in the file.
void BlackBmp8192(const std::filesystem::path& path) {
  Bytes bmp = BmpClaiming(8192, 8192);
  bmp[28] = 32;
  bmp.resize(54);
  test::WriteFile(path, bmp);
  std::filesystem::resize_file(path, 54 + (std::uintmax_t{8192} * 8192 * 4));
}

void PutLe(Bytes& b, std::uint32_t v, int n) {
  for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A little-endian TIFF of one uncompressed strip of 8-bit grey: its tags (each a LONG, in the
// order given, size tags included) and `data` bytes of the strip.
Bytes Tiff(std::vector<std::pair<std::uint16_t, std::uint32_t>> tags, std::uint32_t data) {
  const std::uint32_t stripAt = 8 + 2 + 12 * (static_cast<std::uint32_t>(tags.size()) + 3) + 4;
  tags.insert(tags.end(), {{258, 8}, {262, 1}, {273, stripAt}});  // grey 8 bits, the strip
  Bytes b = {'I', 'I', 42, 0};
  PutLe(b, 8, 4);
  PutLe(b, static_cast<std::uint32_t>(tags.size()), 2);
  for (const auto& [tag, value] : tags)
    PutLe(b, tag, 2), PutLe(b, 4, 2), PutLe(b, 1, 4), PutLe(b, value, 4);
  PutLe(b, 0, 4);  // no next directory
  for (std::uint32_t i = 0; i < data; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

// A 64 x 48 grey TIFF: whole, or with its strip cut to `data` bytes.
Bytes GreyTiff(std::uint32_t data = 64 * 48) {
  return Tiff({{256, 64}, {257, 48}, {278, 48}, {279, 64 * 48}}, data);
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// A palette PNG of 16 colours whose palette is then cut to its first two: most indices point past
// it.
Bytes PngPastItsPalette() {
  test::Rgba p{16, 8, {}};
  for (std::int32_t i = 0; i < 16 * 8; ++i) p.rgba.push_back(0xFF000000u | (i % 16) * 0x101010u);
  Bytes png = test::EncodePng(p, PNG_COLOR_TYPE_PALETTE, 8, false);
  const auto plte = std::search(png.begin(), png.end(), std::begin("PLTE"), std::end("PLTE") - 1);
  const auto at = static_cast<std::size_t>(plte - png.begin()) - 4;  // the chunk's length
  const std::uint32_t length = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  png.erase(png.begin() + static_cast<std::ptrdiff_t>(at + 8 + 6),
            png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
  png[at + 3] = 6, png[at + 2] = png[at + 1] = png[at] = 0;
  const std::uint32_t crc = Crc(png.data() + at + 4, 4 + 6);
  for (int k = 0; k < 4; ++k)
    png[at + 14 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  return png;
}

// A 64 x 48 24-bit TGA whose pixels stop after `rows` rows.
Bytes TruncatedTga(std::int32_t rows) {
  Bytes b(18, 0);
  b[2] = 2, b[12] = 64, b[14] = 48, b[16] = 24, b[17] = 0x20;  // true colour, top row first
  b.resize(18 + static_cast<std::size_t>(64 * 3 * rows), 0xC0);
  return b;
}

// A 64 x 48 RLE8 BMP whose runs go past the right edge of every row and past its last row before
// its end-of-bitmap code.
Bytes Rle8PastItsEnd() {
  Bytes b = {'B', 'M'};
  const std::uint32_t pixelsAt = 14 + 40 + 256 * 4;
  Bytes runs;
  for (int row = 0; row < 60; ++row) runs.insert(runs.end(), {64, 200, 16, 100, 0, 0});
  runs.insert(runs.end(), {0, 1});
  PutLe(b, pixelsAt + static_cast<std::uint32_t>(runs.size()), 4);
  PutLe(b, 0, 4);
  PutLe(b, pixelsAt, 4);
  for (const std::uint32_t v : {40u, 64u, 48u}) PutLe(b, v, 4);
  PutLe(b, 1, 2), PutLe(b, 8, 2), PutLe(b, 1, 4);  // planes, bits, RLE8
  for (int k = 0; k < 5; ++k) PutLe(b, 0, 4);
  for (std::uint32_t i = 0; i < 256; ++i) PutLe(b, i * 0x010101u, 4);
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// A w x h one-bit grey PNG, all black: a few kilobytes for a picture of the largest size.
Bytes BlackOneBitPng(std::uint32_t w, std::uint32_t h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row((w + 7) / 8, 0);
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What the headless run is expected to show, which can differ from what the conversion can decode:
// see one_by_4000.
enum class Shown { Nothing, Picture };

struct BadPicture {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // makes "1.jpg" (or not)
  Shown shown;
  std::int32_t height = 0;  // of the working picture when shown
  bool asNobody = false;
  const char* problem = nullptr;  // in the program's one line and the conversion's problem
  long peakMiB = kPeakLimitKiB / 1024;
};

// The largest picture with its load: one and a half times its 256 MiB and 64 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kLargestPeakMiB = 2 * (384 + 64);
#else
constexpr long kLargestPeakMiB = 384 + 64;
#endif

// The bytes are made when a test calls the result, not while the case table is being built.
std::function<void(const std::filesystem::path&)> File(std::function<Bytes()> bytes) {
  return [bytes](const std::filesystem::path& p) { test::WriteFile(p, bytes()); };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const BadPicture& c, std::ostream* out) { *out << c.name; }

const BadPicture kCases[] = {
    {"missing", [](const auto&) {}, Shown::Nothing},
    {"empty", File([] { return Bytes{}; }), Shown::Nothing},
    {"text", File([] {
       const std::string t = "Questa non e' una fotografia.\n";
       return Bytes(t.begin(), t.end());
     }),
     Shown::Nothing},
    {"truncated_jpeg", File([] {
       Bytes j = Jpeg(64, 48);
       j.resize(ScanStart(j) + 30);
       return j;
     }),
     Shown::Nothing},
    {"corrupt_entropy", File(CorruptEntropy), Shown::Nothing},
    {"png_named_jpg",
     File([] { return test::EncodePng(Gradient(64, 48), PNG_COLOR_TYPE_RGB, 8, false); }),
     Shown::Picture, 959},
    {"bmp_named_jpg", File([] { return test::EncodeBmp(Gradient(64, 48), {}); }), Shown::Picture,
     959},
    {"jpeg_claiming_60000", File([] { return JpegClaiming(60000, 60000); }), Shown::Nothing},
    {"bmp_claiming_60000", File([] { return BmpClaiming(60000, 60000); }), Shown::Nothing},
    {"bmp_claiming_8192", File([] { return BmpClaiming(8192, 8192); }), Shown::Nothing, 0, false,
     "damaged (truncated)"},
    {"bmp_masks_overlapping", File(BmpMasksOverlapping), Shown::Nothing, 0, false, "colour masks"},
    {"one_by_one", File([] { return Jpeg(1, 1); }), Shown::Picture, 1279},
    {"one_by_4000",
     File([] { return test::EncodePng(Gradient(1, 4000), PNG_COLOR_TYPE_RGB, 8, false); }),
     Shown::Nothing},
    {"directory", [](const auto& p) { std::filesystem::create_directory(p); }, Shown::Nothing},
    {"fifo", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, Shown::Nothing},
    {"unreadable",
     [](const auto& p) {
       test::WriteFile(p, Jpeg(64, 48));
       std::filesystem::permissions(p, std::filesystem::perms::none);
     },
     Shown::Nothing, 0, true},
    // A size given twice (libtiff keeps the first, 20000 x 20000): refused before libtiff reads
    // a byte of its strips, so none of its messages either.
    {"tiff_size_twice", File([] {
       return Tiff({{256, 20000}, {257, 20000}, {256, 1}, {257, 1}, {279, 1}}, 1);
     }),
     Shown::Nothing, 0, false, "its size given twice"},
    {"truncated_tiff", File([] { return GreyTiff(100); }), Shown::Nothing, 0, false, "damaged ("},
    {"tiff", File([] { return GreyTiff(); }), Shown::Picture, 959},
    {"jpeg_header_8192", File([] { return JpegClaiming(8192, 8192); }), Shown::Nothing, 0, false,
     "damaged ("},
    {"progressive_8192", File([] { return JpegClaiming(8192, 8192, test::JpegKind::Progressive); }),
     Shown::Nothing, 0, false, "needs more memory"},
    {"png_past_its_palette", File(PngPastItsPalette), Shown::Picture, 639, false,
     "colours outside its palette"},
    {"truncated_raw_tga", File([] { return TruncatedTga(10); }), Shown::Picture, 959, false,
     "damaged (truncated)"},
    {"rle8_past_its_end", File(Rle8PastItsEnd), Shown::Picture, 959, false,
     "run-length pixels go past their end"},
    {"black_8192_one_bit_png", File([] { return BlackOneBitPng(8192, 8192); }), Shown::Picture,
     1279, false, nullptr, kLargestPeakMiB},
    {"black_8192_32_bit_bmp", BlackBmp8192, Shown::Picture, 1279, false, nullptr, kLargestPeakMiB},
};

class BadPictureRun : public ::testing::TestWithParam<BadPicture> {};

TEST_P(BadPictureRun, RunsOnWithBlackOrPartialBackground) {
  const BadPicture& c = GetParam();
  Folder folder;
  c.make(folder / "1.jpg");
  const auto ended = testing::RunChild(
      folder, {"--headless", "1280x720", "--frames", "200", "--dump-picture", "picture.png"},
      std::chrono::minutes(2), c.asNobody && geteuid() == 0);
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "") << "\n"
                            << ended.err;
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_LT(ended.peakKiB, c.peakMiB * 1024);
  if (c.problem != nullptr) {
    const std::string line = ended.err.substr(0, ended.err.find('\n'));
    EXPECT_NE(line.find(std::string("1.jpg")), std::string::npos) << ended.err;
    EXPECT_NE(line.find(c.problem), std::string::npos) << ended.err;
  }
  const bool dumped = std::filesystem::exists(folder / "picture.png");
  if (c.shown == Shown::Nothing) {
    EXPECT_FALSE(dumped);
    EXPECT_NE(ended.err.find("the picture is empty"), std::string::npos) << ended.err;
    return;
  }
  ASSERT_TRUE(dumped) << ended.err;
  const auto picture = LoadImageFile((folder / "picture.png").string());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), kDesktopW - 1);
  EXPECT_EQ(picture->Height(), c.height);
}

TEST_P(BadPictureRun, ConvertsToNothingUnlessAPicture) {
  const BadPicture& c = GetParam();
  if (c.asNobody && geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Folder folder;
  c.make(folder / "1.jpg");
  GraphicWindow facility;
  DecoderToken token = 0;
  ASSERT_EQ(DecoderStart({}, token), 0);
  std::string problem;
  const Handle h = ConvertPicture(facility, (folder / "1.jpg").string(), 0, 0, 0, &problem);
  DecoderStop(token);
  const bool decodable = c.shown == Shown::Picture || std::string(c.name) == "one_by_4000";
  EXPECT_EQ(h != 0, decodable);
  if (c.problem != nullptr) {
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  } else if (decodable) {
    EXPECT_EQ(problem, "");
  }
}

// The program with its address space held to 200 MB, which its own start-up fits in but not a
// picture of 256 MiB: memory runs out while the picture is decoded.
TEST(BadPictureMemory, RunningOutGivesOneLineAndTheBlackBackground) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space up front";
#else
  Folder folder;
  test::WriteFile(folder / "1.jpg", BlackOneBitPng(8192, 8192));
  testing::Child child{-1, folder / ".stderr"};
  const std::string dir = folder.path.string(), err = child.errFile.string();
  const std::string program = testing::kVetrina.string();
  child.pid = fork();
  if (child.pid == 0) {
    const rlimit limit{200ul << 20, 200ul << 20};
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (errFd < 0 || dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0 ||
        setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(126);
    execl(program.c_str(), program.c_str(), "--headless", "1280x720", "--frames", "50",
          "--dump-picture", "picture.png", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto ended = testing::WaitChild(child, std::chrono::minutes(2));
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal << "\n" << ended.err;
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_EQ(ended.err.substr(0, ended.err.find('\n')),
            "vetrina: cannot read the picture 1.jpg: out of memory");
  EXPECT_FALSE(std::filesystem::exists(folder / "picture.png"));  // the background stayed black
#endif
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadPictureRun, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vetrina
