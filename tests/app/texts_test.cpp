/*
 * Checks the texts that the scrolling items show: the joined one-line strings, the lists split at
 * line ends, and how FillScrollItems puts both into a Scene. The small cases use literal input and
 * always run, while the cases on the supplied prose read it from the embedded resource and skip
 * themselves if it is empty. Prose and Entries turn resource bytes and a LineList into plain
 * strings and vectors, so a failed comparison prints readable values.
 */
#include "app/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up.h"
#include "scene/scroll_item.h"
#include "system/resources.h"

namespace vetrina {
namespace {

std::string Prose() {
  const auto bytes = FindResource(ResourceKind::RawData, 1);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// LineList counts from 1 and Upper() is its last valid index, so the loop includes it; the vector
// returned counts from 0.
std::vector<std::string> Entries(const LineList& list) {
  std::vector<std::string> entries;
  for (std::int32_t i = 1; i <= list.Upper(); ++i) entries.push_back(list[i]);
  return entries;
}

TEST(Texts, PoemIsTitleAndFragmentsInOneLine) {
  const std::string poem = PoemText();
  EXPECT_EQ(poem.size(), 106u);
  EXPECT_EQ(poem.substr(0, 12), "* IMMAGINE *");
  // The first fragment follows the 12-character title with no space between them.
  EXPECT_EQ(poem.substr(12, 15), kPoemFragments[0]);
  EXPECT_EQ(poem.back(), '.');
  // The first four fragments carry their own trailing space, which keeps the words apart when they
  // are joined.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(kPoemFragments[i].back(), ' ') << i;
}

TEST(Texts, ProseLineJoinsLinesThenDropsDashes) {
  struct Case {
    std::string in, out;
  };
  // Each CR LF becomes one space and dashes then vanish, so "--" on a line of its own still leaves
  // its line end's space: "a-b", "--" gives "ab" and two spaces.
  const Case cases[] = {
      {"ab\r\ncd\r\n", "ab cd "},
      {"a-b\r\n--\r\n", "ab  "},
      {"\r\r\n\n", "\r \n"},  // pairs are taken from the left and never overlap
      {"x\r-\ny", "x\r\ny"},  // a dash between CR and LF goes after the pairs are joined
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProseLine(c.in), c.out) << c.in;
}

TEST(Texts, SuppliedProseGivesOneLineOf1390) {
  const std::string prose = Prose();
  if (prose.empty()) GTEST_SKIP() << "the prose resource is not embedded in this build";
  const std::string line = ProseLine(prose);
  EXPECT_EQ(line.size(), 1390u);
  EXPECT_EQ(line.find_first_of("\r\n-"), std::string::npos);
  // The three spaces come from three line ends: after the title, after the row of dashes that is
  // dropped, and after the empty line.
  EXPECT_EQ(line.substr(13, 3), "   ");  // the title, then three spaces, then the prose
  EXPECT_NE(line[16], ' ');
  EXPECT_EQ(line.back(), ' ');
}

TEST(Texts, LineLists) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  };
  // Only CR LF separates entries, so n pairs give n + 1 entries: a final line end adds an empty
  // one, and empty text is still one entry.
  const Case cases[] = {
      {"credit", CreditText(), {"www.vetrina.example", "2012"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"final line end", "a\r\nb\r\n", {"a", "b", ""}},
      {"lone CR", "a\rb\r\nc", {"a\rb", "c", ""}},
      {"empty entries", "\r\n\r\n", {"", "", ""}},
      {"empty text", "", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Entries(MakeLineList(c.text)), c.entries) << c.name;
}

TEST(Texts, HelpListWordForWord) {
  const std::vector<std::string> expected = {
      "Help (spazio=pausa)",
      "0 --> tipo  0=",
      "1 --> tipo  1=",
      "7 --> tipo -3=effetto speciale",
      "8 --> tipo -2=effetto speciale",
      "9 --> tipo -1=effetto speciale",
      "",
      "q --> riparte lo scrolling da 0",
      "w --> flip verticale",
      "e --> flip orizzontale",
      "r --> specchio orizzontale",
      "t --> specchio verticale",
      "z --> 180 gradi",
      "u --> sfuoca1",
      "i --> rimette originale",
      "o --> negativo",
      "a --> sfuoca2",
      "s --> nero su acqua",
      "d --> grigio",
      "f --> bianco e nero",
      "g --> color grigio",
      "h --> color stop",
      "",
  };
  // The last expected entry is empty because the help text ends with a line end.
  EXPECT_EQ(Entries(MakeLineList(HelpText())), expected);
}

TEST(Texts, SuppliedProseListHas27Entries) {
  const std::string prose = Prose();
  if (prose.empty()) GTEST_SKIP() << "the prose resource is not embedded in this build";
  const auto lines = Entries(MakeLineList(prose));
  ASSERT_EQ(lines.size(), 27u);
  // Unlike ProseLine, the list keeps the dashes, here as a row as long as the title.
  EXPECT_EQ(lines[1], std::string(13, '-'));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3].size(), 61u);
  EXPECT_EQ(lines[24].size(), 42u);
  EXPECT_EQ(lines[25].size(), 28u);
  EXPECT_EQ(lines[26], "");
}

TEST(Texts, ScrollItemsGetTheirTextsInTableOrder) {
  GraphicWindow facility;
  Scene scene(facility);
  scene.DesktopHeight = 1080;
  // One short prose feeds two places: joined without its dash in ScrollTexts[2], and split with
  // the dash kept in ScrollLines[0].
  FillScrollItems(scene, "T\r\n-\r\n\r\nuno\r\n");
  EXPECT_EQ(scene.ScrollTexts[0], kMotto);
  EXPECT_EQ(scene.ScrollTexts[1], PoemText());
  EXPECT_EQ(scene.ScrollTexts[2], "T   uno ");
  EXPECT_EQ(scene.ScrollTexts[3], "UNA SOLA VOLTA");
  EXPECT_EQ(scene.ScrollTexts[4], "LOOP A SPARIZIONE");
  EXPECT_EQ(Entries(scene.ScrollLines[0]), (std::vector<std::string>{"T", "-", "", "uno", ""}));
  EXPECT_EQ(scene.ScrollLines[1], MakeLineList(CreditText()));
  EXPECT_EQ(scene.ScrollLines[2], MakeLineList(HelpText()));
  const char* ids[] = {"do1", "do2", "do3", "do4", "do5", "dv1", "dv2", "dv3"};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(scene.ScrollItems[i].id.Trimmed(), ids[i]);
  // Without a layout scale the help column starts 100 above the desktop height: 1080 - 100.
  EXPECT_EQ(scene.ScrollItems[7].offset, 980.0f);
}

// A screensaver's preview: no help column, and its top scaled with the window (200 of 1080).
TEST(Texts, ThePreviewLayoutDropsOrScalesTheHelpColumn) {
  GraphicWindow facility;
  Scene scene(facility);
  scene.DesktopHeight = 200;
  FillScrollItems(scene, "", {.helpColumn = false, .layoutScale = [] { return 200.0 / 1080; }});
  // Hiding only sets a flag; the item's offset is still worked out, as the next check shows.
  EXPECT_EQ(scene.HelpHidden, 1);
  EXPECT_EQ(scene.ScrollItems[7].offset, 181.0f);  // 100 x 0.185, rounded: 19 from the top
  // Filling the same scene again must clear the flag left by the first call.
  FillScrollItems(scene, "", {.helpColumn = true, .layoutScale = [] { return 200.0 / 1080; }});
  EXPECT_EQ(scene.HelpHidden, 0);
  EXPECT_EQ(scene.ScrollLines[2], MakeLineList(HelpText()));
}

TEST(Texts, MissingProseGivesEmptyLineAndOneEmptyEntry) {
  GraphicWindow facility;
  Scene scene(facility);
  FillScrollItems(scene, "");
  EXPECT_EQ(scene.ScrollTexts[2], "");
  EXPECT_EQ(scene.ScrollLines[0], LineList());
}

}  // namespace
}  // namespace vetrina
