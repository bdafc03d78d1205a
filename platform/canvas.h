// vetrina: the facility's drawing surfaces.
//
// A Canvas is a block of 32-bit pixel words laid out exactly like the words of a PixelBuffer
// (blue in bits 0-7, green 8-15, red 16-23, 0 in 24-31), rows top to bottom with no gap, so
// reading and writing pixels is a copy. A Rect is a half-open pixel rectangle
// [left, right) x [top, bottom); the painters in canvas_ops.h take one as their clip.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/page_allocator.h"

namespace vetrina {

struct Point {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Canvas {
 public:
  Canvas() = default;
  // width x height pixels of the given word; callers check the size first (see canvas_ops.h).
  Canvas(std::int32_t width, std::int32_t height, std::uint32_t fill = 0)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  std::uint32_t* Row(std::int32_t y) {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  const std::uint32_t* Row(std::int32_t y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::uint32_t& At(std::int32_t x, std::int32_t y) { return Row(y)[x]; }
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  std::uint32_t* Data() { return pixels_.data(); }
  const std::uint32_t* Data() const { return pixels_.data(); }

 private:
  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint32_t, PageAllocator<std::uint32_t>> pixels_;
};

}  // namespace vetrina
