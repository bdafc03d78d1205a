// The picture effects on a 1919 x 1079 picture of random colours, each beside BM_Memcpy, a copy
// of the same pixel block, measured in the same run. The effects work in place and are applied
// to the same buffer again and again; their cost does not depend on the colours. BM_EffectKey
// is the whole path of one key on a headless facility: the private copy, the effect, the write
// into the picture bitmap and the read back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "effects/blurs.h"
#include "effects/colour.h"
#include "effects/effects.h"
#include "effects/geometric.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1919, kHeight = 1079;

PixelBuffer RandomPicture(std::int32_t w = kWidth, std::int32_t h = kHeight) {
  PixelBuffer b(w, h);
  std::mt19937 rng(1);
  for (std::uint32_t& p : b.Pixels()) p = static_cast<std::uint32_t>(rng()) & 0xFFFFFFu;
  return b;
}

void BM_Memcpy(benchmark::State& state) {
  const PixelBuffer from = RandomPicture();
  PixelBuffer to(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(to.Words(), from.Words(), from.PixelCount() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

template <void (*Effect)(PixelBuffer&)>
void BM_InPlace(benchmark::State& state) {
  PixelBuffer b = RandomPicture();
  for (auto _ : state) {
    Effect(b);
    benchmark::ClobberMemory();
  }
}

void BlackAndWhiteHalf(PixelBuffer& b) { BlackAndWhite(b, 2.0f); }
void BlackOnWaterHalf(PixelBuffer& b) { BlackOnWater(b, 2.0f); }
void ToneStep(PixelBuffer& b) { ToneAdjustPixels(b, 1.2f); }

BENCHMARK(BM_InPlace<FlipVertical>)->Name("verticale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<FlipHorizontal>)->Name("orizzontale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<HalfTurn>)->Name("180")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<MirrorColumns>)->Name("specchio_o")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<MirrorRows>)->Name("specchio_v")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<LatticeBlur>)->Name("sfuoca1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<RowBlur>)->Name("sfuoca2")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<Negative>)->Name("negativo")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<BlackAndWhiteHalf>)->Name("biancoenero")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<BlackOnWaterHalf>)->Name("nerosuacqua")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<ColourFade>)->Name("colorgrigio")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<FadeToBlack>)->Name("colorstop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlace<ToneStep>)->Name("ToneAdjust")->Unit(benchmark::kMicrosecond);

// "colorstop" on a picture 1920 wide, where every 15th column's factor gives exact halves and
// the whole row takes the rounding that tells them apart.
void BM_FadeToBlackHalves(benchmark::State& state) {
  PixelBuffer b = RandomPicture(1920, 1080);
  for (auto _ : state) {
    FadeToBlack(b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FadeToBlackHalves)->Name("colorstop_1920")->Unit(benchmark::kMicrosecond);

void BM_GreyCopy(benchmark::State& state) {
  const PixelBuffer b = RandomPicture();
  for (auto _ : state) benchmark::DoNotOptimize(GreyCopy(b));
}
BENCHMARK(BM_GreyCopy)->Name("grigio")->Unit(benchmark::kMicrosecond);

void BM_EffectKey(benchmark::State& state, const char* key) {
  GraphicWindow gw;
  Scene scene(gw);
  scene.MainWindow = gw.OpenWindow("", 0, 0, 800, 600);
  scene.PictureBitmap = gw.NewBitmap(kWidth, kHeight);
  scene.CurrentPixels = RandomPicture();
  for (auto _ : state) EffectCommand(scene, scene.MainWindow, scene.CurrentPixels, key);
}
BENCHMARK_CAPTURE(BM_EffectKey, w, "w")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectKey, u, "u")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectKey, d, "d")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina
BENCHMARK_MAIN();
