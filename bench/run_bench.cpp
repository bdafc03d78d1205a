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
//   BM_Show30Average/W/H/manual_time  the same mean for a show of 30 items (ThirtyItems)
//   BM_Memcpy/W/H                   a memcpy of a W x H canvas
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/frame_loop.h"
#include "app/show.h"
#include "app/start_up.h"
#include "scroll/scroll.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int64_t kPasses = 6000;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A show of 30 items: the built-in eight, then 22 more of the same kinds, fonts and speeds in
// turn, each band a line in Greek, Cyrillic, Chinese or Italian in turn and each column the four
// lines, so that many characters come from fallback faces (the built-in faces have no CJK).
Show ThirtyItems() {
  constexpr std::string_view kLines[] = {
      "Καλησπέρα από τη βιτρίνα μας, ελάτε μέσα",
      "Добрый вечер из нашей витрины, заходите",
      "晚上好，欢迎光临我们的橱窗，请进来看看",
      "Buona sera dalla nostra vetrina, entrate pure",
  };
  Show show = BuiltInShow();
  const std::vector<ShowItem> eight = show.items;
  for (std::size_t i = 0; show.items.size() < 30; ++i) {
    ShowItem item = eight[i % eight.size()];
    item.item.id = "item" + std::to_string(i);
    item.help = false;
    item.text = kLines[i % 4];
    for (std::size_t line = 1; line < 4 && VerticalItem(item.item); ++line)
      (item.text += "\r\n") += kLines[(i + line) % 4];
    show.items.push_back(std::move(item));
  }
  return show;
}

// The CPU seconds of each FrameTick of a run at width x height of show (none: the built-in
// show); empty when the presentation could not start (assets/1.jpg missing).
std::vector<double> RunFrames(std::int32_t width, std::int32_t height, const Show* show) {
  GraphicWindow window(std::make_unique<HeadlessBackend>(DesktopSize{width, height}));
  Scene scene(window);
  const StartUp how{.picture = VETRINA_SOURCE_DIR "/assets/1.jpg", .show = show, .music = false};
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

// One run per size and show, made by whichever benchmark asks first.
const std::vector<double>& Frames(std::int32_t width, std::int32_t height, bool thirty) {
  static std::map<std::tuple<std::int32_t, std::int32_t, bool>, std::vector<double>> runs;
  auto [it, fresh] = runs.try_emplace({width, height, thirty});
  if (fresh) {
    const Show show = ThirtyItems();
    it->second = RunFrames(width, height, thirty ? &show : nullptr);
  }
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

template <double (*kStatistic)(std::vector<double>), bool kThirty = false>
void RunStatistic(benchmark::State& state) {
  const auto& frames = Frames(static_cast<std::int32_t>(state.range(0)),
                              static_cast<std::int32_t>(state.range(1)), kThirty);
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
void BM_Show30Average(benchmark::State& state) { RunStatistic<MeanOf, true>(state); }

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
BENCHMARK(BM_Show30Average)
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
