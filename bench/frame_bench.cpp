// The whole frame at 1920 x 1080 on a headless facility (sleeps cost no time), beside a memcpy of
// the canvas measured in the same run.
//
// The presentation is set up by the real start-up steps with the shipped assets/1.jpg and the
// configured items, and advanced by running its frame loop up to the pass just before the one
// measured: pass 1000, where the prose column fills the screen, and pass 3000, where the prose
// has gone. Advancing costs thousands of frames, so one presentation is shared by all benchmarks
// and only ever moves forward. Every iteration then measures the same tick: the scroll items and
// the background position are put back to their values before that pass (a copy of eight small
// records and a float, inside the timing, negligible beside a frame) and one FrameTick runs.
//
//   BM_FrameTick/PASS/TYPE   one FrameTick of ScrollType TYPE at pass PASS
//   BM_Item/PASS/I           item I alone (0..4: "do1".."do5", 5..7: "dv1".."dv3") at that pass
//   BM_DrawItemText          the prose band of "do3" drawn once in its font and colour ramp, at
//                            the x it has at pass 1000
// The window records its drawing until its pixels are next used; BM_Item and BM_DrawItemText
// carry the recording out between iterations, outside the timing, so that they measure the
// laying out and recording of one pass and not a list that grows without end.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "scroll/item_frame.h"
#include "scroll/scroll.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::size_t kCanvasWords = std::size_t{kWidth} * kHeight;

// The presentation as start-up leaves it, moved on pass by pass.
class Presentation {
 public:
  Presentation()
      : window_(std::make_unique<HeadlessBackend>(DesktopSize{kWidth, kHeight})), scene_(window_) {
    const StartUp how{.picture = VETRINA_SOURCE_DIR "/assets/1.jpg", .music = false};
    RunPresentation(scene_, how, {.passes = 1, .beforeTick = {}});
    pass_ = 1;
  }

  // Runs the frame loop's passes up to and including `pass`; false when already past it.
  bool AdvanceTo(std::int64_t pass) {
    for (; pass_ < pass; ++pass_) {
      window_.Sleep(10);
      FrameTick(scene_);
    }
    return pass_ == pass;
  }
  bool Ready() const {
    return scene_.CurrentPixels.Width() == kWidth - 1 && scene_.QuitRequest == 0;
  }
  Scene& scene() { return scene_; }

 private:
  GraphicWindow window_;
  Scene scene_;
  std::int64_t pass_ = 0;
};

Presentation& Shared() {
  static Presentation presentation;
  return presentation;
}

// What moves from one pass to the next, kept to run the same pass again and again.
struct Moment {
  std::vector<ScrollItem> items;
  float backgroundOffsetY = 0;
  std::int32_t scrollType = 0;

  explicit Moment(const Scene& s)
      : items(s.ScrollItems), backgroundOffsetY(s.BackgroundOffsetY), scrollType(s.ScrollType) {}
  void Restore(Scene& s) const {
    s.ScrollItems = items;
    s.BackgroundOffsetY = backgroundOffsetY;
    s.ScrollType = scrollType;
  }
};

// The shared scene just before `pass`, or nothing (the benchmark skipped) without the picture.
Scene* SceneBefore(benchmark::State& state, std::int64_t pass) {
  Presentation& p = Shared();
  if (!p.AdvanceTo(pass - 1)) {
    state.SkipWithError("the shared presentation is past this pass");
    return nullptr;
  }
  if (p.Ready()) return &p.scene();
  state.SkipWithError("no presentation: assets/1.jpg missing?");
  return nullptr;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kCanvasWords, 1), b(kCanvasWords);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kCanvasWords * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_FrameTick(benchmark::State& state) {
  Scene* scene = SceneBefore(state, state.range(0));
  if (!scene) return;
  const Moment before(*scene);
  Moment at = before;
  at.scrollType = static_cast<std::int32_t>(state.range(1));
  for (auto _ : state) {
    at.Restore(*scene);
    FrameTick(*scene);
  }
  before.Restore(*scene);
}
BENCHMARK(BM_FrameTick)->ArgsProduct({{1000}, {1, 0, -1, -2, -3}})->Unit(benchmark::kMicrosecond);

// What the window has recorded, carried out into its canvas outside the timing.
void CarryOut(benchmark::State& state, GraphicWindow& window) {
  state.PauseTiming();
  benchmark::DoNotOptimize(window.DrawingSurface());
  state.ResumeTiming();
}

void BM_Item(benchmark::State& state) {
  Scene* scene = SceneBefore(state, state.range(0));
  if (!scene) return;
  const Moment before(*scene);
  const auto i = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    scene->ScrollItems[i] = before.items[i];
    if (i < scene->ScrollTexts.size()) {
      ScrollHorizontal(*scene, scene->ScrollTexts[i], scene->ScrollItems[i]);
    } else {
      const std::size_t line = i - scene->ScrollTexts.size();
      ScrollVertical(*scene, scene->ScrollLines[line], scene->ScrollItems[i]);
    }
    CarryOut(state, scene->window);
  }
  before.Restore(*scene);
}
BENCHMARK(BM_Item)->ArgsProduct({{1000}, {0, 1, 2, 3, 4, 5, 6, 7}})->Unit(benchmark::kMicrosecond);

void BM_DrawItemText(benchmark::State& state) {
  Scene* scene = SceneBefore(state, 1000);
  if (!scene) return;
  const ScrollItem& item = scene->ScrollItems[2];
  GraphicWindow& window = scene->window;
  window.Attach(scene->MainWindow, true);
  const Handle font = SelectItemFont(window, item);
  const auto x = static_cast<std::int32_t>(item.offset);
  for (auto _ : state) {
    DrawItemText(window, item.colour, x, kHeight / 2, scene->ScrollTexts[2]);
    CarryOut(state, window);
  }
  DropItemFont(window, font);
}
BENCHMARK(BM_DrawItemText)->Unit(benchmark::kMicrosecond);

// Registered last: the shared presentation never goes back to an earlier pass.
BENCHMARK(BM_FrameTick)->ArgsProduct({{3000}, {1, 0, -1, -2, -3}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
