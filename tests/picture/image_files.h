// Test pictures made on the spot: encoders for JPEG, PNG and BMP, and a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vetrina::test {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit RGBA picture to encode; pixel (x, y) is rgba[y * w + x] as 0xAARRGGBB.
struct Rgba {
  std::int32_t w = 0, h = 0;
  std::vector<std::uint32_t> rgba;
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x];
  }
};

enum class JpegKind { Baseline, Progressive, Grey, CmykAdobe, CmykPlain };
// Quality 100, no chroma subsampling. Grey encodes the red channel; the CMYK kinds encode red,
// green, blue and alpha as the four stored samples.
Bytes EncodeJpeg(const Rgba& picture, JpegKind kind);

// colourType and bitDepth as libpng names them; samples come from the picture: grey from red,
// palette from a palette of the picture's distinct colours (with tRNS when alpha is not 255).
Bytes EncodePng(const Rgba& picture, int colourType, int bitDepth, bool interlaced);

struct BmpForm {
  int bits = 24;  // 8, 24 or 32
  bool topDown = false;
  int infoSize = 40;       // 40 or 124
  bool bitFields = false;  // 32 bits with masks
  bool fileHeader = true;
};
// Alpha is written into 32-bit pixels; 8 bits uses a palette of the distinct colours.
Bytes EncodeBmp(const Rgba& picture, const BmpForm& form);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// A fresh folder, removed with what is in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vetrina::test
