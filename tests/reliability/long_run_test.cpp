// The long run: 100 000 headless frames at 1280 x 720 under seeded random keys and clicks, every
// command key among them. It must end cleanly, and its resident memory must not grow once the
// program has settled: by frame 1000 every key has been pressed and the texts have scrolled for
// most of them. A leak, or a heap that grows a little with every font made and forgotten, would
// show over the 99 000 frames after.
//
// Between two readings the resident size moves by several hundred KiB either way (the heap's
// free pages given back or not, depending on what the last frames allocated), so one reading
// against another says little. What is compared is the median of the readings of the first
// stretch after the settled point against that of the last stretch: a leak of a dozen bytes a
// frame moves that by a MiB, while the readings' scatter does not move it.
//
// The presentation runs in this process, so its resident memory is read between two frames, at
// the same point of every 500th pass (just after the frame loop gives the heap's free pages back):
// what comes and goes within a tick (a grey copy of the picture, the stretch's tables, a glyph
// being rendered) is gone there, so what is read is what the program keeps, and a transient can
// neither pass for growth nor hide it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "app/script.h"
#include "app/start_up.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int64_t kFrames = 100000, kSettled = 1000, kEvery = 500, kStretch = 20000;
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

// The median of the readings taken at passes within [from, to].
long MedianKiB(const std::vector<std::pair<std::int64_t, long>>& readings, std::int64_t from,
               std::int64_t to) {
  std::vector<long> within;
  for (const auto& [pass, kib] : readings)
    if (pass >= from && pass <= to) within.push_back(kib);
  if (within.empty()) return 0;
  std::nth_element(within.begin(), within.begin() + within.size() / 2, within.end());
  return within[within.size() / 2];
}

// Resident memory of this process.
long ResidentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(LongRun, EndsCleanlyWithoutGrowing) {
  const Script script = std::get<Script>(ParseScript(RandomScript()));
  GraphicWindow facility{std::make_unique<HeadlessBackend>(DesktopSize{1280, 720})};
  Scene scene{facility};
  std::int64_t lastPass = 0;
  std::vector<std::pair<std::int64_t, long>> readings;  // (pass, resident KiB)
  LoopHooks hooks{.passes = kFrames, .beforeTick = [&](std::int64_t pass) {
                    lastPass = pass;
                    PostScriptEvents(facility.Input(), script, pass);
                    if (pass % kEvery == 0 && pass >= kSettled)
                      readings.emplace_back(pass, ResidentKiB());
                  }};
  ASSERT_TRUE(RunPresentation(
      scene, {.picture = VETRINA_SOURCE_DIR "/assets/1.jpg", .music = false}, hooks));
  EXPECT_EQ(lastPass, kFrames);
  EXPECT_EQ(scene.QuitRequest, 0);
  EXPECT_EQ(scene.CurrentPixels.Width(), 1279);
  EXPECT_EQ(scene.CurrentPixels.Height(), 719);
  const long first = MedianKiB(readings, kSettled, kSettled + kStretch);
  const long last = MedianKiB(readings, kFrames - kStretch, kFrames);
  RecordProperty("resident_kib_first_stretch", std::to_string(first));
  RecordProperty("resident_kib_last_stretch", std::to_string(last));
  EXPECT_LE(last - first, kGrowthLimitKiB)
      << "median resident " << first << " KiB over passes " << kSettled << " to "
      << kSettled + kStretch << ", " << last << " KiB over passes " << kFrames - kStretch << " to "
      << kFrames;
}

}  // namespace
}  // namespace vetrina
