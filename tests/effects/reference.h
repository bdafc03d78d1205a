// Straightforward versions of the picture effects, written as plain loops over P(x, y) with
// SplitColour, PackColour and RoundHalfEven, for the tests to hold the fast versions against.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

#include "gfx/pixel_buffer.h"

namespace vetrina::reference {

// Row y trades places with row h - 1 - y, and the loop stops at half height because going further
// would swap the rows back. For h = 5 it runs y = 0 and 1, and row 2 stays.
inline void FlipVertical(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height();
  for (int y = 0; y <= h / 2 - 1; ++y)
    for (int x = 0; x < w; ++x) std::swap(b.At(x, y), b.At(x, h - 1 - y));
}

inline void FlipHorizontal(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x <= w / 2 - 1; ++x) std::swap(b.At(x, y), b.At(w - 1 - x, y));
}

inline void HalfTurn(PixelBuffer& b) {
  // The qualified names keep argument-dependent lookup from considering functions of the same name
  // in the namespace of PixelBuffer.
  reference::FlipVertical(b);
  reference::FlipHorizontal(b);
}

// Column x goes to w - x, not w - 1 - x, so column 0 has no partner and x starts at 1. For w = 6,
// columns 5 and 4 take 1 and 2, and column 3 takes itself.
inline void MirrorColumns(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height(), m = RoundHalfEven(w / 2.0);
  for (int y = 0; y < h; ++y)
    for (int x = 1; x <= m; ++x) b.At(w - x, y) = b.At(x, y);
}

inline void MirrorRows(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height(), m = RoundHalfEven(h / 2.0);
  for (int x = 0; x < w; ++x)
    for (int y = 1; y <= m; ++y) b.At(x, h - y) = b.At(x, y);
}

inline void LatticeBlur(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height();
  // Sources lie ahead of the scan, so a pass reads pixels it has not yet written. Each pass
  // carries even-numbered pixels two steps up and left: after four, (0, 0) holds the original (8,
  // 8) if the picture reaches that far.
  for (int pass = 0; pass < 4; ++pass)
    for (int y = 0; y <= h - 3; y += 2)
      for (int x = 0; x <= w - 3; x += 2) b.At(x, y) = b.At(x + 2, y + 2);
}

inline void RowBlur(PixelBuffer& b) {
  const int w = b.Width(), h = b.Height();
  for (int y = 0; y <= h - 3; y += 2)
    for (int x = 0; x <= w - 3; ++x) b.At(x, y) = b.At(x + 2, y + 2);
  // This pass reads what the first one left, so the order matters: in a large picture (0, 0) ends
  // with the original (12, 12).
  for (int y = 0; y <= h - 11; y += 2)
    for (int x = 0; x <= w - 11; ++x) b.At(x, y) = b.At(x + 10, y + 10);
}

// Calls f(x, y, red, green, blue) and stores the word it returns.
template <typename F>
void MapColours(PixelBuffer& b, F f) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const ColourBytes c = SplitColour(b.At(x, y));
      b.At(x, y) = f(x, y, c.byte2, c.byte1, c.byte0);
    }
}

inline void Negative(PixelBuffer& b) {
  MapColours(b,
             [](int, int, int r, int g, int bl) { return PackColour(255 - r, 255 - g, 255 - bl); });
}

inline PixelBuffer GreyCopy(const PixelBuffer& in) {
  PixelBuffer b = in;
  MapColours(b, [](int, int, int r, int g, int bl) {
    // The weights are floats widened to double, which differ slightly from the double literals,
    // and the brackets fix the order of addition. Red 100, green 50, blue 200 sum to about 82.05.
    const int v =
        RoundHalfEven((r * static_cast<double>(0.299f) + g * static_cast<double>(0.587f)) +
                      bl * static_cast<double>(0.114f));
    return PackColour(v, v, v);
  });
  return b;
}

// A ratio that is NaN or infinite gives 0 and drops the offset too; 0.5 with offset 40 gives 90.
inline int Level(float ratio, double offset) {
  return std::isfinite(ratio) ? RoundHalfEven(ratio * 100.0 + offset) : 0;
}

inline void BlackAndWhite(PixelBuffer& b, float ratio) {
  const int v = Level(ratio, 0);
  // Whole words are compared as signed numbers, so the highest byte decides first and words with
  // the top bit set count as negative.
  const auto t = static_cast<std::int32_t>(PackColour(v, v, v));
  for (std::uint32_t& p : b.Pixels()) p = t < static_cast<std::int32_t>(p) ? 0xFFFFFF : 0;
}

inline void BlackOnWater(PixelBuffer& b, float ratio) {
  const int low = Level(ratio, 0), high = Level(ratio, 40);
  const auto l = static_cast<std::int32_t>(PackColour(low, low, low));
  const auto u = static_cast<std::int32_t>(PackColour(high, high, high));
  for (std::uint32_t& p : b.Pixels())
    if (l < static_cast<std::int32_t>(p) && static_cast<std::int32_t>(p) < u) p = 0;
}

inline void ColourFade(PixelBuffer& b) {
  const int h = b.Height();
  // Red and blue weaken downwards while green grows: for h = 4, row 1 has a = 0.75 and c = 0.25.
  // Narrowing to float before widening again is part of the result.
  MapColours(b, [h](int, int y, int r, int g, int bl) {
    const float a = static_cast<float>(static_cast<double>(h - y) / h);
    const float c = static_cast<float>(static_cast<double>(y) / h);
    return PackColour(RoundHalfEven(static_cast<double>(a) * r),
                      RoundHalfEven(static_cast<double>(c) * g),
                      RoundHalfEven(static_cast<double>(a) * bl));
  });
}

inline void FadeToBlack(PixelBuffer& b) {
  const int w = b.Width();
  MapColours(b, [w](int x, int, int r, int g, int bl) {
    const double c = static_cast<float>(static_cast<double>(w - x) / w);
    return PackColour(RoundHalfEven(c * r), RoundHalfEven(c * g), RoundHalfEven(c * bl));
  });
}

inline void ToneAdjustPixels(PixelBuffer& b, float factor) {
  MapColours(b, [factor](int, int, int r, int g, int bl) {
    return PackColour(RoundHalfEven(static_cast<double>(factor) * r), g,
                      RoundHalfEven(static_cast<double>(factor) * bl));
  });
}

// A w x h picture of random words. With `colour` set, byte 3 is 0 and a third of the words are
// grey levels or their neighbours, where the threshold effects decide; otherwise any 32 bits.
inline PixelBuffer RandomPicture(int w, int h, bool colour, unsigned seed) {
  PixelBuffer b(w, h);
  std::mt19937 rng(seed);
  for (std::uint32_t& p : b.Pixels()) {
    p = static_cast<std::uint32_t>(rng());
    if (!colour) continue;
    if (p % 3 == 0) p = (p >> 8) % 256 * 0x010101u + (p & 3) - 1;  // a grey level, -1..+2
    // A grey level of 0 minus 1 wraps to 0xFFFFFFFF; the mask turns it into 0xFFFFFF.
    p &= 0xFFFFFF;
  }
  return b;
}

}  // namespace vetrina::reference
