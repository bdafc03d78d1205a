// vetrina: the presentation's pixels as the video's pictures, 8-bit Y'CbCr 4:2:0 of BT.709 in
// limited range (luma 16..235, chroma 16..240), the form H.264 and VP9 players expect of HD video.
//
//   Yuv420 planes{y, yStride, u, uStride, v, vStride};
//   ConvertToYuv420(pixels, stride, width, height, planes);
//
// Pixels are 32-bit words (blue in bits 0-7, green 8-15, red 16-23; the top byte is ignored), rows
// `stride` words apart. Width and height are even. Luma is taken at every pixel; each chroma
// sample is that of the mean colour of its 2 x 2 pixels. Every value is the exact one rounded to
// the nearest, within one step of the 16-bit fixed point the conversion computes in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vetrina {

struct Yuv420 {
  std::uint8_t* y;
  std::ptrdiff_t yStride;
  std::uint8_t* u;
  std::ptrdiff_t uStride;
  std::uint8_t* v;
  std::ptrdiff_t vStride;
};

void ConvertToYuv420(const std::uint32_t* pixels, std::ptrdiff_t stride, std::int32_t width,
                     std::int32_t height, const Yuv420& planes);

}  // namespace vetrina
