// The embedded resources: the prose text and the music, as FindResource gives them.
#include "system/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vetrina {
namespace {

// Reinterprets the bytes in place, without a copy, so the text is good only as long as the bytes
// it views.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Cuts at each CR LF pair and returns views into the text given. Blank lines inside the text are
// kept as empty views, but a final CR LF adds no extra empty line, because an empty remainder is
// dropped.
std::vector<std::string_view> CrLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

TEST(ProseResource, HasTheExpectedLayout) {
  const std::string_view text = AsText(FindResource(ResourceKind::RawData, 1));
  ASSERT_EQ(text.size(), 1429u);
  EXPECT_TRUE(text.ends_with("\r\n"));
  // A byte of 0x80 or more fails here whether char is signed or not: it is either negative, below
  // the space, or above the tilde.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
    return c == '\r' || c == '\n' || (c >= ' ' && c <= '~');
  })) << "plain printable ASCII";

  const std::vector<std::string_view> lines = CrLfLines(text);
  // Line lengths without their line ends: 26 lines holding 13 + 13 + 0 + 21 * 61 + 42 + 28 = 1377
  // characters. With 26 * 2 bytes of line ends that makes the 1429 bytes checked above.
  std::vector<std::size_t> want = {13, 13, 0};
  want.insert(want.end(), 21, 61);
  want.insert(want.end(), {42, 28});
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), want[i]) << "line " << i + 1 << ": " << lines[i];
    // CrLfLines cuts at pairs only, so a lone CR or LF would still be inside a line.
    EXPECT_EQ(lines[i].find_first_of("\r\n"), std::string_view::npos) << "line " << i + 1;
  }
  EXPECT_EQ(lines[1], std::string(13, '-'));
  EXPECT_EQ(std::count(text.begin(), text.end(), '-'), 13) << "no dash outside the underline";
  EXPECT_FALSE(lines[0].starts_with(' ') || lines[0].ends_with(' ')) << "the title is trimmed";
}

// Little-endian reads at byte offsets into a WAV image. Nothing here checks the range, so the
// tests assert the size before they read.
struct Wave {
  std::span<const std::uint8_t> bytes;
  std::uint32_t U32(std::size_t at) const {
    // The top byte is widened to unsigned first: as an int, a value of 128 or more shifted by 24
    // would run into the sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
  }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
  }
  std::string_view Tag(std::size_t at) const { return AsText(bytes.subspan(at, 4)); }
  // Sample of channel c (0 left, 1 right) of frame i.
  int Sample(std::size_t i, int c) const {
    // Skips the 44 header bytes, then 4 bytes a frame and 2 a channel: the right sample of frame 1
    // is at 44 + 4 + 2 = 50.
    return static_cast<std::int16_t>(U16(44 + i * 4 + c * 2));
  }
};

constexpr std::size_t kFrames = 18 * 44100;

TEST(WaveResource, IsEighteenSecondsOfStereoPcm) {
  const Wave w{FindResource(ResourceKind::Wave, 2)};
  ASSERT_GE(w.bytes.size(), 44u);
  EXPECT_EQ(w.Tag(0), "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, hence 8 less than the whole.
  EXPECT_EQ(w.U32(4), w.bytes.size() - 8);
  EXPECT_EQ(w.Tag(8), "WAVE");
  EXPECT_EQ(w.Tag(12), "fmt ");
  EXPECT_EQ(w.U32(16), 16u);
  EXPECT_EQ(w.U16(20), 1u) << "PCM";
  EXPECT_EQ(w.U16(22), 2u) << "channels";
  EXPECT_EQ(w.U32(24), 44100u);
  EXPECT_EQ(w.U32(28), 44100u * 4);
  EXPECT_EQ(w.U16(32), 4u);
  EXPECT_EQ(w.U16(34), 16u);
  EXPECT_EQ(w.Tag(36), "data");
  EXPECT_EQ(w.U32(40), kFrames * 4);
  EXPECT_EQ(w.bytes.size(), 44 + kFrames * 4);
}

// Played in a loop, the last frame is followed by the first: that step must be no larger than
// the steps between neighbouring frames usually are, or the loop clicks. The level must be
// audible and stay clear of clipping.
TEST(WaveResource, LoopsWithoutAClickAndKeepsHeadroom) {
  const Wave w{FindResource(ResourceKind::Wave, 2)};
  ASSERT_EQ(w.bytes.size(), 44 + kFrames * 4);
  for (int c = 0; c < 2; ++c) {
    std::vector<int> steps;
    int peak = 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      peak = std::max(peak, std::abs(w.Sample(i, c)));
      if (i + 1 < kFrames) steps.push_back(std::abs(w.Sample(i + 1, c) - w.Sample(i, c)));
    }
    std::sort(steps.begin(), steps.end());
    // The 95th percentile of the sorted steps, so a few loud jumps inside the music do not loosen
    // the limit for the seam.
    const int typical = steps[steps.size() * 95 / 100];
    const int seam = std::abs(w.Sample(0, c) - w.Sample(kFrames - 1, c));
    EXPECT_LE(seam, typical) << "channel " << c;
    // Full scale is 32768: -3 dB is about 0.708 of it, 23197, and -20 dB is a tenth, 3276.
    EXPECT_LT(peak, 23197) << "channel " << c << " peaks above -3 dBFS";
    EXPECT_GT(peak, 3276) << "channel " << c << " is quieter than -20 dBFS";
  }
}

TEST(FindResource, GivesNothingForOtherKindsAndNumbers) {
  const struct {
    ResourceKind kind;
    int number;
  } missing[] = {{ResourceKind::Wave, 1},    {ResourceKind::Wave, 0},
                 {ResourceKind::Wave, 3},    {ResourceKind::RawData, 2},
                 {ResourceKind::RawData, 0}, {ResourceKind::RawData, -1}};
  for (const auto& m : missing)
    EXPECT_TRUE(FindResource(m.kind, m.number).empty())
        << static_cast<int>(m.kind) << " " << m.number;
}

}  // namespace
}  // namespace vetrina
