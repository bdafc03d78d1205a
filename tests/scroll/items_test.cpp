/*
 * Checks the data side of the scroller without opening a window: fixed-width text fields, the item
 * table, cutting a text into lines, the step that enters an item, and the font request made from
 * it. The tests run tables of inputs through plain functions and compare the results field by
 * field, with a trace naming the failing row where the checks are many.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroll/item_frame.h"
#include "scroll/scroll.h"

namespace vetrina {
namespace {

TEST(FixedText, KeepsItsFirstCharactersAndPadsWithSpaces) {
  const FixedText<1> placement("sinistra");
  EXPECT_EQ(placement.View(), "s");
  const FixedText<6> face("ab");
  EXPECT_EQ(face.View(), "ab    ");
  const FixedText<6> spaces("  a b ");
  EXPECT_EQ(spaces.Trimmed(), "a b");
  EXPECT_EQ(FixedText<4>("    ").Trimmed(), "");
  EXPECT_EQ(FixedText<4>().View(), "    ");
}

TEST(ScrollItems, TheConfiguredTable) {
  struct Row {
    const char* id;
    char direction, placement;
    const char* face;
    std::int32_t fontSize, fontStyle;
    // Unsigned because 0xFF000001 does not fit a signed 32-bit integer; the check casts it, so the
    // bits are compared and the item holds a negative number.
    std::uint32_t colour;
    std::int32_t shadowColour;
    float speed;
    std::int32_t once, vanish;
  };
  const Row rows[] = {
      {"do1", 'l', 'a', "Charlemagne std", -40, 1, 0xFFFFFF, -1, 2.0f, 0, 1},
      {"do2", 'l', 'c', "Lithos Pro Regular", 62, 1, 0x00FF00, 0, 3.0f, 0, 0},
      {"do3", 'r', 'b', "Charlemagne std", 18, 1, 0x60A4F4, 0, 4.0f, 0, 0},
      {"do4", 'r', 'b', "Lithos Pro Regular", 62, 1, 0xAACD66, 0, 3.0f, 1, 1},
      {"do5", 'r', 'a', "Lithos Pro Regular", -62, 1, 0x71B33C, 0, 3.0f, 0, 1},
      {"dv1", 'u', 'c', "Charlemagne std", -26, 1, 0x000000, 0xFFFFFF, 1.0f, 1, 1},
      {"dv2", 'd', 'c', "Charlemagne std", -64, 1, 0x000000, 0xFFFFFF, 2.0f, 0, 0},
      {"dv3", 'u', 's', "Lucida console", 10, 0, 0xFF000001, 0x0000FF, 0.0f, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ScrollItem item;
    // Stale run state, so that the checks at the end of the loop prove that filling an item also
    // resets started, finished and offset.
    item.started = item.finished = 1;
    item.offset = 5;
    FillScrollItem(item, r.id);
    EXPECT_EQ(item.id.Trimmed(), r.id);
    EXPECT_EQ(item.direction.View(), std::string(1, r.direction));
    EXPECT_EQ(item.placement.View(), std::string(1, r.placement));
    EXPECT_EQ(item.fontFace.Trimmed(), r.face);
    EXPECT_EQ(item.fontFace.View().size(), 32u);
    EXPECT_EQ(item.fontSize, r.fontSize);
    EXPECT_EQ(item.fontStyle, r.fontStyle);
    EXPECT_EQ(item.colour, static_cast<std::int32_t>(r.colour));
    EXPECT_EQ(item.shadowColour, r.shadowColour);
    EXPECT_EQ(item.speed, r.speed);
    EXPECT_EQ(item.once, r.once);
    EXPECT_EQ(item.vanish, r.vanish);
    EXPECT_EQ(item.started, 0);
    EXPECT_EQ(item.finished, 0);
    EXPECT_EQ(item.offset, 0.0f);
  }
  ScrollItem unknown;
  // An id outside the table must leave the item as it was; a fill that set defaults before looking
  // up the id would lose this 7.
  unknown.colour = 7;
  FillScrollItem(unknown, "dv9");
  EXPECT_EQ(unknown.colour, 7);
}

TEST(LineLists, CutAtCrLfWithOneIndexPerCr) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::int32_t last;
  };
  // The upper bound is the number of CRs plus one, but only CR LF cuts. In the fourth text two CRs
  // give three entries and the single cut fills two, so entry 3 stays empty. LastLine gives the
  // highest entry with text, or 0 when there is none.
  const Case cases[] = {
      {"a\r\nb", {"a", "b"}, 2},
      {"a\r\nb\r\n", {"a", "b", ""}, 2},
      {"a\r\n\r\nc\r\n", {"a", "", "c", ""}, 3},
      {"a\rb\r\nc", {"a\rb", "c", ""}, 2},  // a lone CR: an index but no cut
      {"", {""}, 0},
      {"\r\n\r\n", {"", "", ""}, 0},
  };
  for (const Case& c : cases) {
    const LineList list = MakeLineList(c.text);
    ASSERT_EQ(list.Upper(), static_cast<std::int32_t>(c.lines.size())) << c.text;
    for (std::int32_t i = 1; i <= list.Upper(); ++i) EXPECT_EQ(list[i], c.lines[i - 1]) << i;
    EXPECT_EQ(LastLine(list), c.last);
  }
}

TEST(EntryStep, SkipsOnlyFinishedOnePassItems) {
  struct Case {
    std::int32_t finished, once;
    bool goesOn;
    std::int32_t finishedAfter;
  };
  // Entry is refused only when finished and once are both set, and finished then stays 1. A
  // finished item that repeats is entered with finished back at 0.
  const Case cases[] = {{1, 1, false, 1}, {1, 0, true, 0}, {0, 1, true, 0}, {0, 0, true, 0}};
  for (const Case& c : cases) {
    ScrollItem item;
    item.finished = c.finished;
    item.once = c.once;
    EXPECT_EQ(EnterItem(item), c.goesOn) << c.finished << c.once;
    EXPECT_EQ(item.finished, c.finishedAfter);
  }
}

TEST(ItemFont, RocksOnlyNegativeSizesAndTrimsTheFace) {
  struct Case {
    std::int32_t fontSize;
    float offset;
    std::int32_t points, angle;
  };
  // The angles of negative sizes follow 100 x sin(offset / 100): offset 100 gives 84.1, so 84, and
  // 471.2 gives -100. Positive sizes and 0 stay level. Points are the size without its sign, with
  // 8 standing in for 0.
  const Case cases[] = {
      {-40, 100.0f, 40, 84},   {-40, -100.0f, 40, -84}, {40, 100.0f, 40, 0},
      {-26, 157.0f, 26, 100},  {0, 100.0f, 8, 0},       {-64, 0.0f, 64, 0},
      {-10, 471.2f, 10, -100},
  };
  for (const Case& c : cases) {
    ScrollItem item;
    item.fontSize = c.fontSize;
    item.offset = c.offset;
    item.fontStyle = 3;
    item.fontFace = "  Lucida console";
    const FontRequest r = ItemFontRequest(item);
    EXPECT_EQ(r.points, c.points) << c.fontSize;
    EXPECT_EQ(r.angle, c.angle) << c.fontSize << " " << c.offset;
    EXPECT_EQ(r.face, "Lucida console");
    EXPECT_EQ(r.style, 3);
    EXPECT_EQ(r.charSet, 0);
    EXPECT_EQ(r.pitchAndFamily, 0);
  }
  ScrollItem wide;
  // Fills all 32 characters of the field, leaving no padding to trim; the request keeps 31 of
  // them.
  wide.fontFace = std::string(32, 'F');
  EXPECT_EQ(ItemFontRequest(wide).face, std::string(31, 'F'));
}

}  // namespace
}  // namespace vetrina
