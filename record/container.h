// vetrina: the kinds of video file a recording can be, by the file name's extension, and the
// qualities it can be made at.
//
// FindContainer(path) gives the container for path's extension (case-insensitive: .mp4, .mkv,
// .webm) or null; KnownExtensions() lists them for messages ("'.mp4', '.mkv', '.webm'").
// FindQuality(name) gives the quality of that name ("small", "good", "high", "lossless") or
// nothing; KnownQualities() lists them for messages. Plain data with no FFmpeg: the program
// checks the command line with it before it loads the recording module, which opens FFmpeg's
// muxer and encoders by the names given here and sets each encoder for the quality.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vetrina {

struct Container {
  std::string_view extension;  // ".mp4"
  std::string_view muxer;      // FFmpeg's name of the container
  std::string_view video;      // encoder
  std::string_view audio;      // encoder
  int audioRate;               // samples per second in the file
};

const Container* FindContainer(std::string_view path);
std::string KnownExtensions();

// From the smallest file to the exact frames; the numbers cross to the recording module.
enum class RecordingQuality : std::int32_t { Small = 0, Good = 1, High = 2, Lossless = 3 };
inline constexpr RecordingQuality kDefaultQuality = RecordingQuality::Good;

std::optional<RecordingQuality> FindQuality(std::string_view name);
std::string KnownQualities();

}  // namespace vetrina
