// vetrina: recording the frames shown and the music heard into a video file (FFmpeg).
//
//   auto opened = OpenRecording(path, width, height);   // Recorder or an error message
//   recorder.AddMusic(wave, startMs);                    // the looping music, from startMs on
//   recorder.AddFrame(canvas, ms);  ...                  // each frame shown, from ms on
//   recorder.Finish(endMs);                              // then FILE is there, whole
//
// The container and codecs follow the extension of `path` (FindContainer): .mp4 H.264 + AAC,
// .mkv H.264 + FLAC (the music losslessly), .webm VP9 + Opus. Times are milliseconds of the
// recording's own timeline, which starts at 0 with the first frame. A frame holds until the next
// one's time (the video has a variable frame rate in a millisecond time base, so a stretch with
// no new frame is one long frame); the last holds until endMs. The music is a RIFF WAVE of 16-bit
// PCM played from its first sample at startMs (before 0: the file starts that far into it) and
// looped without a gap; the audio track runs from 0 to endMs.
//
// OpenRecording checks everything it can before any frame: a known extension, an even width and
// height of at least 2 (4:2:0 colour), a file it can create. It writes to a new file of an
// unpredictable name beside `path` (created exclusively) and Finish renames it to `path` only once
// the file is complete; a Recorder destroyed unfinished, or any failure, removes it, so `path` is
// never a partial file. AddFrame and Finish return false on a failure (a full disk, an encoder
// error); Error() says what went wrong, and later calls do nothing.
//
// The encoders run threads of their own (two for the video). An .mp4 has its index at the front
// (the muxer moves it there at the end, reading the temporary file back by its name), so a player
// can start before it has the whole file.
//
// Quality and speed: H.264 at preset "ultrafast" and constant quality (CRF) 10, VP9 in libvpx's
// real-time mode. The whole picture moves every frame and its text is thin and sharp, which costs
// x264 many bits. Measured as ffmpeg's psnr filter does (each plane's squared error, weighted by
// its size) between the decoded frames and the frames shown put through this same 4:2:0
// conversion, on 1200 frames of 640 x 360: "veryfast" averages 38.0 dB at CRF 15 (1098 frames
// under 40), 40.5 at CRF 12 and 42.1 at CRF 10 (one frame under 40), 10.4 CPU seconds;
// "ultrafast" at CRF 10 averages 44.6 dB, no frame under 40, in 2.8 CPU seconds, the speed
// 1280 x 720 needs for 3 x real time on two cores, for a file 1.65 x larger (73 MB for those 24 s
// against 44 MB).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "system/canvas.h"

namespace vetrina {

struct Container {
  std::string_view extension;  // ".mp4"
  std::string_view muxer;      // FFmpeg's name of the container
  std::string_view video;      // encoder
  std::string_view audio;      // encoder
  int audioRate;               // samples per second in the file
};

// The container for path's extension (case-insensitive), or null.
const Container* FindContainer(std::string_view path);
// The extensions known, "'.mp4', '.mkv', '.webm'", for messages.
std::string KnownExtensions();

class Recorder {
 public:
  Recorder(Recorder&&) noexcept;
  Recorder& operator=(Recorder&&) noexcept;
  ~Recorder();

  bool AddMusic(std::span<const std::uint8_t> wave, std::int64_t startMs);
  bool AddFrame(const Canvas& canvas, std::int64_t ms);
  bool Finish(std::int64_t endMs);
  const std::string& Error() const;

 private:
  struct State;
  explicit Recorder(std::unique_ptr<State> state);
  friend std::variant<Recorder, std::string> OpenRecording(const std::string& path,
                                                           std::int32_t width, std::int32_t height);
  std::unique_ptr<State> state_;
};

std::variant<Recorder, std::string> OpenRecording(const std::string& path, std::int32_t width,
                                                  std::int32_t height);

}  // namespace vetrina
