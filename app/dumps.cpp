/*
 * Writes frames and pictures as PNG files and prints the reason when one fails. FrameWriter gives
 * frames in turn to two FrameHandoff objects, which encode them through DumpFrame while drawing
 * goes on; DumpPixels writes a single picture before it returns. Finish belongs after the last
 * Write, because a late failure shows only there.
 */
#include "app/dumps.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "codecs/png_file.h"
#include "system/console.h"

namespace vetrina {

namespace fs = std::filesystem;

std::string FramePath(const std::string& dir, std::int64_t pass) {
  // Room for any pass: 6 characters of "frame-", at most 20 of a 64-bit number, 4 of ".png" and
  // the closing zero make 31.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(pass));
  return (fs::path(dir) / name).string();
}

bool CanWriteInto(const std::string& dir) {
  std::error_code error;
  // Making a file in a folder takes the right to write and to search it.
  return fs::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}

namespace {

bool DumpFrame(const std::string& path, std::int32_t width, std::int32_t height,
               const std::uint32_t* words) {
  std::string why;
  if (WritePng(path, width, height, words, &why, PngPacking::Fast)) return true;
  std::cerr << "vetrina: cannot write the frame " << Shown(path) << ": " << why << "\n";
  return false;
}

}  // namespace

FrameWriter::FrameWriter(std::string folder) : folder_(std::move(folder)) {
  // The lambdas keep `this`, so a FrameWriter must stay at its address once built.
  for (auto& writer : writers_)
    writer = std::make_unique<FrameHandoff>([this](const FrameHandoff::Frame& f) {
      return DumpFrame(FramePath(folder_, f.stamp), f.width, f.height,
                       reinterpret_cast<const std::uint32_t*>(f.pixels.data()));
    });
}

bool FrameWriter::Write(const Canvas& canvas, std::int64_t pass) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(canvas.Data());
  // The two may finish out of order; each file is named by its own frame's pass, so that does no
  // harm.
  FrameHandoff& writer = *writers_[given_++ % 2];
  // Give stands before the ||, so it is called even after a failure, and `failed_` never goes back
  // to false.
  failed_ = !writer.Give(bytes, canvas.Width(), canvas.Height(),
                         static_cast<std::ptrdiff_t>(canvas.Width()) * 4, pass) ||
            failed_;
  return !failed_;
}

bool FrameWriter::Finish() {
  // Wait comes first for the same reason: both writers are waited for even when one has failed.
  for (auto& writer : writers_) failed_ = !writer->Wait() || failed_;
  return !failed_;
}

bool DumpPixels(const std::string& path, const PixelBuffer& pixels, std::string_view what) {
  // An empty picture is no failure, so the result is true.
  if (pixels.Empty()) {
    std::cerr << "vetrina: " << what << " is empty; " << Shown(path) << " is not written\n";
    return true;
  }
  std::string why;
  if (WritePng(path, pixels.Width(), pixels.Height(), pixels.Words(), &why)) return true;
  std::cerr << "vetrina: cannot write " << what << " to " << Shown(path) << ": " << why << "\n";
  return false;
}

}  // namespace vetrina
