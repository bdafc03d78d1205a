// The whole road of an effect key in the built program: a scripted headless run, the key taken
// by the frame loop, the effect, and CurrentPixels and MasterPixels written out at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codecs/png_file.h"
#include "effects/colour.h"
#include "effects/geometric.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kWidth = 320, kHeight = 180;

// A picture with colour ramps in all three components, so that every effect changes it.
void WritePicture(const fs::path& path) {
  PixelBuffer b(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x)
      b.At(x, y) = PackColour(x * 255 / kWidth, y * 255 / kHeight, (x + y) % 256);
  ASSERT_TRUE(WritePng(path.string(), kWidth, kHeight, b.Words()));
}

struct RunCase {
  const char* name;
  const char* script;
  std::function<void(PixelBuffer&)> expected;  // MasterPixels to the final CurrentPixels
};

TEST(HeadlessRun, KeysReachThePictureDump) {
  const auto tone = [](PixelBuffer& p) { ToneAdjustPixels(p, 1.2f); };
  const std::vector<RunCase> cases = {
      {"w twice", "2 key w\n4 key w\n", tone},
      {"w once", "2 key w\n", [&](PixelBuffer& p) { tone(p), FlipVertical(p); }},
      {"i after effects", "2 key o\n3 key d\n4 key i\n", [](PixelBuffer&) {}},
      // canvas column 161 is drawing x 160: ClickRatio = 320 / 160 = 2
      {"f after a click", "2 click 161 50\n3 key f\n",
       [&](PixelBuffer& p) { tone(p), BlackAndWhite(p, 2.0f); }},
  };
  const fs::path dir = fs::temp_directory_path() / ("vetrina-effects-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WritePicture(dir / "picture.png");
  for (const RunCase& c : cases) {
    std::ofstream(dir / "script.txt") << c.script;
    const std::string command =
        std::string(VETRINA_BINARY_DIR "/app/vetrina") +
        " --headless 320x180 --frames 6 --script " + (dir / "script.txt").string() + " --picture " +
        (dir / "picture.png").string() + " --dump-picture " + (dir / "current.png").string() +
        " --dump-master " + (dir / "master.png").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
    PixelBuffer expected = ReadPng((dir / "master.png").string());
    ASSERT_FALSE(expected.Empty()) << c.name;
    c.expected(expected);
    EXPECT_EQ(ReadPng((dir / "current.png").string()), expected) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vetrina
