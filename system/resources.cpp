#include "system/resources.h"

// Labels around the embedded blocks, defined by the generated embed.cpp.
extern "C" const std::uint8_t vetrina_music_start[];
extern "C" const std::uint8_t vetrina_music_end[];
extern "C" const std::uint8_t vetrina_prose_start[];
extern "C" const std::uint8_t vetrina_prose_end[];

namespace vetrina {

std::span<const std::uint8_t> FindResource(ResourceKind kind, int number) {
  if (kind == ResourceKind::Wave && number == 2) return {vetrina_music_start, vetrina_music_end};
  if (kind == ResourceKind::RawData && number == 1) return {vetrina_prose_start, vetrina_prose_end};
  return {};
}

}  // namespace vetrina
