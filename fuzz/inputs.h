// The fuzzers' entry points as plain functions, so the regression test of tests/reliability can
// feed the kept corpus through exactly what the fuzzers run.
//
//   FeedImage(bytes)        DecodeImage and ImageFromClipboardBytes, and a small thumbnail of
//                           whatever decodes
//   FeedScript(bytes)       ParseScript of the bytes as text
//   FeedCommandLine(bytes)  ParseCommandLine of the bytes split at every NUL byte, and Usage()
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/script.h"
#include "codecs/image_decoder.h"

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

}  // namespace vetrina::fuzz
