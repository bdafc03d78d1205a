// Whole headless runs of the presentation, passes 1 to 6000, at 1920 x 1080 and 3840 x 2160,
// beside a memcpy of the canvas of the same size measured in the same program.
//
// The presentation is set up by the real start-up steps with the shipped assets/1.jpg and the
// configured items (no music) on the headless back-end, where sleeps cost no time, and its frame
// loop runs pass by pass: the help column, the prose, the poem and the credits go by and every
// item turns through its cycle, so glyphs are rendered, cached and evicted as in a real run. The
// thread's CPU time of each FrameTick is kept; a run is made once per size and read by both of
// its benchmarks, which report it as their manual time:
//
//   BM_RunAverage/W/H/manual_time   the mean CPU time of a frame over the 6000 passes
//   BM_RunP99/W/H/manual_time       the 99th percentile of the frames' CPU times
//   BM_Memcpy/W/H                   a memcpy of a W x H canvas
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int64_t kPasses = 6000;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The CPU seconds of each FrameTick of a run at width x height; empty when the presentation
// could not start (assets/1.jpg missing).
std::vector<double> RunFrames(std::int32_t width, std::int32_t height) {
  GraphicWindow window(std::make_unique<HeadlessBackend>(DesktopSize{width, height}));
  Scene scene(window);
  const StartUp how{.picture = VETRINA_SOURCE_DIR "/assets/1.jpg", .music = false};
  RunPresentation(scene, how, {.passes = 1, .beforeTick = {}});
  if (scene.CurrentPixels.Width() != width - 1 || scene.QuitRequest != 0) return {};
  std::vector<double> frames;
  frames.reserve(kPasses);
  for (std::int64_t pass = 2; pass <= kPasses; ++pass) {
    window.Sleep(10);
    const double start = ThreadSeconds();
    FrameTick(scene);
    frames.push_back(ThreadSeconds() - start);
  }
  return frames;
}

// One run per size, made by whichever benchmark asks first.
const std::vector<double>& Frames(std::int32_t width, std::int32_t height) {
  static std::map<std::pair<std::int32_t, std::int32_t>, std::vector<double>> runs;
  auto [it, fresh] = runs.try_emplace({width, height});
  if (fresh) it->second = RunFrames(width, height);
  return it->second;
}

double Mean(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

double Percentile99(std::vector<double> v) {
  const auto at = static_cast<std::ptrdiff_t>((v.size() - 1) * 99 / 100);
  std::nth_element(v.begin(), v.begin() + at, v.end());
  return v[static_cast<std::size_t>(at)];
}

template <double (*kStatistic)(std::vector<double>)>
void RunStatistic(benchmark::State& state) {
  const auto& frames =
      Frames(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
  if (frames.empty()) {
    state.SkipWithError("no presentation: assets/1.jpg missing?");
    return;
  }
  const double value = kStatistic(frames);
  for (auto _ : state) state.SetIterationTime(value);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["max_ms"] = *std::max_element(frames.begin(), frames.end()) * 1e3;
}

double MeanOf(std::vector<double> v) { return Mean(v); }

void BM_RunAverage(benchmark::State& state) { RunStatistic<MeanOf>(state); }
void BM_RunP99(benchmark::State& state) { RunStatistic<Percentile99>(state); }

void BM_Memcpy(benchmark::State& state) {
  const auto words = static_cast<std::size_t>(state.range(0) * state.range(1));
  std::vector<std::uint32_t> a(words, 1), b(words);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), words * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({1920, 1080})->Args({3840, 2160}); }

BENCHMARK(BM_Memcpy)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAverage)
    ->Apply(Sizes)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunP99)->Apply(Sizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
