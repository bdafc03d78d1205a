// vetrina: recording the frames shown and the music heard into a video file.
//
//   auto module = LoadRecordingModule();                // the module, or why it cannot be had
//   auto opened = OpenRecording(module, path, {w, h});  // Recorder or an error message
//   recorder.AddMusic(wave, startMs);                   // the looping music, from startMs on
//   recorder.AddFrame(canvas, ms);  ...                 // each frame shown, from ms on
//   recorder.Finish(endMs);                             // then the file is there, whole
//   recorder.Frames();                                  // the frames it holds
//
// The encoding is done by vetrina-record.so (record/recording_module.h), the one part of vetrina
// that links FFmpeg, so that a run without a recording neither loads nor resolves FFmpeg's
// libraries. LoadRecordingModule opens it at one fixed place relative to the running program's own
// file (/proc/self/exe), <program's folder>/../<libdir>/vetrina/ in the build tree and installed
// alike. Neither the working directory nor the environment can choose another. It fails with a
// message when the module is not there, cannot be loaded or was built for another vetrina, or when
// this vetrina was built without recording. The module stays loaded while a Recorder or a copy of
// the pointer holds it.
//
// The container and codecs follow the extension of `path` (record/container.h): .mp4 H.264 + AAC,
// .mkv H.264 + FLAC (the music losslessly), .webm VP9 + Opus; without `audio` the file has a
// video stream alone and AddMusic fails. The settings' quality sets the video encoder (the
// module tells what each quality is and what it costs). Times are milliseconds of the
// recording's own timeline, which starts at 0 with the first frame. A frame holds until the next
// one's time (the video has a variable frame rate in a millisecond time base, so a stretch with
// no new frame is one long frame); the last holds until endMs. The music is a RIFF WAVE of 16-bit
// PCM played from its first sample at startMs (before 0: the file starts that far into it) and
// looped without a gap; the audio track runs from 0 to endMs.
//
// OpenRecording checks everything it can before any frame: a known extension, an even width and
// height of at least 2 (4:2:0 colour), a file it can write (system/output_file.h: "-" is the
// standard output, a FIFO or a device is written into, a folder is refused). The video is
// written into a file with no name (system/output_file.h's OutputFile) and Finish puts it at
// `path` only once it is complete; a Recorder destroyed unfinished, any failure, or the process
// killed, leave nothing, so `path` is never a partial file. AddFrame and Finish return false on a
// failure (a full disk, an encoder error); frames are encoded on a thread of the module's own, so a
// frame's failure is told by the call after it. Error() says what went wrong, and later calls do
// nothing. Frames() is the number of frames the video holds, once Finish succeeded (a frame given
// within the same millisecond as the one before replaces it).
//
// An .mp4 has its index at the front, so a player can start before it has the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "record/container.h"
#include "record/recording_module.h"
#include "system/canvas.h"
#include "system/output_file.h"

namespace vetrina {

class RecordingModule;
using RecordingModulePtr = std::shared_ptr<const RecordingModule>;

std::variant<RecordingModulePtr, std::string> LoadRecordingModule();

struct RecordingSettings {
  std::int32_t width = 0, height = 0;
  RecordingQuality quality = kDefaultQuality;
  bool audio = true;
};

class Recorder {
 public:
  Recorder(Recorder&&) noexcept = default;
  Recorder& operator=(Recorder&&) noexcept = default;
  ~Recorder() = default;

  bool AddMusic(std::span<const std::uint8_t> wave, std::int64_t startMs);
  bool AddFrame(const Canvas& canvas, std::int64_t ms);
  bool Finish(std::int64_t endMs);
  std::int64_t Frames() const;
  std::string Error() const;

 private:
  struct Close {
    const VetrinaRecordingCalls* calls = nullptr;
    void operator()(VetrinaRecording* r) const { calls->close(r); }
  };
  Recorder(RecordingModulePtr module, OutputFile file, VetrinaRecording* recording);
  friend std::variant<Recorder, std::string> OpenRecording(const RecordingModulePtr& module,
                                                           const std::string& path,
                                                           const RecordingSettings& settings);

  const VetrinaRecordingCalls& Calls() const;

  RecordingModulePtr module_;  // outlives the recording
  OutputFile file_;            // outlives the recording, which writes into it
  std::unique_ptr<VetrinaRecording, Close> recording_;
  std::string path_;
  std::string error_;  // the file's own failure
};

std::variant<Recorder, std::string> OpenRecording(const RecordingModulePtr& module,
                                                  const std::string& path,
                                                  const RecordingSettings& settings);

}  // namespace vetrina
