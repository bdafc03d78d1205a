/*
 * Walks a RIFF file's chunks in order, keeping the latest format description, until the first data
 * chunk, whose bytes become interleaved stereo samples.
 */
#include "record/wave.h"

#include <string_view>

#include "system/byte_order.h"

namespace vetrina {

namespace {

bool Tag(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(b.data() + at), 4) == tag;
}

struct Format {
  int channels = 0, rate = 0, bits = 0;
};

std::optional<Wave> Samples(const Format& f, std::span<const std::uint8_t> data) {
  if (f.bits != 16 || (f.channels != 1 && f.channels != 2) || f.rate <= 0) return {};
  // A trailing partial frame is dropped: 7 bytes of mono give 3 frames.
  const std::size_t frames = data.size() / (2 * static_cast<std::size_t>(f.channels));
  if (frames == 0) return {};
  Wave wave{.rate = f.rate, .samples = std::vector<std::int16_t>(frames * 2)};
  for (std::size_t i = 0; i < frames * 2; ++i) {
    // Mono fills both sides: outputs 0 and 1 read sample 0, outputs 2 and 3 sample 1.
    const std::size_t from = f.channels == 2 ? i : i / 2;
    wave.samples[i] = static_cast<std::int16_t>(ReadLittle(data, from * 2, 2));
  }
  return wave;
}

}  // namespace

std::optional<Wave> ParseWave(std::span<const std::uint8_t> b) {
  if (b.size() < 12 || !Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE")) return {};
  Format format;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::size_t size = ReadLittle(b, at + 4, 4);
    const std::size_t body = at + 8;
    // The loop condition keeps body within b, so this subtraction cannot wrap.
    if (size > b.size() - body) return {};
    if (Tag(b, at, "fmt ") && size >= 16) {
      if (ReadLittle(b, body, 2) != 1) return {};  // PCM only
      format = {static_cast<int>(ReadLittle(b, body + 2, 2)),
                static_cast<int>(ReadLittle(b, body + 4, 4)),
                static_cast<int>(ReadLittle(b, body + 14, 2))};
    } else if (Tag(b, at, "data")) {
      // Without an earlier format chunk, bits is still 0 and Samples returns nothing.
      return Samples(format, b.subspan(body, size));
    }
    // Chunks are padded to an even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return {};
}

}  // namespace vetrina
