// vetrina: the allocator of the big pixel blocks (canvases and pixel buffers).
//
// A full-screen canvas is 8 MB. Touched for the first time in 4 KB pages it costs thousands of page
// faults, which dominate start-up and the effect keys' copies; blocks of PageAllocator from
// kHugeFrom bytes up are aligned to 2 MB and offered to the kernel for transparent huge pages, so
// the same block takes a handful. Smaller blocks come from plain operator new. Stateless: every
// PageAllocator compares equal.
//
// Elements made without a value are default-initialised, so a vector of bytes sized with
// resize(n) or vector(n) is left unset (no pass over fresh memory that the caller overwrites at
// once); vector(n, 0) still clears.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace vetrina {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

template <class T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeFrom) return static_cast<T*>(::operator new(bytes));
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, whole);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, whole, MADV_HUGEPAGE);  // only advice: where it is refused, 4 KB pages serve
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < kHugeFrom) {
      ::operator delete(p);
    } else {
      std::free(p);
    }
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const {
    return true;
  }
};

}  // namespace vetrina
