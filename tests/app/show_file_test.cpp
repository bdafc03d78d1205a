/*
 * Checks how the TOML text of a show becomes a Show, how a Show is printed as text again, and how
 * it fills a Scene. Parsed is the usual way in: it reads a text over the built-in show and turns a
 * ShowError into a test failure. Where the error itself is wanted, or another base, the tests call
 * ParseShow directly. The file name passed along need not exist; it is quoted in messages, and its
 * folder is put before the relative paths in the text.
 */
#include "app/show_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/show.h"
#include "run_vetrina.h"
#include "scroll/scroll.h"

namespace vetrina {
namespace {

using namespace vetrina::testing;

// ADD_FAILURE marks the test as failed but does not stop it, and an empty Show comes back. Callers
// therefore check the number of items, or use at(), before they reach into the list.
Show Parsed(std::string_view text, const std::string& file = "show.toml") {
  auto read = ParseShow(text, file, BuiltInShow());
  if (const auto* error = std::get_if<ShowError>(&read)) ADD_FAILURE() << error->message;
  return std::get_if<Show>(&read) ? std::get<Show>(read) : Show{};
}

TEST(ShowFile, ThePrintedBuiltInShowReadsBackTheSame) {
  const Show builtIn = BuiltInShow();
  const std::string printed = PrintShow(builtIn);
  EXPECT_EQ(Parsed(printed), builtIn) << printed;
  // Read against an empty base as well: every value is in the text, none taken from the base.
  auto alone = ParseShow(printed, "show.toml", Show{});
  ASSERT_TRUE(std::holds_alternative<Show>(alone));
  EXPECT_EQ(std::get<Show>(alone), builtIn);
  // The same for a show that uses the other forms: plain colours, no items, no music, pictures.
  Show other = builtIn;
  // Plain colours are kept as negative numbers, so the sign has to survive printing and reading.
  other.items[0].item.colour = -0x123456;
  // 0.1 has no exact binary form; the printed digits must still read back as the very same float.
  other.items[0].item.speed = 0.1f;
  other.items[1].item.shadowColour = 0x0000FF;
  // A tab, quotes and a backslash must be escaped in a TOML string for the text to come back
  // unchanged.
  other.items[2].text = "tab\there \"quoted\" back\\slash";
  other.items.resize(3);
  other.music = {MusicSource::None, {}};
  other.background = {{"a b.jpg", "c.png"}, 2.5, -2};
  EXPECT_EQ(Parsed(PrintShow(other)), other);
  // Parsed starts from the built-in show, where a left-out list of items means the built-in ones.
  // The printed text must therefore say outright that there are none.
  Show empty;
  empty.music = {MusicSource::File, "/m/song.ogg"};
  EXPECT_EQ(Parsed(PrintShow(empty)), empty) << PrintShow(empty);
}

TEST(ShowFile, KeysLeftOutTakeTheBuiltInValues) {
  EXPECT_EQ(Parsed("# nothing\n"), BuiltInShow());
  // An item named like a built-in one starts from it; any other from a new item.
  const Show show = Parsed(R"(
music = "tunes/song.ogg"
[background]
picture = "p.jpg"
[[item]]
id = "dv1"
speed = 5
[[item]]
text = "uno\ndue"
direction = "down"
colour = "#FF8000"
shadow = "#0000FF"
style = ["italic", "bold"]
size = 30
rocking = true
offset = "height - 2.5"
help = true
[[item]]
text = "one\nline"
)",
                           "shows/mine.toml");
  EXPECT_EQ(show.music.source, MusicSource::File);
  // Relative paths start from the show file's folder, not the working directory: "tunes/song.ogg"
  // in shows/mine.toml becomes shows/tunes/song.ogg.
  EXPECT_EQ(show.music.file, "shows/tunes/song.ogg");
  EXPECT_EQ(show.background.pictures, std::vector<std::string>{"shows/p.jpg"});
  // The text has a [background] table without seconds, so the built-in value stays: a table
  // replaces only the keys it names.
  EXPECT_EQ(show.background.seconds, 20);
  ASSERT_EQ(show.items.size(), 3u);
  // The built-in item of the same id is the starting point; speed is the one field that may differ
  // from it.
  ShowItem dv1 = BuiltInShow().items[5];
  dv1.item.speed = 5;
  EXPECT_EQ(show.items[0], dv1);
  const ShowItem& mine = show.items[1];
  // An item without an id is named after its place in the file, counted from 1.
  EXPECT_EQ(mine.item.id.Trimmed(), "item2");
  EXPECT_EQ(mine.item.direction.View(), "d");
  EXPECT_EQ(mine.item.placement.View(), "c");
  // "#FF8000" has red FF, green 80 and blue 00. With red in the low byte that is 0x0080FF, negated
  // because the colour is plain.
  EXPECT_EQ(mine.item.colour, -0x0080FF);  // plain, red in the low byte
  // The shadow has the same byte order but no negation: blue "#0000FF" becomes 0xFF0000. That
  // leaves -1 free to mean no shadow, as the last item shows.
  EXPECT_EQ(mine.item.shadowColour, 0xFF0000);
  EXPECT_EQ(mine.item.fontStyle, 3);
  EXPECT_EQ(mine.item.fontSize, -30);
  // "height - 2.5" is split into a flag and the signed distance; the height itself comes in only
  // when a scene is filled.
  EXPECT_TRUE(mine.offsetFromHeight);
  EXPECT_EQ(mine.item.offset, -2.5f);
  EXPECT_TRUE(mine.help);
  EXPECT_EQ(mine.text, "uno\r\ndue");         // a column's lines end in CR LF
  EXPECT_EQ(show.items[2].text, "one line");  // a band is one line
  EXPECT_EQ(show.items[2].item.shadowColour, -1);
  // An empty list given on purpose removes all items, unlike a text that does not mention items.
  EXPECT_TRUE(Parsed("item = []\n").items.empty());
}

TEST(ShowFile, TextsFromFilesAndFolders) {
  ScratchFolder folder;
  folder.Write("lines.txt", "alfa\nbeta\n");
  std::filesystem::create_directory(folder.path / "pictures");
  // Written out of order, since the expected list has the folder's files sorted by name, after the
  // single picture. Empty files will do, as reading the show takes just their names.
  for (const char* name : {"b.png", "a.jpg", "c.gif"})
    folder.Write(std::string("pictures/") + name, "");
  const std::string file = (folder.path / "show.toml").string();
  const Show show = Parsed(
      "[background]\npicture = \"first.jpg\"\nfolder = \"pictures\"\n"
      "[[item]]\ndirection = \"up\"\nfile = \"lines.txt\"\n",
      file);
  // The line end that closes the text file is kept and turned into CR LF like the one between the
  // lines.
  EXPECT_EQ(show.items.at(0).text, "alfa\r\nbeta\r\n");
  const std::string p = (folder.path / "pictures").string();
  EXPECT_EQ(show.background.pictures,
            (std::vector<std::string>{(folder.path / "first.jpg").string(), p + "/a.jpg",
                                      p + "/b.png", p + "/c.gif"}));
}

TEST(ShowFile, AWrongFileIsOneLineWithPlaceKeyAndWhatWasExpected) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Lines, columns and item numbers count from 1. An unknown key is reported where the key starts,
  // a wrong value where the value starts: in size = "big" the value begins at column 8. In the
  // style list the place is that of the wrong element, "fat" at column 18. A near miss such as
  // colur gets a suggestion, zzz gets none.
  const Case cases[] = {
      {"[[item]]\ncolur = \"#FFFFFF\"\n",
       "s.toml:2:1: item[1].colur: unknown key; expected one of id, direction, placement, text, "
       "file, face, size, rocking, style, colour, ramp, shadow, speed, once, vanish, offset, "
       "help (did you mean 'colour'?)"},
      {"musik = false\n",
       "s.toml:1:1: musik: unknown key; expected one of music, background, item (did you mean "
       "'music'?)"},
      {"zzz = 1\n", "s.toml:1:1: zzz: unknown key; expected one of music, background, item"},
      {"[background]\nsecond = 3\n", "s.toml:2:1: background.second: unknown key"},
      {"[[item]]\n[[item]]\nsize = \"big\"\n",
       "s.toml:3:8: item[2].size: expected a whole number of points from 1 to 1000"},
      {"[[item]]\nsize = 0\n", "s.toml:2:8: item[1].size: expected a whole number"},
      {"[[item]]\ncolour = \"#12345\"\n",
       "s.toml:2:10: item[1].colour: expected a colour \"#RRGGBB\""},
      {"[[item]]\ncolour = \"#123456\"\nramp = \"#123456\"\n",
       "s.toml:3:8: item[1].ramp: expected either colour or ramp, not both"},
      {"[[item]]\nshadow = true\n", "item[1].shadow: expected a colour \"#RRGGBB\", or false"},
      {"[[item]]\ndirection = \"sideways\"\n",
       "s.toml:2:13: item[1].direction: expected one of left, right, up, down"},
      {"[[item]]\ndirection = \"up\"\nplacement = \"top\"\n",
       "item[1].placement: expected one of left, centre, right"},
      {"[[item]]\nplacement = \"left\"\n",
       "item[1].placement: expected one of top, centre, bottom"},
      {"[[item]]\nstyle = [\"bold\", \"fat\"]\n", "s.toml:2:18: item[1].style: expected a list"},
      {"[[item]]\nspeed = -1\n", "item[1].speed: expected a number from 0 to 1000"},
      {"[[item]]\noffset = \"width - 3\"\n", "item[1].offset: expected pixels, or \"height\""},
      {"[[item]]\nonce = 1\n", "s.toml:2:8: item[1].once: expected true or false"},
      {"[[item]]\nid = \"a name longer than twenty\"\n", "item[1].id: expected a name of 1 to 20"},
      {"[[item]]\nface = \"\"\n", "item[1].face: expected a font's name of 1 to 31 bytes of UTF-8"},
      {"[[item]]\ntext = \"a\"\nfile = \"b\"\n", "s.toml:3:8: item[1].file: expected either"},
      {"[[item]]\nfile = \"absent.txt\"\n",
       "item[1].file: expected a text file that can be read (No such file or directory)"},
      {"[background]\ntype = 7\n", "s.toml:2:8: background.type: expected 0, 1, -1, -2 or -3"},
      {"[background]\nseconds = 0\n", "background.seconds: expected a number from 0.1 to 86400"},
      {"[background]\nfolder = \"absent\"\n", "background.folder: expected a folder that can"},
      {"[background]\npicture = []\n", "background.picture: expected a file in quotes, or a list"},
      {"background = 3\n", "s.toml:1:14: background: expected a table, [background]"},
      {"item = 3\n", "s.toml:1:8: item: expected tables, [[item]]"},
      {"music = 3\n", "s.toml:1:9: music: expected a file in quotes, or false for none"},
      {"[[item]]\nsize = 12\nsize = 13\n", "s.toml:3:8: "},  // TOML's own errors
      {"text = \"unterminated\n", "s.toml:1:"},
  };
  for (const Case& c : cases) {
    auto read = ParseShow(c.text, "s.toml", BuiltInShow());
    const auto* error = std::get_if<ShowError>(&read);
    // ASSERT, because the checks below read through this pointer.
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_TRUE(error->message.starts_with("s.toml:") ||
                error->message.find("s.toml:") != std::string::npos)
        << error->message;
    // Rows may give just a part of the message, so some leave out the place or the end.
    EXPECT_NE(error->message.find(c.message), std::string::npos)
        << c.text << "\n  gave: " << error->message;
    // Holds for the TOML parser's own errors too, the last two rows of the table.
    EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
  }
}

