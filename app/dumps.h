// vetrina: writing frames and pictures out as PNG files.
//
// FramePath(dir, pass) is dir/frame-NNNNNN.png with the pass zero-padded to six digits.
// CanWriteInto tells whether files can be made in an existing folder, and writes nothing. The
// pictures' files follow system/output_file.h (CheckOutputFile tells before the run whether one
// can be written; "-" is the original standard output). DumpPixels writes a PixelBuffer as an 8-bit
// RGB PNG of exactly its values; an empty buffer writes no file. Both report what went wrong on
// standard error and return false when the file could not be written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "system/canvas.h"

namespace vetrina {

std::string FramePath(const std::string& dir, std::int64_t pass);
bool CanWriteInto(const std::string& dir);
bool DumpCanvas(const std::string& path, const Canvas& canvas);
bool DumpPixels(const std::string& path, const PixelBuffer& pixels, std::string_view what);

}  // namespace vetrina
