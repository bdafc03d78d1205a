// vetrina: a table of values by code point.
//
// The first 256 code points (Latin-1: every character of the built-in show) are an array, read
// in one step on the drawing path; the rest are a hash map, filled as characters are met.
#pragma once

#include <array>
#include <unordered_map>

namespace vetrina {

template <class T>
class CodePointMap {
 public:
  static constexpr char32_t kDirect = 256;

  // The value of cp, value-initialized when cp is first asked for.
  T& operator[](char32_t cp) {
    if (cp < kDirect) [[likely]]
      return low_[cp];
    return High(cp);
  }

 private:
  // Kept out of line, so that the drawing loops hold the array's one step alone.
  [[gnu::noinline]] T& High(char32_t cp) { return high_[cp]; }

  std::array<T, kDirect> low_{};
  std::unordered_map<char32_t, T> high_;
};

}  // namespace vetrina
