// The glyph file: what turned instances read from it is what they render, whatever the file
// holds, and a damaged file is mended by the run that meets it.
#include "gfx/glyph_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/font_match.h"
#include "gfx/glyph_cache.h"
#include "tests/gfx/temp_dir.h"

namespace vetrina {
namespace {

namespace fs = std::filesystem;

struct Drawn {
  std::int32_t left, top, width, height;
  std::vector<std::uint8_t> coverage;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

// What rocking fonts draw, in small: a few characters (a blank among them) at three angles, at
// every bin, upright and with a synthesized slant (at angle 0 too, which turns its glyphs).
std::vector<Drawn> DrawGlyphs(const std::string& font, const std::string& file = {}) {
  GlyphCache cache;
  if (!file.empty()) {
    EXPECT_TRUE(cache.UseFile(file));
  }
  std::vector<Drawn> drawn;
  for (const std::int32_t angle : {0, 50, 1800, 3550})
    for (const bool italic : {false, true}) {
      if (angle == 0 && !italic) continue;
      const auto instance = cache.Instance(InstanceKey{font, 0, 30, angle, true, italic});
      EXPECT_TRUE(instance);
      if (!instance) return drawn;
      const std::int32_t bins = angle == 0 ? 1 : FontInstance::kBins;  // no bins upright
      for (const char c : std::string_view("Wg@ 1"))
        for (std::int32_t bin = 0; bin < bins * bins; ++bin) {
          const GlyphImage& g =
              instance->Glyph(static_cast<std::uint8_t>(c), bin % bins, bin / bins);
          drawn.push_back(
              {g.left, g.top, g.width, g.height, {g.Coverage().begin(), g.Coverage().end()}});
        }
    }
  return drawn;
}

struct GlyphFileTest : ::testing::Test {
  testing::TempDir dir{"glyph-file"};
  std::string font = (dir.path / "face.ttf").string();
  std::string file = (dir.path / "turned-glyphs").string();
  void SetUp() override {
    const FontMatch m = FontMatcher().Match("Charlemagne std", false, false);
    ASSERT_TRUE(m.found);
    fs::copy_file(m.file, font);
  }
  std::uintmax_t Size() const { return fs::file_size(file); }
};

TEST_F(GlyphFileTest, TurnedGlyphsReadBackAsTheyWereRendered) {
  const std::vector<Drawn> rendered = DrawGlyphs(font);
  EXPECT_EQ(DrawGlyphs(font, file), rendered);
  const std::uintmax_t written = Size();
  EXPECT_GT(written, GlyphFile::kHeaderBytes + rendered.size() * sizeof(GlyphFile::RecordHeader));
  // A later run renders none of them, so it writes nothing.
  EXPECT_EQ(DrawGlyphs(font, file), rendered);
  EXPECT_EQ(Size(), written);
}

TEST_F(GlyphFileTest, ADamagedFileGivesTheRenderedGlyphsAndIsMended) {
  const std::vector<Drawn> rendered = DrawGlyphs(font);
  DrawGlyphs(font, file);
  const fs::path whole = dir.path / "whole";
  fs::copy_file(file, whole);
  const auto size = static_cast<std::streamoff>(Size());
  const auto put = [this](std::streamoff at, std::string_view bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<std::pair<std::string, std::function<void()>>> damages = {
      {"another format", [&] { put(8, "\x02"); }},
      {"empty", [&] { fs::resize_file(file, 0); }},
      {"a record cut short", [&] { fs::resize_file(file, static_cast<std::uintmax_t>(size - 7)); }},
      {"a byte changed halfway", [&] { put(size / 2, "\xA5\x5A"); }},
      {"a coverage byte changed", [&] { put(size - 3, "\x77"); }},
      {"a width past the bounds", [&] { put(GlyphFile::kHeaderBytes + 24, "\xFF\xFF"); }},
      {"noise after the header",
       [&] {
         std::mt19937 random(7);
         std::string noise(4096, '\0');
         for (char& c : noise) c = static_cast<char>(random());
         put(GlyphFile::kHeaderBytes, noise);
       }},
  };
  for (const auto& [name, damage] : damages) {
    fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
    damage();
    EXPECT_EQ(DrawGlyphs(font, file), rendered) << name;
    const std::uintmax_t mended = Size();
    EXPECT_EQ(DrawGlyphs(font, file), rendered) << name;
    EXPECT_EQ(Size(), mended) << name << ": the run after the damaged one rendered again";
  }
}

TEST_F(GlyphFileTest, AFontFileChangedSinceIsRenderedAgain) {
  const std::vector<Drawn> rendered = DrawGlyphs(font, file);
  const std::uintmax_t written = Size();
  fs::last_write_time(font, fs::last_write_time(font) + std::chrono::seconds(10));
  EXPECT_EQ(DrawGlyphs(font, file), rendered);
  EXPECT_EQ(Size(), 2 * written - GlyphFile::kHeaderBytes)
      << "each glyph again, under the changed file's identity";
}

TEST_F(GlyphFileTest, RunsSharingTheFileWriteEachGlyphOnceAndReadEachOthers) {
  const auto a = GlyphFile::Open(file, 1), b = GlyphFile::Open(file, 1);
  ASSERT_TRUE(a && b);
  const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  const auto image = [&](std::int32_t width) {
    return GlyphFile::Image{-1, 2, width, 6 / width, {pixels, 6}};
  };
  const auto record = sizeof(GlyphFile::RecordHeader) + sizeof pixels;
  a->Add({7, 'a', 0}, image(1));
  EXPECT_TRUE(a->Read({7, 'a', 0})) << "added, not written yet";
  a->Flush();
  // b rendered 'a' too, before it could know: it writes only 'b', and reads a's 'a'.
  b->Add({7, 'a', 0}, image(1));
  b->Add({7, 'b', 1}, image(2));
  b->Flush();
  EXPECT_EQ(Size(), GlyphFile::kHeaderBytes + 2 * record);
  EXPECT_TRUE(b->Read({7, 'a', 0}));
  a->Add({7, 'c', 3}, image(3));
  a->Flush();
  const auto c = GlyphFile::Open(file, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Count(), 3u);
  for (const auto& [key, width] :
       {std::pair{GlyphFile::Key{7, 'a', 0}, 1}, std::pair{GlyphFile::Key{7, 'b', 1}, 2},
        std::pair{GlyphFile::Key{7, 'c', 3}, 3}}) {
    const std::optional<GlyphFile::Image> read = c->Read(key);
    ASSERT_TRUE(read) << key.code;
    EXPECT_EQ(std::tuple(read->left, read->top, read->width, read->height),
              std::tuple(-1, 2, width, 6 / width));
    EXPECT_TRUE(std::ranges::equal(read->coverage, pixels)) << key.code;
  }
  EXPECT_FALSE(c->Read({7, 'a', 1}));
  // Another FreeType's run starts the file over; the others then write nothing into it, and read
  // none of its glyphs as theirs.
  const auto other = GlyphFile::Open(file, 2);
  EXPECT_EQ(other->Count(), 0u);
  other->Add({7, 'd', 0}, image(2));
  other->Flush();
  a->Add({7, 'e', 0}, image(1));
  a->Flush();
  EXPECT_EQ(Size(), GlyphFile::kHeaderBytes + record);
  EXPECT_FALSE(GlyphFile::Open(file, 1)->Read({7, 'd', 0}));
  // One of its own FreeType that started it over again leaves the others reading from its header.
  const auto again = GlyphFile::Open(file, 1);
  again->Add({7, 'f', 0}, image(1));
  again->Flush();
  b->Add({7, 'g', 0}, image(2));
  b->Flush();
  EXPECT_TRUE(b->Read({7, 'f', 0}));
  EXPECT_EQ(GlyphFile::Open(file, 1)->Count(), 2u);
}

TEST_F(GlyphFileTest, AFileWithNoRoomLeftStartsOver) {
  GlyphFile::Open(file, 1)->Add({7, 'a', 0}, {0, 0, 0, 0, {}});
  // Glyphs fill it up to less than the room a run wants (blank ones here).
  fs::resize_file(file, GlyphFile::kMostBytes - GlyphFile::kRoomBytes + 40);
  const auto full = GlyphFile::Open(file, 1);
  EXPECT_EQ(full->Count(), 0u);
  EXPECT_EQ(Size(), GlyphFile::kHeaderBytes);
  fs::resize_file(file, GlyphFile::kMostBytes - GlyphFile::kRoomBytes);
  EXPECT_GT(GlyphFile::Open(file, 1)->Count(), 0u) << "one with that room left is kept";
}

}  // namespace
}  // namespace vetrina
