// vetrina: the kinds of video file a recording can be, by the file name's extension.
//
// FindContainer(path) gives the container for path's extension (case-insensitive: .mp4, .mkv,
// .webm) or null; KnownExtensions() lists them for messages ("'.mp4', '.mkv', '.webm'"). Plain
// data with no FFmpeg: the program checks a file name with it before it loads the recording
// module, which opens FFmpeg's muxer and encoders by the names given here.
#pragma once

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

}  // namespace vetrina
