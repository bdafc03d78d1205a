// The facility's painters at full-screen size: plain memory copies and fills of the canvas as
// the yardstick, then Clear, Copy and Stretch through the facility as the presentation uses
// them on a 1920 x 1080 window with margins 1, 1, 2, 2, and pixman's box-filtered scale of the
// same rectangle as a peer of the full-screen Stretch. BM_StretchKernels/k is the full-screen
// Stretch's scale with at most kernel set k (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/canvas_ops.h"
#include "gfx/graphic_window.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::size_t kCanvasBytes = std::size_t{kWidth} * kHeight * 4;

// A 1920 x 1080 canvas with the presentation's margins and a 1919 x 1079 picture. The canvas is a
// memory bitmap, whose drawing the painters carry out at once: the window's drawing is recorded
// and carried out by the same painters when it is shown, so drawing on it would time the
// recording alone.
struct Screen {
  GraphicWindow gw;
  Handle canvas = 0, picture = 0;
  Screen() {
    canvas = gw.NewBitmap(kWidth, kHeight);
    picture = gw.NewBitmap(kWidth - 1, kHeight - 1);
    gw.Attach(picture, true);
    PixelBuffer p(kWidth - 1, kHeight - 1);
    std::uint32_t seed = 1;
    for (auto& w : p.Pixels()) w = (seed = seed * 1103515245u + 12345u) >> 8;
    gw.WritePixels(p);
    gw.Attach(canvas, true);
    gw.ClipMargins(1, 1, 2, 2);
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

// The canvas painter under BM_StretchFullScreen: the picture's corners (0, 0)-(1919, 1078) onto
// canvas corners (1, 1)-(1921, 1081), clipped to (1, 1)-(1918, 1078).
void BM_StretchKernels(benchmark::State& state) {
  const auto kernels = static_cast<StretchKernels>(state.range(0));
  if (kernels > WidestStretchKernels()) return state.SkipWithError("not on this processor");
  Canvas picture(kWidth - 1, kHeight - 1), canvas(kWidth, kHeight);
  std::uint32_t seed = 1;
  for (std::int32_t i = 0; i < picture.Width() * picture.Height(); ++i)
    picture.Data()[i] = (seed = seed * 1103515245u + 12345u) >> 8;
  const Rect clip{1, 1, kWidth - 2, kHeight - 2};
  for (auto _ : state)
    StretchRectUsing(kernels, canvas, clip, SpanFromCorners(1, kWidth + 1),
                     SpanFromCorners(1, kHeight + 1), picture, SpanFromCorners(0, kWidth - 1),
                     SpanFromCorners(0, kHeight - 2));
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

// pixman's separable convolution with box kernels at the scale of BM_StretchFullScreen: the
// 1919 x 1079 picture onto 1920 x 1081 pixels, of which the clip keeps (1, 1)-(1918, 1078).
struct PixmanImage {
  std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)> image;
  PixmanImage(std::int32_t w, std::int32_t h, std::uint32_t* words)
      : image(pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, words, w * 4), &pixman_image_unref) {}
};

void SetBoxFilter(pixman_image_t* image, double scale_x, double scale_y) {
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(scale_x), pixman_double_to_fixed(scale_y));
  pixman_image_set_transform(image, &t);
  int n = 0;
  const std::unique_ptr<pixman_fixed_t, decltype(&std::free)> params(
      pixman_filter_create_separable_convolution(
          &n, pixman_double_to_fixed(scale_x), pixman_double_to_fixed(scale_y), PIXMAN_KERNEL_BOX,
          PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4),
      &std::free);
  pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.get(), n);
}

void BM_PixmanFullScreen(benchmark::State& state) {
  std::vector<std::uint32_t> picture(std::size_t{kWidth - 1} * (kHeight - 1));
  std::vector<std::uint32_t> canvas(kCanvasBytes / 4);
  std::uint32_t seed = 1;
  for (auto& w : picture) w = (seed = seed * 1103515245u + 12345u) >> 8;
  PixmanImage src(kWidth - 1, kHeight - 1, picture.data()), dst(kWidth, kHeight, canvas.data());
  SetBoxFilter(src.image.get(), (kWidth - 1.0) / kWidth, (kHeight - 1.0) / (kHeight + 1));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src.image.get(), nullptr, dst.image.get(), 1, 1, 0, 0,
                             1, 1, kWidth - 3, kHeight - 3);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Memset);
BENCHMARK(BM_Clear);
BENCHMARK(BM_Copy);
BENCHMARK(BM_StretchFullScreen);
BENCHMARK(BM_PixmanFullScreen);
BENCHMARK(BM_StretchNearOneMirrored);
BENCHMARK(BM_StretchThinBand);
BENCHMARK(BM_StretchKernels)->DenseRange(0, 3);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
