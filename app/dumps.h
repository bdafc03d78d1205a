// vetrina: writing frames and pictures out as PNG files.
//
// FramePath(dir, pass) is dir/frame-NNNNNN.png with the pass zero-padded to six digits.
// CanWriteInto tells whether files can be made in an existing folder, and writes nothing. The
// pictures' files follow system/output_file.h (CheckOutputFile tells before the run whether one
// can be written; "-" is the original standard output). DumpPixels writes a PixelBuffer as an 8-bit
// RGB PNG of exactly its values; an empty buffer writes no file. It reports what went wrong on
// standard error and returns false when the file could not be written.
//
// FrameWriter writes every frame given to it as FramePath(folder, pass), PNG files packed for
// speed (codecs/png_file.h), on two threads of its own, frames taking turns: Write copies the
// canvas and returns while earlier frames are still being encoded and written (at most four
// frames held), so drawing, encoding and waiting for the disk overlap. A file that cannot be
// written is reported on standard error; its thread writes no more frames, and Write (a later
// call) and Finish say false. Finish waits until every frame given is on the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "record/frame_handoff.h"
#include "system/canvas.h"

namespace vetrina {

std::string FramePath(const std::string& dir, std::int64_t pass);
bool CanWriteInto(const std::string& dir);
bool DumpPixels(const std::string& path, const PixelBuffer& pixels, std::string_view what);

class FrameWriter {
 public:
  explicit FrameWriter(std::string folder);
  bool Write(const Canvas& canvas, std::int64_t pass);
  bool Finish();

 private:
  std::string folder_;
  std::unique_ptr<FrameHandoff> writers_[2];  // after folder_, which their threads read
  std::int64_t given_ = 0;
  bool failed_ = false;
};

}  // namespace vetrina
