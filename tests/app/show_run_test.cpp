// Whole headless runs of shows: the printed built-in show, the help column's key, wrong files,
// a slideshow.
// The runs whose every frame is compared run in process, where hashing a frame costs far less
// than writing it as a PNG file.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/frame_loop.h"
#include "app/script.h"
#include "app/show_file.h"
#include "app/start_up.h"
#include "codecs/png_file.h"
#include "gfx/font_match.h"
#include "run_vetrina.h"
#include "system/headless_backend.h"
#include "system/utf8.h"

namespace vetrina {
namespace {

using namespace vetrina::testing;

// A scratch folder with the picture, for runs whose frames are compared.
struct ShowFolder : ScratchFolder {
  ShowFolder() { fs::copy_file(fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg", path / "1.jpg"); }
  // The frames of a headless run into folder `name`, in pass order.
  std::vector<std::string> Frames(const std::string& name, std::vector<std::string> args) {
    fs::create_directory(path / name);
    args.insert(args.end(), {"--dump-frames", name});
    const Outcome o = RunVetrina(*this, args);
    EXPECT_EQ(o.code, 0) << o.err;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(path / name)) files.push_back(entry.path());
    std::ranges::sort(files);
    std::vector<std::string> frames;
    for (const fs::path& file : files) frames.push_back(ReadText(file));
    return frames;
  }
};

// The hash of every frame of a headless run of `passes` at `size`, in process: the built-in show
// (show null) or `show`, with the picture and a few keys.
std::vector<std::size_t> FrameHashes(DesktopSize size, std::int64_t passes, const Show* show) {
  GraphicWindow facility{std::make_unique<HeadlessBackend>(size)};
  Scene scene{facility};
  std::vector<std::size_t> hashes;
  facility.OnRedraw([&](const Canvas& canvas) {
    const std::string_view words(reinterpret_cast<const char*>(canvas.Data()),
                                 static_cast<std::size_t>(canvas.Width()) * canvas.Height() * 4);
    hashes.push_back(std::hash<std::string_view>{}(words));
  });
  // Long enough for the one-pass items to end and the bands to come round; effects on the way.
  const Script script =
      std::get<Script>(ParseScript("300 key 7\n700 key w\n900 key 1\n1200 key o\n"));
  LoopHooks hooks{.passes = passes, .beforeTick = [&](std::int64_t pass) {
                    PostScriptEvents(facility.Input(), script, pass);
                  }};
  const std::string picture = VETRINA_SOURCE_DIR "/assets/1.jpg";
  RunPresentation(scene, {.picture = picture, .show = show, .music = false}, hooks);
  facility.OnRedraw(nullptr);
  return hashes;
}

TEST(ShowRun, ThePrintedBuiltInShowGivesTheSameFrames) {
  ScratchFolder folder;
  const Outcome printed = RunVetrina(folder, {"--print-show"});
  ASSERT_EQ(printed.code, 0);
  auto read = ParseShow(printed.out, "builtin.toml", Show{});
  ASSERT_TRUE(std::holds_alternative<Show>(read)) << std::get<ShowError>(read).message;
  const Show& show = std::get<Show>(read);
  struct Run {
    DesktopSize size;
    std::int64_t passes;
  };
  for (const Run& run : {Run{{200, 112}, 6000}, Run{{960, 540}, 1500}}) {
    const auto builtIn = FrameHashes(run.size, run.passes, nullptr);
    const auto loaded = FrameHashes(run.size, run.passes, &show);
    ASSERT_EQ(builtIn.size(), loaded.size());
    EXPECT_GT(builtIn.size(), static_cast<std::size_t>(run.passes) - 10);
    const auto differ = std::ranges::mismatch(builtIn, loaded);
    EXPECT_EQ(differ.in1, builtIn.end())
        << run.size.width << ": frame " << differ.in1 - builtIn.begin() + 1 << " differs";
  }
}

TEST(ShowRun, F1HidesAndShowsTheHelpColumn) {
  ShowFolder folder;
  std::string printed = RunVetrina(folder, {"--print-show"}).out;
  // The same show without its help column.
  const auto help = printed.rfind("[[item]]");
  ASSERT_NE(printed.find("help = true", help), std::string::npos);
  folder.Write("nohelp.toml", printed.substr(0, help));
  folder.Write("keys", "3 key f1\n6 key f1\n");
  const std::vector<std::string> common = {"--headless", "320x180", "--frames", "8"};
  auto keyed = common, builtIn = common, without = common;
  keyed.insert(keyed.end(), {"--script", "keys"});
  without.insert(without.end(), {"--show", "nohelp.toml"});
  const auto hidden = folder.Frames("keyed", keyed);
  const auto shown = folder.Frames("builtin", builtIn);
  const auto none = folder.Frames("none", without);
  ASSERT_EQ(hidden.size(), 8u);  // the key shows its frame at once
  EXPECT_EQ(hidden[1], shown[1]);
  EXPECT_NE(shown[2], none[2]);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(hidden[i], none[i]) << "frame " << i + 1;
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(hidden[i], shown[i]) << "frame " << i + 1;
}

TEST(ShowRun, AWrongShowIsExit2InOneLineAndAMissingFontIsNamedOnce) {
  ScratchFolder folder;
  folder.Write("bad.toml", "[[item]]\ntext = \"x\"\nspede = 3\n");
  Outcome o = RunVetrina(folder, {"--headless", "64x36", "--show", "bad.toml"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err,
            "vetrina: bad.toml:3:1: item[1].spede: unknown key; expected one of id, direction, "
            "placement, text, file, face, size, rocking, style, colour, ramp, shadow, speed, "
            "once, vanish, offset, help (did you mean 'speed'?)\n");
  o = RunVetrina(folder, {"--headless", "64x36", "--show", "absent.toml"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "vetrina: cannot read the show absent.toml: No such file or directory\n");
  folder.Write(
      "fonts.toml",
      "[[item]]\nface = \"No Such Face Anywhere\"\n[[item]]\nface = \"No Such Face "
      "Anywhere\"\n[[item]]\nface = \"Lucida console\"\n[[item]]\nface = \"DejaVu Sans\"\n");
  o = RunVetrina(folder, {"--headless", "64x36", "--frames", "2", "--show", "fonts.toml"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("vetrina: fonts.toml: no font 'No Such Face Anywhere'; using '"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(std::ranges::count(o.err, '\n'), 2) << o.err;  // and the missing 1.jpg
}

TEST(ShowRun, TheExampleShowsLoadWithTheirFonts) {
  ScratchFolder folder;
  const fs::path examples = fs::path(VETRINA_SOURCE_DIR) / "dist/examples";
  const FontMatcher fonts;
  for (const char* show : {"party.toml", "photos/photos.toml", "bakery.toml"}) {
    fs::create_directory(folder.path / "f");
    const Outcome o = RunVetrina(folder, {"--headless", "320x180", "--frames", "3", "--show",
                                          (examples / show).string(), "--dump-frames", "f"});
    EXPECT_EQ(o.code, 0) << show << ": " << o.err;
    EXPECT_EQ(o.err.find("no font"), std::string::npos) << show << ": " << o.err;
    EXPECT_TRUE(fs::exists(folder.path / "f/frame-000003.png")) << show;
    fs::remove_all(folder.path / "f");
    // Every character of every text has a face, its item's or a fallback: none draws as a box.
    auto read = ParseShow(ReadText(examples / show), (examples / show).string(), Show{});
    ASSERT_TRUE(std::holds_alternative<Show>(read)) << show;
    for (const ShowItem& item : std::get<Show>(read).items) {
      const bool bold = item.item.fontStyle & kBold, italic = item.item.fontStyle & kItalic;
      for (std::size_t at = 0; at < item.text.size();) {
        const char32_t cp = NextCharacter(item.text, at);
        if (cp < 0x20) continue;
        EXPECT_TRUE(fonts.Fallback(item.item.fontFace.Trimmed(), bold, italic, cp))
            << show << ": no face has U+" << std::hex << static_cast<std::uint32_t>(cp);
      }
    }
  }
}

// The pixel word of the middle of each frame of a run, by pass (0: no frame at that pass).
std::vector<std::uint32_t> MiddleWords(const ScratchFolder& folder, std::vector<std::string> args,
                                       std::int64_t passes, std::string& err) {
  const fs::path frames = folder.path / "frames";
  fs::remove_all(frames);
  fs::create_directory(frames);
  args.insert(args.end(), {"--headless", "64x36", "--frames", std::to_string(passes),
                           "--dump-frames", "frames", "--show", "plain.toml"});
  const Outcome o = RunVetrina(folder, args);
  EXPECT_EQ(o.code, 0) << o.err;
  err = o.err;
  std::vector<std::uint32_t> words(static_cast<std::size_t>(passes) + 1, 0);
  for (std::int64_t pass = 1; pass <= passes; ++pass) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(pass));
    const PixelBuffer frame = ReadPng((frames / name).string());
    if (!frame.Empty()) words[static_cast<std::size_t>(pass)] = frame.At(32, 18);
  }
  return words;
}

// Three pictures of one colour each and a file that is no picture between them, shown in turn
// by the keys and by the interval, from a folder or from --picture given for each.
TEST(ShowRun, ASlideshowStepsWithTheKeysAndSkipsABadPicture) {
  ScratchFolder folder;
  fs::create_directory(folder.path / "pictures");
  const std::pair<const char*, std::uint32_t> pictures[] = {
      {"1.png", 0xC00000}, {"2.png", 0x00C000}, {"3.png", 0x0000C0}};
  for (const auto& [name, word] : pictures) {
    // 63 x 33 at the width of 64: an odd height, so the stretched band is never empty.
    const std::vector<std::uint32_t> words(32 * 17, word);
    ASSERT_TRUE(WritePng((folder.path / "pictures" / name).string(), 32, 17, words.data()));
  }
  folder.Write("pictures/2b.jpg", "no picture");
  folder.Write("pictures/.hidden.png", "left out");
  // No items, and the picture stretched over the whole canvas: its colour in the middle.
  folder.Write("plain.toml", "item = []\n[background]\ntype = -1\n");
  folder.Write("keys", "3 key right\n5 key o\n6 key right\n9 key right\n12 key left\n");
  // As start-up prepares a picture: red and blue times 1.2.
  constexpr std::uint32_t kRed = 0xE60000, kGreen = 0x00C000, kBlue = 0x0000E6;
  const std::vector<std::string> each = {"--picture",      "pictures/1.png", "--picture",
                                         "pictures/2.png", "--picture",      "pictures/2b.jpg",
                                         "--picture",      "pictures/3.png"};
  for (const auto& args : {std::vector<std::string>{"--picture", "pictures"}, each}) {
    auto keyed = args;
    keyed.insert(keyed.end(), {"--script", "keys", "--interval", "1000"});
    std::string err;
    const auto words = MiddleWords(folder, keyed, 14, err);
    EXPECT_EQ(words[2], kRed);
    EXPECT_EQ(words[4], kGreen);
    EXPECT_EQ(words[5], 0u);         // "o" shows no frame of its own
    EXPECT_EQ(words[6], 0xFF3FFFu);  // the negative of the green
    EXPECT_EQ(words[7], kBlue);      // afresh, past the file that is no picture
    EXPECT_EQ(words[10], kRed);      // round to the first
    EXPECT_EQ(words[13], kBlue);     // and back with Left
    EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
    EXPECT_NE(err.find("cannot read the picture pictures/2b.jpg: not a picture"), std::string::npos)
        << err;
  }
  // Each picture for 0.1 s of the virtual clock: the same passes in every run.
  std::string err;
  const auto timed = MiddleWords(folder, {"--picture", "pictures", "--interval", "0.1"}, 24, err);
  std::vector<std::pair<std::uint32_t, int>> turns;  // colour, passes
  for (std::size_t pass = 1; pass < timed.size(); ++pass) {
    if (turns.empty() || turns.back().first != timed[pass]) turns.emplace_back(timed[pass], 0);
    ++turns.back().second;
  }
  ASSERT_GE(turns.size(), 4u);
  EXPECT_EQ(turns[0].first, kRed);
  EXPECT_EQ(turns[1].first, kGreen);
  EXPECT_EQ(turns[2].first, kBlue);
  EXPECT_EQ(turns[3].first, kRed);
  EXPECT_EQ(turns[1].second, turns[2].second);
  EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
  // A damaged picture, shown as far as it goes, is named the first time it comes only.
  // A 32 x 17 TGA of 24 bits, top row first, cut after its first rows.
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 17, 0, 24, 0x20};
  tga.append(32 * 3 * 4, '\x60');
  folder.Write("cut.tga", tga);
  MiddleWords(folder, {"--picture", "pictures/1.png", "--picture", "cut.tga", "--interval", "0.1"},
              24, err);
  EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
  EXPECT_NE(err.find("the picture cut.tga is "), std::string::npos) << err;
}

}  // namespace
}  // namespace vetrina
