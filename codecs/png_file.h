// vetrina: PNG files of canvases and pixel buffers.
//
// WritePng writes width x height pixel words (the PixelBuffer layout: blue in bits 0-7, green
// 8-15, red 16-23; byte 3 ignored), top row first, as an 8-bit RGB PNG with exactly those values.
// `packing` trades size for time: Small (zlib's level 6 and libpng's choice of row filter) for
// single pictures, Fast (the "sub" filter and zlib's run-length strategy: a 1280 x 720 frame of
// the presentation in a seventh of the time, 4 % larger) for a stream of frames. The file is
// written as system/output_file.h tells (a device or a FIFO is written into, a symlink followed, a
// regular file replaced whole or not at all); on failure (false) *why, when given, says why in a
// few words. EncodePng makes the same file's bytes in memory, empty on a failure. ReadPng reads any
// PNG back as a PixelBuffer (byte 3 = 0), empty on any failure or for an image larger than a
// canvas may be. All are safe to call on several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/pixel_buffer.h"

namespace vetrina {

enum class PngPacking { Small, Fast };

bool WritePng(const std::string& path, std::int32_t width, std::int32_t height,
              const std::uint32_t* words, std::string* why = nullptr,
              PngPacking packing = PngPacking::Small);
std::vector<std::uint8_t> EncodePng(std::int32_t width, std::int32_t height,
                                    const std::uint32_t* words, PngPacking packing,
                                    std::string* why = nullptr);
PixelBuffer ReadPng(const std::string& path);

}  // namespace vetrina
