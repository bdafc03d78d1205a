// The facility's painters at full-screen size: plain memory copies and fills of the canvas as
// the yardstick, then Clear, Copy and Stretch through the facility as the presentation uses
// them on a 1920 x 1080 window with margins 1, 1, 2, 2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/graphic_window.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::size_t kCanvasBytes = std::size_t{kWidth} * kHeight * 4;

// A 1920 x 1080 window with the presentation's margins, deferred, and a 1919 x 1079 picture.
struct Screen {
  GraphicWindow gw;
  Handle window = 0, picture = 0;
  Screen() {
    window = gw.OpenWindow("", 0, 0, kWidth, kHeight);
    gw.ClipMargins(1, 1, 2, 2);
    picture = gw.NewBitmap(kWidth - 1, kHeight - 1);
    gw.Attach(picture, true);
    PixelBuffer p(kWidth - 1, kHeight - 1);
    std::uint32_t seed = 1;
    for (auto& w : p.Pixels()) w = (seed = seed * 1103515245u + 12345u) >> 8;
    gw.WritePixels(p);
    gw.Attach(window, true);
  }
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kCanvasBytes));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kCanvasBytes / 4, 1), b(kCanvasBytes / 4);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kCanvasBytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Memset(benchmark::State& state) {
  std::vector<std::uint32_t> b(kCanvasBytes / 4);
  for (auto _ : state) {
    std::memset(b.data(), 0, kCanvasBytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Clear(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.gw.Clear(0);
  SetBytes(state);
}

void BM_Copy(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.gw.Copy(s.picture, 0, 0, kWidth - 1, kHeight, 0, 0);
  SetBytes(state);
}

// The turn-over background: the whole picture onto corners (0, 0)-(1920, 1080).
void BM_StretchFullScreen(benchmark::State& state) {
  Screen s;
  for (auto _ : state)
    s.gw.Stretch(s.picture, 0, 0, kWidth - 1, kHeight - 2, 0, 0, kWidth, kHeight);
  SetBytes(state);
}

// Nearly one to one, mirrored: a band of 1075 rows given bottom first.
void BM_StretchNearOneMirrored(benchmark::State& state) {
  Screen s;
  for (auto _ : state)
    s.gw.Stretch(s.picture, 0, kHeight - 4, kWidth - 1, 2, 0, 0, kWidth, kHeight);
  SetBytes(state);
}

// A band of 8 rows magnified over the whole screen (late in the turn-over).
void BM_StretchThinBand(benchmark::State& state) {
  Screen s;
  const std::int32_t mid = (kHeight - 1) / 2;
  for (auto _ : state)
    s.gw.Stretch(s.picture, 0, mid - 4, kWidth - 1, mid + 3, 0, 0, kWidth, kHeight);
  SetBytes(state);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Memset);
BENCHMARK(BM_Clear);
BENCHMARK(BM_Copy);
BENCHMARK(BM_StretchFullScreen);
BENCHMARK(BM_StretchNearOneMirrored);
BENCHMARK(BM_StretchThinBand);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
