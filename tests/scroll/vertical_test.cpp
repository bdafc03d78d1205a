/*
 * Checks the moving column: first the pure arithmetic of line colours and places, then whole
 * frames drawn on a headless stage. A frame test sets an item's offset, calls the renderer once or
 * repeatedly, and looks at the painted box, the new offset and the finished flag. Line i has its
 * top at H - offset + (i - 1) x line height, so a growing offset moves the column up and a
 * shrinking one moves it down. The last tests cover what the horizontal and vertical renderers
 * share: key handling, and ignoring directions that are not theirs.
 */
#include <gtest/gtest.h>

#include <string>

#include "scroll/scroll.h"
#include "stage.h"

namespace vetrina {
namespace {

using test::Box;
using test::kPlainWhite;
using test::PlainItem;
using test::Stage;

TEST(LineColours, FadeAboveTheMiddleAndGreyBelow) {
  struct Case {
    double y, H;
    std::int32_t c1, c2;
  };
  // With t = 2y / H, c1 fades out above the middle: bytes 1 and 2 are 255 x (1 - t) and byte 0 is
  // just 1 - t. Below the middle c2 has 255 x (t - 1) in all three bytes, so t = 1.5 gives 127.5,
  // rounded to 128 or 0x80. Results are clamped to 255, which also settles the infinite t of a
  // zero height.
  const Case cases[] = {
      {0, 100, 0xFFFF01, 0},     // t = 0: bytes (1, 255, 255)
      {25, 100, 0x808000, 0},    // t = 0.5: 127.5 to 128, 0.5 to 0
      {50, 100, 0, 0},           // the middle: both black
      {75, 100, 0, 0x808080},    // t = 1.5
      {100, 100, 0, 0xFFFFFF},   // the bottom edge
      {-50, 100, 0xFFFF02, 0},   // above the top: clamped to 255, byte 0 = 2
      {33.3, 100, 0x555500, 0},  // t = 0.666 in single precision: 85.17
      {10, 0, 0, 0xFFFFFF},      // no height: t infinite
  };
  for (const Case& c : cases) {
    const LineColours colours = HeightColours(c.y, c.H);
    EXPECT_EQ(colours.c1, c.c1) << c.y << " of " << c.H;
    EXPECT_EQ(colours.c2, c.c2) << c.y << " of " << c.H;
  }
}

TEST(LinePlacement, LeftCentredRight) {
  struct Case {
    char placement;
    double W, wi;
    bool drawn;
    std::int32_t x, shadowX;
  };
  // Centring rounds the width first and then halves in whole numbers: 96.5 becomes 96, and (100 -
  // 96) / 2 is 2. On the right the position is rounded after the subtraction, separately for text
  // and shadow, so the shadow can lie 2 pixels away instead of 1.
  const Case cases[] = {
      {'s', 300, 50, true, 10, 11},     {'c', 300, 50, true, 125, 126},
      {'c', 100, 105, true, -2, -1},     // wider than the window: -5 / 2 cut towards zero
      {'c', 100, 96.5, true, 2, 3},      // 96.5 rounds to 96
      {'d', 300, 49.5, true, 250, 252},  // 250.5 and 251.5 rounded half to even
      {'x', 300, 50, false, 0, 0},      {'\0', 300, 50, false, 0, 0},
  };
  for (const Case& c : cases) {
    const ColumnPlace place = PlaceLine(c.placement, c.W, c.wi);
    EXPECT_EQ(place.drawn, c.drawn) << c.placement;
    // An undrawn line has no meaningful position, so x and shadowX are not compared.
    if (!c.drawn) continue;
    EXPECT_EQ(place.x, c.x) << c.placement << " " << c.W << " " << c.wi;
    EXPECT_EQ(place.shadowX, c.shadowX) << c.placement << " " << c.W << " " << c.wi;
  }
}

constexpr std::int32_t kW = 300, kH = 200;

ScrollItem ColumnItem(const char* direction, const char* placement) {
  ScrollItem item = PlainItem(direction, placement);
  item.speed = 3;
  return item;
}

TEST(VerticalScroll, LinesKeepTheirPlacesAroundAnEmptyLine) {
  Stage stage(kW, kH);
  ScrollItem item = ColumnItem("u", "sinistra");
  const std::int32_t h = RoundHalfEven(stage.Measure(item, "X").height);
  item.offset = static_cast<float>(kH - 20);  // line 1 at y = 20
  ScrollVertical(stage.scene, MakeLineList("\r\n\r\nX\r\n"), item);
  const Box box = stage.Painted();
  ASSERT_TRUE(box.painted);
  EXPECT_GE(box.top, 20 + 2 * h);
  EXPECT_LT(box.bottom, 20 + 3 * h);
  EXPECT_GE(box.left, 10);
  // The frame is drawn at offset 180 and the speed of 3 is added afterwards: 183 is 200 - 17.
  EXPECT_FLOAT_EQ(item.offset, kH - 17.0f);
}

TEST(VerticalScroll, EndsAPassOnceTheLastLineHasLeft) {
  Stage stage(kW, kH);
  const ScrollItem probe = ColumnItem("u", "c");
  const double h = stage.Measure(probe, "Ab").height;
  const LineList two = MakeLineList("Ab\r\nCd\r\n");
  const LineList none = MakeLineList("\r\n\r\n");
  struct Case {
    const char* name;
    // Only a reference, so the two lists above must outlive the table.
    const LineList& lines;
    double before, after;
    std::int32_t finished;
  };
  const Case cases[] = {
      {"at the start nothing shows", two, 0, 3, 0},
      {"last line still in view", two, 2 * h + kH - 1, 2 * h + kH + 2, 0},
      {"last line gone", two, 2 * h + kH, 0, 1},
      {"no lines, below H", none, kH - 1, kH + 2, 0},
      {"no lines, at H", none, kH, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage.Blank();
    ScrollItem item = probe;
    item.offset = static_cast<float>(c.before);
    ScrollVertical(stage.scene, c.lines, item);
    EXPECT_FLOAT_EQ(item.offset, static_cast<float>(c.after));
    EXPECT_EQ(item.finished, c.finished);
    if (c.before == 0) {
      EXPECT_FALSE(stage.Painted().painted);
    }
  }
}

TEST(VerticalScroll, OnlyUpwardsColumnsKeepANegativeColour) {
  // In the lower half the computed colour is black: a plain white line shows only when rising.
  for (const char* direction : {"u", "D"}) {
    // A fresh stage for each direction, because a line left by the rising column would count as
    // painted for the sinking one. Painted counts pixels other than black, so a line drawn in
    // black counts as nothing.
    Stage stage(kW, kH);
    ScrollItem item = ColumnItem(direction, "c");
    item.colour = kPlainWhite;
    item.offset = 60;  // line 1 at y = 140
    ScrollVertical(stage.scene, MakeLineList("HH"), item);
    EXPECT_EQ(stage.Painted().painted, direction[0] == 'u') << direction;
  }
}

TEST(VerticalScroll, SinkingColumnRestartsOnAnOddHeight) {
  // Speed 2 from a start value n x h + H that is odd never meets 0 exactly: the pass still ends
  // once offset has gone below 0, and the column starts again above the top edge.
  Stage stage(kW, kH + 1);
  ScrollItem item = ColumnItem("d", "c");
  item.speed = 2;
  const LineList credits = MakeLineList("example.org\r\n2012");
  ScrollVertical(stage.scene, credits, item);
  ASSERT_EQ(item.finished, 1);
  const float start = item.offset;
  const double h = stage.Measure(item, "2012").height;
  EXPECT_FLOAT_EQ(start, static_cast<float>(2 * h + kH + 1));
  float lowest = start;
  int frames = 0;
  // The test comes after the call because finished is still 1 from the priming call, and the next
  // frame has to clear it. The frame limit keeps a pass that never ends from hanging the test.
  do {
    ScrollVertical(stage.scene, credits, item);
    lowest = std::min(lowest, item.offset);
    ++frames;
  } while (item.finished == 0 && frames < 10000);
  EXPECT_EQ(item.finished, 1);
  EXPECT_FLOAT_EQ(item.offset, start);
  // Steps of 2 can pass 0 by less than 2: from an odd whole number they go 3, 1, -1, and the
  // following frame restarts the column.
  EXPECT_GT(lowest, -2.0f);
  EXPECT_LE(lowest, 0.0f);
}

TEST(Renderers, ClosingStepsTakeTheKeyEscapeQuitsOthersAreKept) {
  struct Case {
    const char* direction;
    const char* key;
    std::int32_t quit;
  };
  const Case cases[] = {{"l", "\x1b", 1}, {"R", "\x1b", 1}, {"U", "\x1b", 1},
                        {"d", "\x1b", 1}, {"l", "q", 0},    {"d", " ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Stage stage(kW, kH);
    ScrollItem item = ColumnItem(c.direction, "c");
    stage.Window().Input().PostKey(c.key);
    if (ItemLetter(c.direction) == 'l' || ItemLetter(c.direction) == 'r') {
      ScrollHorizontal(stage.scene, "Ab", item);
    } else {
      ScrollVertical(stage.scene, MakeLineList("Ab"), item);
    }
    EXPECT_EQ(stage.scene.QuitRequest, c.quit);
    // The window's key slot is empty in either case; what differs is whether the key ends as a
    // quit request or as the scene's pending key.
    EXPECT_EQ(stage.Window().TakeKey(), "");
    EXPECT_EQ(stage.scene.PendingKey, c.quit ? "" : c.key) << "kept for the frame loop";
  }
}

TEST(Renderers, UnknownDirectionDoesNothingAtAll) {
  Stage stage(kW, kH);
  // The "u" belongs to the vertical renderer and must be refused here just like an unknown letter;
  // the second loop does the same with "l".
  for (const char* direction : {"x", "u", " "}) {
    ScrollItem item = ColumnItem(direction, "c");
    item.offset = 50;
    stage.Window().Input().PostKey("k");
    ScrollHorizontal(stage.scene, "Ab", item);
    EXPECT_EQ(item.offset, 50.0f) << direction;
    EXPECT_EQ(item.started, 0);
    // Shows that the renderer left the key alone, and empties the slot for the next round.
    EXPECT_EQ(stage.Window().TakeKey(), "k");
  }
  for (const char* direction : {"x", "l"}) {
    ScrollItem item = ColumnItem(direction, "c");
    item.offset = 50;
    stage.Window().Input().PostKey("k");
    ScrollVertical(stage.scene, MakeLineList("Ab"), item);
    EXPECT_EQ(item.offset, 50.0f) << direction;
    EXPECT_EQ(stage.Window().TakeKey(), "k");
  }
  EXPECT_FALSE(stage.Painted().painted);
}

TEST(Renderers, UnknownPlacementDrawsNoLineButTheColumnMoves) {
  Stage stage(kW, kH);
  ScrollItem item = ColumnItem("u", "z");
  item.offset = 100;
  ScrollVertical(stage.scene, MakeLineList("Ab\r\nCd"), item);
  EXPECT_FALSE(stage.Painted().painted);
  EXPECT_FLOAT_EQ(item.offset, 103.0f);
}

}  // namespace
}  // namespace vetrina
