// The background picture at full-screen size: decoding and preparing the shipped 1600 x 900
// "1.jpg" for a 1920 x 1080 desktop as start-up does, and one DrawBackground of each ScrollType on
// a 1920 x 1080 window with margins 1, 1, 2, 2, beside a memcpy of the canvas as the yardstick;
// and 1920 x 1080 BMPs decoded here beside SDL2_image's decoding of them.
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

// A bottom-up 1920 x 1080 BMP of `bits` a pixel (24, or 32 with bit fields of blue in the low
// byte), its pixels a pattern.
std::vector<std::uint8_t> Bmp(std::uint32_t bits) {
  const std::uint32_t offset = bits == 32 ? 66 : 54, stride = (kWidth * bits + 31) / 32 * 4;
  std::vector<std::uint8_t> b;
  const auto put = [&b](std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> 8 * k));
  };
  b = {'B', 'M'};
  put(offset + stride * kHeight, 4), put(0, 4), put(offset, 4);
  put(40, 4), put(kWidth, 4), put(kHeight, 4), put(1, 2), put(bits, 2), put(bits == 32 ? 3 : 0, 4);
  b.resize(54, 0);
  if (bits == 32) put(0x0000FF00, 4), put(0x00FF0000, 4), put(0xFF000000, 4);
  for (std::size_t i = 0; i < std::size_t{stride} * kHeight; ++i)
    b.push_back(static_cast<std::uint8_t>(i * 7 + i / stride));
  return b;
}

// A BMP decoded here and by SDL2_image (the peer), from memory.
void DecodeBmpWith(benchmark::State& state,
                   std::optional<Image> (*decode)(std::span<const std::uint8_t>, std::string*)) {
  const std::vector<std::uint8_t> bmp = Bmp(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    auto image = decode(bmp, nullptr);
    if (!image) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(image);
  }
}
void BM_DecodeBmp(benchmark::State& state) {
  DecodeBmpWith(state, [](std::span<const std::uint8_t> b, std::string* problem) {
    return DecodeBmp(b, true, problem);
  });
}
void BM_SdlBmp(benchmark::State& state) { DecodeBmpWith(state, DecodeWithSdlImage); }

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
BENCHMARK(BM_DecodeBmp)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlBmp)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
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
