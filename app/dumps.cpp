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
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(pass));
  return (fs::path(dir) / name).string();
}

bool CanWriteInto(const std::string& dir) {
  std::error_code error;
  return fs::is_directory(dir, error) && access(dir.c_str(), W_OK | X_OK) == 0;
}

bool DumpCanvas(const std::string& path, const Canvas& canvas) {
  std::string why;
  if (WritePng(path, canvas.Width(), canvas.Height(), canvas.Data(), &why)) return true;
  std::cerr << "vetrina: cannot write the frame " << Shown(path) << ": " << why << "\n";
  return false;
}

bool DumpPixels(const std::string& path, const PixelBuffer& pixels, std::string_view what) {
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
