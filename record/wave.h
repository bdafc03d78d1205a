// vetrina: the music as samples to record.
//
// ParseWave reads a RIFF WAVE of 16-bit PCM, mono or stereo, at any rate; nothing for anything
// else (another encoding, a truncated chunk, no samples). A Wave is stereo: Stereo(i, out) puts
// the left and right sample of frame i into out[0], out[1], the frames looping without a gap
// (frame i is frame i mod Frames()); a negative i, or an empty Wave, gives silence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vetrina {

struct Wave {
  int rate = 0;
  std::vector<std::int16_t> samples;  // left, right, left, ...

  bool Empty() const { return samples.empty(); }
  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
  void Stereo(std::int64_t frame, std::int16_t* out) const {
    if (frame < 0 || Empty()) {
      out[0] = out[1] = 0;
      return;
    }
    const auto at = static_cast<std::size_t>(frame % Frames()) * 2;
    out[0] = samples[at];
    out[1] = samples[at + 1];
  }
};

std::optional<Wave> ParseWave(std::span<const std::uint8_t> bytes);

}  // namespace vetrina
