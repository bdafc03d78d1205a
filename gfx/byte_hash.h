// vetrina: a fast 64-bit hash of words and bytes, for telling data apart (not for security).
//
// Mix folds one word into a hash: multiply-xorshift, as in MurmurHash3's finalizer. MixBytes folds
// bytes in eight at a time, then the rest and the count.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace vetrina {

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15u;

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDu;
  return h ^ (h >> 32);
}

inline std::uint64_t MixBytes(std::uint64_t h, std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = Mix(h, word);
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  return Mix(h, tail ^ bytes.size());
}

}  // namespace vetrina
