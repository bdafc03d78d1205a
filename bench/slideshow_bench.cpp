// A slideshow at 1920 x 1080: the frames around each change of picture against the median frame.
//
// The presentation starts by the real start-up steps on the headless back-end with the built-in
// show (no music), and a Slideshow of four pictures (the shipped 1600 x 900 JPEG and a 2560 x 1440
// PNG made from it, by turns) changes them every 150 ms of real time without waiting, as in a
// window: each next picture is decoded and prepared on the slideshow's thread while the frames go
// on. The main thread's CPU time of each pass (the slideshow's turn and the FrameTick) is kept
// over 8 changes; a run is made once and read by the benchmarks, which report as manual time:
//
//   BM_SlideshowMedian/manual_time   the median pass of the run
//   BM_SlideshowLatest/manual_time   the longest of the passes that swap a picture in (and draw it
//                                    first) and the passes right after them
// and both give the counter over_median: the worst of those passes over the median of the 30
// passes before its change (the frames' times drift over a run with what the scrolling texts
// draw and with the machine).
//   BM_PrepareOnTheLoop              what one change would cost a pass if the loop prepared the
//                                    picture itself: FitPictureFile of the PNG and its tone
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/slideshow.h"
#include "app/start_up.h"
#include "codecs/image_decoder.h"
#include "codecs/png_file.h"
#include "effects/colour.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::int64_t kIntervalMs = 150;
constexpr int kChanges = 8;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The shipped picture scaled to 2560 x 1440, as a PNG in the temporary folder (removed at the
// end); an empty path on failure.
struct BigPicture {
  std::string path;
  BigPicture() {
    const auto image = LoadImageFile(VETRINA_SOURCE_DIR "/assets/1.jpg");
    if (!image) return;
    const Image big = Thumbnail(*image, 2560, 1440);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("vetrina-slideshow-bench-" + std::to_string(getpid()) + ".png"))
                                 .string();
    if (WritePng(file, big.Width(), big.Height(), big.Row(0))) path = file;
  }
  ~BigPicture() {
    if (!path.empty()) std::filesystem::remove(path);
  }
};

const std::string& BigPicturePath() {
  static const BigPicture picture;
  return picture.path;
}

struct Run {
  std::vector<double> passes;        // CPU seconds of each pass
  std::vector<std::size_t> changes;  // the passes at which a new picture was swapped in
};

Run SlideshowRun() {
  Run run;
  const std::string jpeg = VETRINA_SOURCE_DIR "/assets/1.jpg";
  if (BigPicturePath().empty()) return run;
  GraphicWindow window(std::make_unique<HeadlessBackend>(DesktopSize{kWidth, kHeight}));
  Scene scene(window);
  const StartUp how{.picture = jpeg, .music = false};
  RunPresentation(scene, how, {.passes = 1, .beforeTick = {}});
  if (scene.CurrentPixels.Width() != kWidth - 1) return run;
  Slideshow slideshow({.pictures = {jpeg, BigPicturePath(), jpeg, BigPicturePath()},
                       .intervalMs = kIntervalMs,
                       .clock = {},
                       .waitForPictures = false},
                      scene.DesktopWidth, true);
  while (run.changes.size() < kChanges || run.passes.size() < run.changes.back() + 2) {
    window.Sleep(10);
    const std::size_t shown = slideshow.Shown();
    const double start = ThreadSeconds();
    slideshow.BeforePass(scene);
    FrameTick(scene);
    run.passes.push_back(ThreadSeconds() - start);
    if (slideshow.Shown() != shown) run.changes.push_back(run.passes.size() - 1);
  }
  return run;
}

const Run& TheRun() {
  static const Run run = SlideshowRun();
  return run;
}

double Median(std::vector<double> v) {
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), middle, v.end());
  return *middle;
}

// The passes of a change: the one that swaps the picture in and draws it first, and the next.
double LatestAtChanges(const Run& run) {
  double latest = 0;
  for (const std::size_t change : run.changes)
    for (std::size_t p = change; p <= change + 1 && p < run.passes.size(); ++p)
      latest = std::max(latest, run.passes[p]);
  return latest;
}

// The worst of the changes' passes over the median of the kBefore passes before that change: the
// frames around it, on a machine whose speed drifts over a run.
constexpr std::size_t kBefore = 30;
double WorstOverMedianBefore(const Run& run) {
  double worst = 0;
  for (const std::size_t change : run.changes) {
    if (change < kBefore) continue;
    const std::vector<double> before(
        run.passes.begin() + static_cast<std::ptrdiff_t>(change - kBefore),
        run.passes.begin() + static_cast<std::ptrdiff_t>(change));
    const double median = Median(before);
    for (std::size_t p = change; p <= change + 1 && p < run.passes.size(); ++p)
      worst = std::max(worst, run.passes[p] / median);
  }
  return worst;
}

void Report(benchmark::State& state, double value) {
  const Run& run = TheRun();
  if (run.changes.empty()) {
    state.SkipWithError("no slideshow: assets/1.jpg missing, or no temporary folder?");
    return;
  }
  for (auto _ : state) state.SetIterationTime(value);
  state.counters["passes"] = static_cast<double>(run.passes.size());
  state.counters["changes"] = static_cast<double>(run.changes.size());
  state.counters["max_ms"] = *std::ranges::max_element(run.passes) * 1e3;
  state.counters["over_median"] = WorstOverMedianBefore(run);
}

void BM_SlideshowMedian(benchmark::State& state) { Report(state, Median(TheRun().passes)); }
void BM_SlideshowLatest(benchmark::State& state) { Report(state, LatestAtChanges(TheRun())); }

void BM_PrepareOnTheLoop(benchmark::State& state) {
  if (BigPicturePath().empty()) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) {
    PixelBuffer master = FitPictureFile(BigPicturePath(), kWidth);
    PixelBuffer current = master;
    ToneAdjustPixels(current, kPreparedTone);
    benchmark::DoNotOptimize(current.Words());
  }
}

BENCHMARK(BM_SlideshowMedian)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlideshowLatest)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareOnTheLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
