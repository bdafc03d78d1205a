// The fuzzers' kept inputs (tests/fuzz_corpus/<target>/): seeds and every finding once mended,
// fed through the fuzzers' own entry points. Each must come back without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/inputs.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = VETRINA_SOURCE_DIR "/tests/fuzz_corpus";

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Target {
  const char* folder;
  void (*feed)(std::span<const std::uint8_t>);
};

TEST(FuzzCorpus, EveryKeptInputPassesItsTarget) {
  const Target targets[] = {{"image", fuzz::FeedImage},
                            {"script", fuzz::FeedScript},
                            {"command_line", fuzz::FeedCommandLine},
                            {"glyph_file", fuzz::FeedGlyphFile}};
  for (const Target& t : targets) {
    int fed = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus / t.folder)) {
      SCOPED_TRACE(entry.path().string());
      t.feed(Bytes(entry.path()));
      ++fed;
    }
    EXPECT_GT(fed, 0) << t.folder << " has no kept input";
  }
}

}  // namespace
}  // namespace vetrina
