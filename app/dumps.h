// vetrina: writing frames and pictures out as PNG files.
//
// FramePath(dir, pass) is dir/frame-NNNNNN.png with the pass zero-padded to six digits.
// CanWriteInto tells whether files can be made in an existing folder; CanCreate whether the file
// at path could be written (its folder exists and is writable, and path is no folder itself).
// Neither writes anything. DumpPixels writes a PixelBuffer as an 8-bit RGB PNG of exactly its
// values; an empty buffer writes no file. Both report what went wrong on standard error and
// return false when the file could not be written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "system/canvas.h"

namespace vetrina {

std::string FramePath(const std::string& dir, std::int64_t pass);
bool CanWriteInto(const std::string& dir);
bool CanCreate(const std::string& path);
bool DumpCanvas(const std::string& path, const Canvas& canvas);
bool DumpPixels(const std::string& path, const PixelBuffer& pixels, std::string_view what);

}  // namespace vetrina
