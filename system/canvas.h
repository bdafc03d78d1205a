// vetrina: the facility's drawing surfaces.
//
// A Canvas is a block of 32-bit pixel words laid out exactly like the words of a PixelBuffer
// (blue in bits 0-7, green 8-15, red 16-23, 0 in 24-31), rows top to bottom with no gap, so
// reading and writing pixels is a copy. A Rect is a half-open pixel rectangle
// [left, right) x [top, bottom); the painters in canvas_ops.h take one as their clip.
//
// A canvas keeps its words in big blocks of PageAllocator, or in a PixelMemory lent to it: the
// window's canvas lives in memory that the display reads in place where a back-end can offer it
// (see DisplayBackend::WindowMemory). A copy of a canvas always lives in ordinary memory.
//
// A canvas may also read its words in place from a PixelBytes block (a PixelBuffer's: an 8-byte
// header, then the words) that others share: a bitmap written whole from a picture's pixels holds
// no second copy of them. Whoever writes a shared block first makes a copy of its own (copy on
// write): the canvas when its words are asked for other than const, the buffer likewise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "system/page_allocator.h"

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
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect Union(const Rect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The bytes of a PixelBuffer: width and height (int32 each), then the pixel words.
using PixelBytes = std::vector<std::uint8_t, PageAllocator<std::uint8_t>>;
inline constexpr std::size_t kPixelBytesHeader = 8;

// A fresh copy of block, in one memcpy.
inline std::shared_ptr<PixelBytes> CopyOf(const PixelBytes& block) {
  auto copy = std::make_shared<PixelBytes>(block.size());  // left unset by PageAllocator
  std::memcpy(copy->data(), block.data(), block.size());
  return copy;
}

// The block to write to: copied first when anyone else holds it too (copy on write).
inline PixelBytes& OwnBlock(std::shared_ptr<PixelBytes>& block) {
  if (block.use_count() > 1) block = CopyOf(*block);
  return *block;
}

// The pixel words of a block, after its header.
inline std::uint32_t* BlockWords(PixelBytes& block) {
  return reinterpret_cast<std::uint32_t*>(block.data() + kPixelBytesHeader);
}
inline const std::uint32_t* BlockWords(const PixelBytes& block) {
  return reinterpret_cast<const std::uint32_t*>(block.data() + kPixelBytesHeader);
}

// A block of pixel words owned by someone else (a display back-end); it outlives every canvas
// that holds it.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  virtual std::span<std::uint32_t> Words() = 0;
};

// Gives a canvas the lent block when it asks for no more than it holds, else page-allocator
// memory. One canvas at a time holds a lent block: copies start from ordinary memory.
struct CanvasAllocator {
  using value_type = std::uint32_t;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  template <class U>
  struct rebind {
    static_assert(std::is_same_v<U, std::uint32_t>, "canvases hold pixel words only");
    using other = CanvasAllocator;
  };

  std::shared_ptr<PixelMemory> lent;

  std::uint32_t* allocate(std::size_t n) {
    if (lent && n <= lent->Words().size()) return lent->Words().data();
    return PageAllocator<std::uint32_t>().allocate(n);
  }
  void deallocate(std::uint32_t* p, std::size_t n) {
    if (lent && p == lent->Words().data()) return;
    PageAllocator<std::uint32_t>().deallocate(p, n);
  }
  CanvasAllocator select_on_container_copy_construction() const { return {}; }
  // Words made without a value are left unset (Canvas::Unset), as PageAllocator leaves them.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    PageAllocator<std::uint32_t>().construct(p, std::forward<Args>(args)...);
  }
  friend bool operator==(const CanvasAllocator& a, const CanvasAllocator& b) {
    return a.lent == b.lent;
  }
};

class Canvas {
 public:
  Canvas() = default;
  // width x height pixels of the given word; callers check the size first (see canvas_ops.h).
  Canvas(std::int32_t width, std::int32_t height, std::uint32_t fill = 0,
         CanvasAllocator memory = {})
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill,
                std::move(memory)) {}
  // width x height pixels left unset, for a caller that writes every one before it reads any: the
  // fresh memory is not passed over first.
  static Canvas Unset(std::int32_t width, std::int32_t height, CanvasAllocator memory = {}) {
    return Canvas(width, height, UnsetWords{}, std::move(memory));
  }

  // width x height pixels, filled with fill or left unset, held from the start in a block of their
  // own that PixelBuffers can share without a copy (see Share); callers check the size first.
  static Canvas Shareable(std::int32_t width, std::int32_t height,
                          std::optional<std::uint32_t> fill) {
    Canvas c;
    c.width_ = width;
    c.height_ = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    c.shared_ = std::make_shared<PixelBytes>(kPixelBytesHeader + count * sizeof(std::uint32_t));
    std::memcpy(c.shared_->data(), &width, 4);
    std::memcpy(c.shared_->data() + 4, &height, 4);
    if (fill) std::fill_n(BlockWords(*c.shared_), count, *fill);
    return c;
  }

  // A canvas that reads a PixelBuffer's block in place from the start, of the size its header
  // gives (see Share); callers check the size first.
  static Canvas Sharing(std::shared_ptr<PixelBytes> block) {
    Canvas c;
    std::memcpy(&c.width_, block->data(), 4);
    std::memcpy(&c.height_, block->data() + 4, 4);
    c.shared_ = std::move(block);
    return c;
  }

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  std::uint32_t* Row(std::int32_t y) {
    return Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  const std::uint32_t* Row(std::int32_t y) const {
    return Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  std::uint32_t& At(std::int32_t x, std::int32_t y) { return Row(y)[x]; }
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  std::uint32_t* Data() {
    if (shared_) [[unlikely]]
      return BlockWords(OwnBlock(shared_));
    return pixels_.data();
  }
  const std::uint32_t* Data() const { return shared_ ? BlockWords(*shared_) : pixels_.data(); }

  // Reads the words of block from now on, in place, giving up its own (block holds a header and
  // Width() x Height() words, the caller checks). Others may hold block too: the canvas copies it
  // before it first writes while they do.
  void Share(std::shared_ptr<PixelBytes> block) {
    decltype(pixels_)().swap(pixels_);
    shared_ = std::move(block);
  }
  // The block the canvas reads in place, or nullptr when it keeps its words itself.
  const std::shared_ptr<PixelBytes>& SharedBlock() const { return shared_; }

 private:
  struct UnsetWords {};
  Canvas(std::int32_t width, std::int32_t height, UnsetWords, CanvasAllocator memory)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                std::move(memory)) {}

  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint32_t, CanvasAllocator> pixels_;
  std::shared_ptr<PixelBytes> shared_;
};

}  // namespace vetrina
