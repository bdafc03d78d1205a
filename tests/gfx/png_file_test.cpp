/*
 * Checks PNG files by round trip: pixels written with Small and Fast packing must read back equal,
 * while failed writes leave nothing behind and unreadable files give an empty buffer.
 */
#include "codecs/png_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/gfx/temp_dir.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

// Each test's scratch folder.
struct TempDir : testing::TempDir {
  TempDir() : testing::TempDir("png") {}
};

TEST(Png, WritesExactValuesAndReadsThemBack) {
  TempDir dir;
  PixelBuffer p(256, 3);
  for (std::int32_t x = 0; x < 256; ++x) {
    const auto v = static_cast<std::uint32_t>(x);
    p.At(x, 0) = v << 16;                       // red ramp
    p.At(x, 1) = (v << 8) | (255 - v);          // green and blue
    p.At(x, 2) = 0xFF000000u | (v * 0x010101);  // byte 3 is not written
  }
  PixelBuffer expected = p;
  // For x = 1 the word 0xFF010101 must come back as 0x00010101.
  for (std::int32_t x = 0; x < 256; ++x) expected.At(x, 2) &= 0xFFFFFFu;
  for (const PngPacking packing : {PngPacking::Small, PngPacking::Fast}) {
    const std::string file = (dir.path / "ramp.png").string();
    ASSERT_TRUE(WritePng(file, p.Width(), p.Height(), p.Words(), nullptr, packing));
    EXPECT_EQ(ReadPng(file), expected);
    // The second packing overwrites the first one's file, so the count stays 1 unless something
    // extra is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  }
}

TEST(Png, FailuresLeaveNoFileAndReadAsEmpty) {
  TempDir dir;
  const std::uint32_t word = 0x123456;
  EXPECT_FALSE(WritePng((dir.path / "missing" / "a.png").string(), 1, 1, &word));
  EXPECT_FALSE(WritePng((dir.path / "b.png").string(), 0, 1, &word));
  // Also shows that the folder "missing" was not created.
  EXPECT_TRUE(fs::is_empty(dir.path));

  EXPECT_TRUE(ReadPng((dir.path / "none.png").string()).Empty());
  const fs::path junk = dir.path / "junk.png";
  // The eight signature bytes are right, so reading must fail on what follows them.
  std::ofstream(junk) << "\x89PNG\r\n\x1a\n not really";
  EXPECT_TRUE(ReadPng(junk.string()).Empty());
}

}  // namespace
}  // namespace vetrina
