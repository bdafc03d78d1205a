// The long run: 100 000 headless frames at 1280 x 720 under seeded random keys and clicks, every
// command key among them. It must end cleanly, and its resident memory must not grow once the
// program has settled: the peak of the whole run against the peak of a run of its first 1000
// frames, by which every key has been pressed and the texts have scrolled for most of them. A leak,
// or a heap that grows a little with every font made and forgotten, would show over the 99 000
// frames after.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/reliability/child.h"

namespace vetrina {
namespace {

using testing::Folder;

constexpr std::int64_t kFrames = 100000, kSettled = 1000;
constexpr long kGrowthLimitKiB = 1024;
const std::vector<std::string> kKeys = {"0", "1", "7", "8", "9", "i", "q",    "w", "e",
                                        "r", "t", "z", "u", "o", "p", "a",    "s", "d",
                                        "f", "g", "h", "j", "k", "l", "space"};

// Every key once in the first frames (so every path has run before the settled point) and the
// "space" that resumes, then a key or a click every 1 to 100 frames. A "space" that pauses is
// followed by the "space" that resumes 1 to 100 frames later, other keys and clicks falling
// between, so keys still arrive while paused but the pauses hold the texts still for short
// stretches only; a "space" picked while a pause waits for its end is that end.
std::string RandomScript() {
  std::mt19937 random(20120);
  std::uniform_int_distribution<int> gap(1, 100), pick(0, static_cast<int>(kKeys.size()) + 1);
  std::uniform_int_distribution<int> x(0, 1279), y(0, 719);
  std::ostringstream script;
  std::int64_t pass = 1, resume = 0;  // resume: the pass of the resuming "space", 0 when none
  for (const std::string& key : kKeys) script << (pass += 20) << " key " << key << "\n";
  script << (pass += 20) << " key space\n";
  while ((pass += gap(random)) <= kFrames) {
    if (resume != 0 && resume <= pass) {
      script << resume << " key space\n";
      if (resume == pass) ++pass;  // one key a pass: the next would replace it in the key slot
      resume = 0;
    }
    const int k = pick(random);
    if (k < static_cast<int>(kKeys.size())) {
      script << pass << " key " << kKeys[k] << "\n";
      if (kKeys[k] == "space") resume = resume == 0 ? pass + gap(random) : 0;  // 0: it resumed
    } else {
      script << pass << (k == pick.max() ? " dclick " : " click ") << x(random) << " " << y(random)
             << "\n";
    }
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
