// vetrina: the calls between the program and its recording module, vetrina-record.so, which holds
// everything that needs FFmpeg and is loaded only when a recording is asked for.
//
// The module exports one name, vetrina_recording_calls(version): the table of its calls for that
// version of this interface, or null when it was built for another. Only plain C types cross, so
// neither side depends on the other's types:
//
//   open(path, fd, readBack, settings,            a new recording for path (its name tells the
//        error, errorSize)                        container and is quoted in messages), of the
//                                                 settings' size, quality and audio, written
//                                                 into fd (seekable; the caller's, never closed
//                                                 here) and read back, where the container needs
//                                                 it, through the name readBack; or null with the
//                                                 reason in error (cut to errorSize, ended by 0)
//   music(r, wave, size, startMs)                 the bytes of a RIFF WAVE and when it starts
//   frame(r, pixels, width, height, stride, ms)   rows of 32-bit pixels (blue in bits 0-7, green
//                                                 8-15, red 16-23), `stride` bytes apart
//   finish(r, endMs)                              fd holds the whole file
//   frames(r)                                     how many frames the video holds (once finished:
//                                                 what a reader of the file counts)
//   message(r)                                    why the last call failed ("" before a failure)
//   close(r)                                      frees r
//
// music, frame and finish return 1 when they succeeded and 0 on a failure; they follow the
// Recorder calls of record/recorder.h, which tells what they do. No call throws.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct VetrinaRecording;

struct VetrinaRecordingSettings {
  int32_t width, height;
  int32_t quality;  // a vetrina::RecordingQuality (record/container.h)
  int32_t audio;    // 0: the file has no audio stream, and music is refused
};

struct VetrinaRecordingCalls {
  VetrinaRecording* (*open)(const char* path, int fd, const char* readBack,
                            const VetrinaRecordingSettings* settings, char* error,
                            size_t errorSize);
  int (*music)(VetrinaRecording* r, const uint8_t* wave, size_t size, int64_t startMs);
  int (*frame)(VetrinaRecording* r, const uint8_t* pixels, int32_t width, int32_t height,
               ptrdiff_t stride, int64_t ms);
  int (*finish)(VetrinaRecording* r, int64_t endMs);
  int64_t (*frames)(const VetrinaRecording* r);
  const char* (*message)(const VetrinaRecording* r);
  void (*close)(VetrinaRecording* r);
};

const VetrinaRecordingCalls* vetrina_recording_calls(uint32_t version);
}

namespace vetrina {

// Raised whenever the table or the meaning of a call changes.
inline constexpr uint32_t kRecordingCallsVersion = 2;
inline constexpr const char* kRecordingEntryPoint = "vetrina_recording_calls";

}  // namespace vetrina
