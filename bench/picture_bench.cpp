// The background picture at full-screen size: decoding and preparing the shipped 1600 x 900
// "1.jpg" for a 1920 x 1080 desktop as start-up does, and one DrawBackground of each ScrollType on
// a 1920 x 1080 window with margins 1, 1, 2, 2, beside a memcpy of the canvas as the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/image_decoder.h"
#include "picture/picture.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::size_t kCanvasBytes = std::size_t{kWidth} * kHeight * 4;
const std::string kPicture = VETRINA_SOURCE_DIR "/assets/1.jpg";

std::unique_ptr<GraphicWindow> Desktop() {
  auto gw = std::make_unique<GraphicWindow>(
      std::make_unique<HeadlessBackend>(DesktopSize{kWidth, kHeight}));
  return gw;
}

struct Presentation {
  std::unique_ptr<GraphicWindow> gw = Desktop();
  Scene scene{*gw};
  Presentation() {
    scene.DesktopWidth = kWidth, scene.DesktopHeight = kHeight;
    scene.MainWindow = gw->OpenWindow("", 0, 0, kWidth, kHeight);
    gw->ClipMargins(1, 1, 2, 2);
  }
};

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kCanvasBytes / 4, 1), b(kCanvasBytes / 4);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kCanvasBytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

// What start-up does with the picture (LoadAndPreparePicture: LoadPicture and PreparePicture
// without the copies they return).
void BM_LoadAndPrepare(benchmark::State& state) {
  Presentation p;
  for (auto _ : state) {
    LoadAndPreparePicture(p.scene, kPicture);
    if (p.scene.CurrentPixels.Width() != kWidth - 1) state.SkipWithError("no picture: 1.jpg?");
    state.PauseTiming();
    for (Handle& h : {std::ref(p.scene.SourceBitmap), std::ref(p.scene.PictureBitmap)}) {
      p.gw->Attach(h, true);
      p.gw->ReleaseBitmap();
      h = 0;
    }
    state.ResumeTiming();
  }
}

// The decoding alone, the first part of LoadPicture.
void BM_DecodeJpeg(benchmark::State& state) {
  for (auto _ : state) {
    auto image = LoadImageFile(kPicture);
    if (!image) state.SkipWithError("no picture: 1.jpg?");
    benchmark::DoNotOptimize(image);
  }
}

void BM_DrawBackground(benchmark::State& state) {
  Presentation p;
  LoadPicture(p.scene, kPicture);
  PreparePicture(p.scene);
  if (p.scene.CurrentPixels.Width() != kWidth - 1) state.SkipWithError("no picture: 1.jpg?");
  const auto type = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    p.scene.BackgroundOffsetY = 100;  // a band of 880 rows for the turn-overs
    DrawBackground(p.scene, p.scene.MainWindow, p.scene.CurrentPixels, type);
  }
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBackground)
    ->Arg(0)
    ->Arg(1)
    ->Arg(-1)
    ->Arg(-2)
    ->Arg(-3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
