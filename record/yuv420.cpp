#include "record/yuv420.h"

namespace vetrina {

namespace {

// BT.709's weights (Kr 0.2126, Kb 0.0722) scaled to limited range, times 2^16 for luma; times
// 2^14 for chroma, which is computed from the sum of four pixels. Each chroma row sums to 0, so
// grey gives 128 exactly.
constexpr std::int32_t kYR = 11966, kYG = 40254, kYB = 4064;  // 0.182586, 0.614231, 0.062007
constexpr std::int32_t kUR = -1649, kUG = -5547, kUB = 7196;  // -0.100644, -0.338572, 0.439216
constexpr std::int32_t kVR = 7196, kVG = -6536, kVB = -660;   // 0.439216, -0.398942, -0.040274
constexpr std::int32_t kLumaBias = (16 << 16) + (1 << 15);
constexpr std::int32_t kChromaBias = (128 << 16) + (1 << 15);

constexpr std::int32_t Red(std::uint32_t p) { return static_cast<std::int32_t>(p >> 16 & 255); }
constexpr std::int32_t Green(std::uint32_t p) { return static_cast<std::int32_t>(p >> 8 & 255); }
constexpr std::int32_t Blue(std::uint32_t p) { return static_cast<std::int32_t>(p & 255); }

constexpr std::uint8_t Luma(std::uint32_t p) {
  return static_cast<std::uint8_t>((kYR * Red(p) + kYG * Green(p) + kYB * Blue(p) + kLumaBias) >>
                                   16);
}

// Two rows of pixels into two rows of luma and one of each chroma. Plain loops over words, which
// the compiler vectorises; the clones for AVX-512 and AVX2 are picked when the module loads.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void ConvertRowPair(
    const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom, std::int32_t width,
    std::uint8_t* __restrict yTop, std::uint8_t* __restrict yBottom, std::uint8_t* __restrict u,
    std::uint8_t* __restrict v) {
  for (std::int32_t x = 0; x < width; ++x) yTop[x] = Luma(top[x]);
  for (std::int32_t x = 0; x < width; ++x) yBottom[x] = Luma(bottom[x]);
  for (std::int32_t x = 0; x < width / 2; ++x) {
    const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x],
                        d = bottom[2 * x + 1];
    const std::int32_t r = Red(a) + Red(b) + Red(c) + Red(d);
    const std::int32_t g = Green(a) + Green(b) + Green(c) + Green(d);
    const std::int32_t bl = Blue(a) + Blue(b) + Blue(c) + Blue(d);
    u[x] = static_cast<std::uint8_t>((kUR * r + kUG * g + kUB * bl + kChromaBias) >> 16);
    v[x] = static_cast<std::uint8_t>((kVR * r + kVG * g + kVB * bl + kChromaBias) >> 16);
  }
}

}  // namespace

void ConvertToYuv420(const std::uint32_t* pixels, std::ptrdiff_t stride, std::int32_t width,
                     std::int32_t height, const Yuv420& planes) {
  for (std::int32_t row = 0; row + 1 < height; row += 2) {
    const std::uint32_t* top = pixels + row * stride;
    ConvertRowPair(top, top + stride, width, planes.y + row * planes.yStride,
                   planes.y + (row + 1) * planes.yStride, planes.u + row / 2 * planes.uStride,
                   planes.v + row / 2 * planes.vStride);
  }
}

}  // namespace vetrina
