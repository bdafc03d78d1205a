// The long run: 100 000 headless frames at 1280 x 720 under seeded random keys and clicks, every
// command key among them. It must end cleanly, and its resident memory must not grow once the
// program has settled: the peak of the whole run against the peak of a run of its first 5000
// frames. Resident memory settles over the first few thousand frames, while the bounded caches
// (glyphs of the rocking texts among them) fill: with this script about 3 MB more at frame 3000
// than at frame 1000, then flat to the end. A leak would still grow over the 95 000 frames after.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/reliability/child.h"

namespace vetrina {
namespace {

using testing::Folder;

constexpr std::int64_t kFrames = 100000, kSettled = 5000;
constexpr long kGrowthLimitKiB = 1024;
const std::vector<std::string> kKeys = {"0", "1", "7", "8", "9", "i", "q",    "w", "e",
                                        "r", "t", "z", "u", "o", "p", "a",    "s", "d",
                                        "f", "g", "h", "j", "k", "l", "space"};

// Every key once in the first frames (so every path has run before the settled point), then a
// key or a click every 1 to 100 frames.
std::string RandomScript() {
  std::mt19937 random(20120);
  std::ostringstream script;
  std::int64_t pass = 1;
  for (const std::string& key : kKeys) script << (pass += 20) << " key " << key << "\n";
  std::uniform_int_distribution<int> gap(1, 100), pick(0, static_cast<int>(kKeys.size()) + 1);
  std::uniform_int_distribution<int> x(0, 1279), y(0, 719);
  while ((pass += gap(random)) <= kFrames) {
    const int k = pick(random);
    if (k < static_cast<int>(kKeys.size()))
      script << pass << " key " << kKeys[k] << "\n";
    else
      script << pass << (k == pick.max() ? " dclick " : " click ") << x(random) << " " << y(random)
             << "\n";
  }
  return script.str();
}

// Blocks of 128 KiB and more (every picture copy of an effect) are mapped and given back when
// freed, so the peak counts live memory, not where glibc's heap happened to place a block.
testing::Ended RunFrames(const Folder& folder, std::int64_t frames) {
  return testing::RunChild(folder,
                           {"--headless", "1280x720", "--frames", std::to_string(frames),
                            "--script", "keys.txt", "--dump-picture", "picture.png"},
                           std::chrono::minutes(40), false, {"MALLOC_MMAP_THRESHOLD_=131072"});
}

TEST(LongRun, EndsCleanlyWithoutGrowing) {
  Folder folder;
  std::ofstream(folder / "keys.txt") << RandomScript();
  std::filesystem::copy_file(VETRINA_SOURCE_DIR "/assets/1.jpg", folder / "1.jpg");
  const auto settled = RunFrames(folder, kSettled);
  ASSERT_TRUE(settled.exited && settled.code == 0) << settled.err;
  const auto whole = RunFrames(folder, kFrames);
  ASSERT_TRUE(whole.exited) << "signal " << whole.signal << (whole.hung ? ", hung" : "");
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "picture.png"));
  RecordProperty("peak_kib_settled", std::to_string(settled.peakKiB));
  RecordProperty("peak_kib_at_100000", std::to_string(whole.peakKiB));
  EXPECT_LE(whole.peakKiB - settled.peakKiB, kGrowthLimitKiB)
      << "peak " << settled.peakKiB << " KiB after " << kSettled << " frames, " << whole.peakKiB
      << " KiB after " << kFrames;
}

}  // namespace
}  // namespace vetrina
