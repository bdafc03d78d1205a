// Bad pictures: the program shown a broken, hostile or odd "1.jpg" runs its 200 frames, ends with
// 0, keeps a black background (no CurrentPixels) or the part it could read, and stays small; the
// conversion of the same file gives 0 unless the file is a picture after all.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr long kPeakLimitKiB = 200 * 1024;
#endif
constexpr std::int32_t kDesktopW = 1280, kDesktopH = 720;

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
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  return jpeg.size();
}

Bytes CorruptEntropy() {
  Bytes jpeg = Jpeg(64, 48);
  std::uint32_t noise = 12345;
  for (std::size_t i = ScanStart(jpeg) + 40; i + 2 < jpeg.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    jpeg[i] = static_cast<std::uint8_t>(noise >> 16);
  }
  return jpeg;
}

// A JPEG whose frame header claims w x h; the scan stays that of a small picture.
Bytes JpegClaiming(std::uint16_t w, std::uint16_t h) {
  Bytes jpeg = Jpeg(16, 16);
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
  for (int k = 0; k < 4; ++k) {
    bmp[18 + k] = static_cast<std::uint8_t>(w >> (8 * k));
    bmp[22 + k] = static_cast<std::uint8_t>(h >> (8 * k));
  }
  return bmp;
}

enum class Shown { Nothing, Picture };

struct BadPicture {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;  // makes "1.jpg" (or not)
  Shown shown;
  std::int32_t height = 0;  // of the working picture when shown
  bool asNobody = false;
};

std::function<void(const std::filesystem::path&)> File(std::function<Bytes()> bytes) {
  return [bytes](const std::filesystem::path& p) { test::WriteFile(p, bytes()); };
}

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
  EXPECT_LT(ended.peakKiB, kPeakLimitKiB);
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
  const Handle h = ConvertPicture(facility, (folder / "1.jpg").string(), 0, 0, 0);
  DecoderStop(token);
  const bool decodable = c.shown == Shown::Picture || std::string(c.name) == "one_by_4000";
  EXPECT_EQ(h != 0, decodable);
}

INSTANTIATE_TEST_SUITE_P(Files, BadPictureRun, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vetrina
