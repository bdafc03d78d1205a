// vetrina: numbers stored little-endian, as the file formats read here store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vetrina {

// The little-endian number of `bytes` bytes (1 to 4) at `at` of b, which holds them.
inline std::uint32_t ReadLittle(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<std::size_t>(k)];
  return v;
}

}  // namespace vetrina