TEST(ShowFile, FillsTheSceneInTableOrderWithTheHelpItem) {
  GraphicWindow facility;
  Scene scene(facility);
  // Set before the items are filled in, because an offset measured from the height is worked out
  // at that moment.
  scene.DesktopHeight = 300;
  const Show show = Parsed(R"(
[[item]]
direction = "up"
text = "a\nb"
[[item]]
text = "band"
[[item]]
id = "dv3"
[[item]]
direction = "right"
text = "second"
)");
  FillScrollItems(scene, show);
  ASSERT_EQ(scene.ScrollItems.size(), 4u);
  // Bands that run left or right put their text here, and columns that run up or down put theirs
  // in ScrollLines. The four items alternate between the two, so each list must keep the order of
  // the file.
  EXPECT_EQ(scene.ScrollTexts, (std::vector<std::string>{"band", "second"}));
  ASSERT_EQ(scene.ScrollLines.size(), 2u);
  EXPECT_EQ(scene.ScrollLines[0], MakeLineList("a\r\nb"));
  // An index into ScrollItems, counted from 0: the third table, dv3, brings the help flag from the
  // built-in item.
  EXPECT_EQ(scene.HelpItem, std::optional<std::size_t>(2));
  // The built-in offset of dv3 is measured from the height; on a desktop 300 high it comes to 200.
  EXPECT_EQ(scene.ScrollItems[2].offset, 200.0f);
}

}  // namespace
}  // namespace vetrina
