// The program run headless at 1280 x 720 over a black background (no picture), its frames
// dumped: "do2" moves left by 3 pixels a frame, and the help column stands at x = 10, y = 100.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codecs/png_file.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vetrina-scroll-XXXXXX";
    dir_ = new std::string(mkdtemp(pattern));
    // An empty file is no picture: the background stays black.
    std::fclose(std::fopen((*dir_ + "/none.jpg").c_str(), "w"));
    const std::string command = std::string(VETRINA_BINARY_DIR "/app/vetrina") +
                                " --headless 1280x720 --frames 60 --picture " + *dir_ +
                                "/none.jpg --dump-frames " + *dir_ + " >/dev/null 2>&1";
    status_ = std::system(command.c_str());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static PixelBuffer Frame(int pass) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
    return ReadPng(*dir_ + name);
  }

  static inline std::string* dir_ = nullptr;
  static inline int status_ = -1;
};

bool PureRed(std::uint32_t word) { return word > 0 && (word & 0xFFFFu) == 0; }

TEST_F(HeadlessRun, TheCentreBandMovesLeftThreePixelsAFrame) {
  ASSERT_EQ(status_, 0);
  const PixelBuffer a = Frame(50), b = Frame(51);
  ASSERT_EQ(a.Width(), 1280);
  ASSERT_EQ(b.Width(), 1280);
  // Only "do2" paints pure red: the fraction of its pixels found again shifted by s.
  auto match = [&](std::int32_t s) {
    long red = 0, found = 0;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
      for (std::int32_t x = s; x < a.Width(); ++x) {
        if (!PureRed(a.At(x, y))) continue;
        ++red;
        found += b.At(x - s, y) == a.At(x, y);
      }
    }
    return red > 100 ? static_cast<double>(found) / static_cast<double>(red) : 0.0;
  };
  EXPECT_GT(match(3), 0.9);
  for (std::int32_t s : {1, 2, 4, 5}) EXPECT_LT(match(s), match(3)) << s;
}

TEST_F(HeadlessRun, HelpColumnStandsAtTenAndAHundred) {
  ASSERT_EQ(status_, 0);
  for (int pass : {5, 40}) {
    const PixelBuffer p = Frame(pass);
    ASSERT_EQ(p.Height(), 720) << pass;
    // The help line is plain white; drawing point (0, 0) is canvas pixel (1, 1).
    std::int32_t left = p.Width(), top = p.Height();
    for (std::int32_t y = 0; y < 140; ++y) {
      for (std::int32_t x = 0; x < 400; ++x) {
        if (p.At(x, y) != 0xFFFFFFu) continue;
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
    EXPECT_GE(left, 11) << pass;
    EXPECT_LE(left, 13) << pass;
    EXPECT_GE(top, 101) << pass;
    EXPECT_LE(top, 106) << pass;
  }
}

}  // namespace
}  // namespace vetrina
