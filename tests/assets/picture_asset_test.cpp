// The committed background picture: a JPEG file that starts and ends with its markers. What it
// decodes to is checked with the picture loading.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(PictureAsset, IsAJpegFile) {
  std::ifstream file(VETRINA_SOURCE_DIR "/assets/1.jpg", std::ios::binary);
  ASSERT_TRUE(file) << "assets/1.jpg is missing";
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF) << "ends with the end-of-image marker";
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
}

}  // namespace
