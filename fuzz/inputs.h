// The fuzzers' entry points as plain functions, so the regression test of tests/reliability can
// feed the kept corpus through exactly what the fuzzers run.
//
//   FeedImage(bytes)        DecodeImage and ImageFromClipboardBytes, and a small thumbnail of
//                           whatever decodes
//   FeedScript(bytes)       ParseScript of the bytes as text
//   FeedCommandLine(bytes)  ParseCommandLine of the bytes split at every NUL byte, and Usage()
//   FeedGlyphFile(bytes)    the bytes as a glyph file: GlyphFile::Open, a Read of the key of each
//                           record the bytes seem to hold, and a glyph added and read back, before
//                           and after it is written
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/script.h"
#include "codecs/image_decoder.h"
#include "gfx/glyph_file.h"

namespace vetrina::fuzz {

// One decoded picture at a time, dropped before the next is made: a picture of the largest
// accepted size takes 256 MiB, and the address sanitizer holds freed blocks for a while.
inline void FeedImage(std::span<const std::uint8_t> bytes) {
  const auto look = [](const std::optional<Image>& image) {
    if (!image) return;
    const Image small = Thumbnail(*image, std::min(image->Width(), 7), 5);
    if (!small.Empty()) (void)small.At(small.Width() - 1, small.Height() - 1);
  };
  look(DecodeImage(bytes));
  look(ImageFromClipboardBytes(bytes));
}

inline void FeedScript(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto parsed = ParseScript(text);
  if (const Script* script = std::get_if<Script>(&parsed)) {
    // Events come ordered by pass.
    if (!std::is_sorted(script->begin(), script->end(),
                        [](const auto& a, const auto& b) { return a.pass < b.pass; }))
      std::abort();
  }
}

inline void FeedCommandLine(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)ParseCommandLine(args);
}

// A glyph read is whole and within bounds; one added is read back as it was, whatever the file
// held before.
inline void FeedGlyphFile(std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("vetrina-fuzz-glyph-file-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  {
    const auto file = GlyphFile::Open(path.string(), 1);
    if (!file) std::abort();
    using Header = GlyphFile::RecordHeader;
    for (std::size_t at = GlyphFile::kHeaderBytes; at + sizeof(Header) <= bytes.size();) {
      Header r;
      std::memcpy(&r, bytes.data() + at, sizeof r);
      if (const auto image = file->Read({r.instance, r.code, r.bin})) {
        if (image->width > GlyphFile::kMostSide || image->height > GlyphFile::kMostSide ||
            image->coverage.size() != static_cast<std::size_t>(image->width) * image->height)
          std::abort();
      }
      at += sizeof r + std::size_t{r.width} * r.height;
    }
    const std::uint8_t pixels[] = {0, 64, 255, 128, 9, 1};
    file->Add({0x5EED, 'x', 1}, {-2, 3, 3, 2, pixels});
    for (const bool written : {false, true}) {
      if (written) file->Flush();
      const auto back = file->Read({0x5EED, 'x', 1});
      if (!back || back->left != -2 || back->top != 3 || back->width != 3 || back->height != 2 ||
          !std::ranges::equal(back->coverage, pixels))
        std::abort();
    }
  }
  std::filesystem::remove(path);
}

}  // namespace vetrina::fuzz
