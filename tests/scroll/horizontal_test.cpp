/*
 * Checks the horizontal scroller by setting an item's state by hand, calling ScrollHorizontal and
 * comparing the offset, flags or painted box with values derived from the window width W and the
 * measured text width w. A table holds single frames at the turning points of starts, gap loops,
 * one-pass items and endless bands, in both directions. The remaining tests cover finished items,
 * a speed larger than the text, a text exactly as wide as the window, vertical placement and
 * shadows. Widths are measured at run time, so expectations are formulas, not fixed pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "scroll/scroll.h"
#include "stage.h"

namespace vetrina {
namespace {

using test::Box;
using test::PlainItem;
using test::Stage;

constexpr std::int32_t kW = 300, kH = 100;
// The narrow text must fit in kW and the wide one must exceed it, because a band spaces its copies
// by W in the first case and by w in the second.
const std::string kNarrow = "Abc";
const std::string kWide = "Abcdefghij Klmnopqrst Uvwxyz abcdefghij klmnopqrst";

// Nothing demands a blank frame; FromX demands paint and also pins its left edge.
enum class Shows { Nothing, Something, FromX };

// One row is a state before a single call and the state expected after it. Positions are functions
// of W and w because w is known only once the text has been measured.
struct Frame {
  const char* name;
  char direction;
  bool wide;
  std::int32_t once, vanish, started;
  // Has no effect on the result when started is 0: "left start at W" passes 0 and still expects
  // 300 - 5 = 295.
  double (*before)(double W, double w);  // offset before the frame
  double (*after)(double W, double w);   // offset after it, speed 5
  std::int32_t finished;
  Shows shows;
  // Null in rows that do not show FromX, so it may be called only after that check.
  double (*fromX)(double W, double w);  // left of the drawn text when shows is FromX
};

// Example for bands: leftwards at offset -w, a text of w = 50 shows its trailing copy at 300 - 50
// = 250 and goes on from 245, while one of w = 400 shows it at 0 and goes on from -5. Rightwards
// with w = 400, offset 300 just moves to 305; 301 shifts by w to -99 and ends at -94 with finished
// still 0; 700 restarts at -400, ends at -395 and sets finished.
const Frame kFrames[] = {
    {"left start at W", 'l', false, 0, 1, 0, [](double, double) { return 0.0; },
     [](double W, double) { return W - 5; }, 0, Shows::Nothing, nullptr},
    {"left gap loop restarts", 'l', false, 0, 1, 1, [](double, double w) { return -w; },
     [](double W, double) { return W - 5; }, 1, Shows::Nothing, nullptr},
    {"left wide gap loop restarts", 'l', true, 0, 1, 1, [](double, double w) { return -w; },
     [](double W, double) { return W - 5; }, 1, Shows::Nothing, nullptr},
    {"left one pass ends unmoved", 'l', false, 1, 0, 1, [](double, double w) { return -w; },
     [](double, double w) { return -w; }, 1, Shows::Nothing, nullptr},
    {"left band wraps to its trailing copy", 'l', false, 0, 0, 1,
     [](double, double w) { return -w; }, [](double W, double w) { return W - w - 5; }, 1,
     Shows::FromX, [](double W, double w) { return W - w; }},
    {"left band trailing copy one window behind", 'l', false, 0, 0, 1,
     [](double, double w) { return -w + 1; }, [](double, double w) { return -w - 4; }, 0,
     Shows::FromX, [](double W, double w) { return W - w + 1; }},
    {"left wide band wraps showing its trailing copy", 'l', true, 0, 0, 1,
     [](double, double w) { return -w; }, [](double, double) { return -5.0; }, 1, Shows::FromX,
     [](double, double) { return 0.0; }},
    {"left wide band trailing copy right behind", 'l', true, 0, 0, 1,
     [](double, double w) { return -w + 1; }, [](double, double w) { return -w - 4; }, 0,
     Shows::FromX, [](double, double) { return 1.0; }},
    {"right start at -w", 'r', false, 0, 1, 0, [](double W, double) { return W; },
     [](double, double w) { return -w + 5; }, 0, Shows::Nothing, nullptr},
    {"right gap loop restarts", 'r', false, 0, 1, 1, [](double W, double) { return W; },
     [](double, double w) { return -w + 5; }, 1, Shows::Nothing, nullptr},
    {"right one pass ends unmoved", 'r', false, 1, 1, 1, [](double W, double) { return W; },
     [](double W, double) { return W; }, 1, Shows::Nothing, nullptr},
    {"right band wraps to its trailing copy", 'r', false, 0, 0, 1,
     [](double W, double) { return W; }, [](double, double) { return 5.0; }, 1, Shows::FromX,
     [](double, double) { return 0.0; }},
    {"right wide band trailing copy right behind", 'r', true, 0, 0, 1,
     [](double W, double) { return W; }, [](double W, double) { return W + 5; }, 0, Shows::FromX,
     [](double W, double w) { return W - w; }},
    {"right wide band shifts by w past the edge, showing its trailing copy", 'r', true, 0, 0, 1,
     [](double W, double) { return W + 1; }, [](double W, double w) { return W + 1 - w + 5; }, 0,
     Shows::FromX, [](double W, double w) { return W + 1 - w; }},
    {"right wide band restarts past W + w", 'r', true, 0, 0, 1,
     [](double W, double w) { return W + w; }, [](double, double w) { return -w + 5; }, 1,
     Shows::Nothing, nullptr},
};

TEST(HorizontalScroll, OneFrameOfEachRepeatMode) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    Stage stage(kW, kH);
    ScrollItem item = PlainItem(std::string(1, f.direction), "c");
    item.once = f.once;
    item.vanish = f.vanish;
    item.started = f.started;
    item.speed = 5;
    const std::string& text = f.wide ? kWide : kNarrow;
    const double w = stage.Measure(item, text).width;
    // Guards the table against a font in which a sample text falls on the wrong side of the window
    // width.
    ASSERT_EQ(w > kW, f.wide) << w;
    item.offset = static_cast<float>(f.before(kW, w));
    // An ordinary key, posted to see whether the call takes it out of the window's input.
    stage.Window().Input().PostKey("k");

    ScrollHorizontal(stage.scene, text, item);

    EXPECT_EQ(item.started, 1);
    EXPECT_EQ(item.finished, f.finished);
    EXPECT_FLOAT_EQ(item.offset, static_cast<float>(f.after(kW, w)));
    const Box box = stage.Painted();
    EXPECT_EQ(box.painted, f.shows != Shows::Nothing);
    if (f.shows == Shows::FromX && box.painted) {
      const double x = RoundHalfEven(f.fromX(kW, w));
      // Paint is clipped at the window's left edge, so a copy starting at -100 is expected from 0
      // on. The 4 pixels of slack allow for the empty columns before a glyph's first ink.
      EXPECT_GE(box.left, std::max(0.0, x));
      EXPECT_LE(box.left, std::max(0.0, x) + 4);
    }
    // Only a one-pass item that has ended leaves the key in the window. A loop or band that sets
    // finished on its wrap still moves the key to PendingKey.
    const bool endedEarly = f.once == 1 && f.finished == 1;
    EXPECT_EQ(stage.Window().TakeKey(), endedEarly ? "k" : "") << "the key is taken at the end";
    EXPECT_EQ(stage.scene.PendingKey, endedEarly ? "" : "k") << "and kept for the frame loop";
  }
}

// An ended item must return before it draws, moves or reads input. Escape is the telling key here,
// as reading it could raise QuitRequest.
TEST(HorizontalScroll, FinishedOnePassIsNeverDrawnAgain) {
  for (const char* direction : {"l", "R"}) {
    Stage stage(kW, kH);
    ScrollItem item = PlainItem(direction, "c");
    item.once = 1;
    item.speed = 5;
    // 200 frames are ample: at speed 5 they cover 1000 pixels, and a text that fits needs at most
    // 300 + 300 to cross the window.
    for (int frame = 0; frame < 200 && item.finished == 0; ++frame) {
      ScrollHorizontal(stage.scene, kNarrow, item);
    }
    ASSERT_EQ(item.finished, 1) << direction;
    const ScrollItem ended = item;
    // Clears the earlier frames' paint, so anything found afterwards comes from the next call.
    stage.Blank();
    stage.Window().Input().PostKey("\x1b");
    ScrollHorizontal(stage.scene, kNarrow, item);
    EXPECT_EQ(item.offset, ended.offset);
    EXPECT_FALSE(stage.Painted().painted);
    EXPECT_EQ(stage.scene.QuitRequest, 0);
    EXPECT_EQ(stage.Window().TakeKey(), "\x1b") << "no key is read";
  }
}

TEST(HorizontalScroll, RightwardsWideBandRestartsWhenSpeedJumpsPastWPlusW) {
  Stage stage(kW, kH);
  ScrollItem item = PlainItem("r", "c");
  item.started = 1;
  const double w = stage.Measure(item, kWide).width;
  // From 299 this step lands on 301 + w, one past the restart limit W + w = 300 + w. The next
  // frame restarts at -w and adds w + 2, which leaves 2.
  item.speed = static_cast<float>(w + 2);
  item.offset = kW - 1;
  ScrollHorizontal(stage.scene, kWide, item);  // draws the trailing copy, moves past W + w
  EXPECT_EQ(item.finished, 0);
  EXPECT_FLOAT_EQ(item.offset, static_cast<float>(kW - 1 + w + 2));
  ScrollHorizontal(stage.scene, kWide, item);
  EXPECT_EQ(item.finished, 1);
  EXPECT_FLOAT_EQ(item.offset, static_cast<float>(-w + w + 2));
}

TEST(HorizontalScroll, TextAsWideAsTheWindowCountsAsFitting) {
  ScrollItem item = PlainItem("l", "c");
  item.started = 1;
  item.speed = 5;
  // Measured on a temporary stage, because the width found here sets the width of the stage under
  // test.
  const double w = Stage(kW, kH).Measure(item, kNarrow).width;
  // The window width is an integer, so a fractional text width could never equal it.
  if (w != static_cast<std::int32_t>(w)) GTEST_SKIP() << "text width " << w << " is not whole";
  Stage stage(static_cast<std::int32_t>(w), kH);
  item.offset = static_cast<float>(-w);
  ScrollHorizontal(stage.scene, kNarrow, item);
  // The trailing copy, one window width behind, stands at x = 0: a wide text would show nothing.
  EXPECT_TRUE(stage.Painted().painted);
  EXPECT_EQ(item.finished, 1);
  EXPECT_FLOAT_EQ(item.offset, -5.0f);
}

// The first letter alone picks the row, in either case, and an unknown letter gives the top edge.
// With h = 23 in a window 100 high, "alto" starts at 23, "C" at 38 (38.5 rounded to even) and
// "basso" at 54.
TEST(HorizontalScroll, BandsByPlacementLetter) {
  struct Case {
    const char* placement;
    std::int32_t (*top)(std::int32_t H, std::int32_t h);
  };
  const Case cases[] = {
      {"alto", [](std::int32_t, std::int32_t h) { return h; }},
      {"A", [](std::int32_t, std::int32_t h) { return h; }},
      {"C", [](std::int32_t H, std::int32_t h) { return RoundHalfEven((H - h) / 2.0); }},
      {"basso", [](std::int32_t H, std::int32_t h) { return H - 2 * h; }},
      {"x", [](std::int32_t, std::int32_t) { return 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    Stage stage(kW, kH);
    ScrollItem item = PlainItem("L", c.placement);
    item.started = 1;
    item.offset = 10;
    const std::int32_t h = RoundHalfEven(stage.Measure(item, kNarrow).height);
    const std::int32_t y = c.top(kH, h);
    ScrollHorizontal(stage.scene, kNarrow, item);
    const Box box = stage.Painted();
    ASSERT_TRUE(box.painted);
    EXPECT_GE(box.top, y);
    // With the check on the top, this confines all paint to one text height starting at y.
    EXPECT_LT(box.bottom, y + h);
    EXPECT_GE(box.left, 10);
  }
}

TEST(HorizontalScroll, ShadowsOfLeadingAndTrailingCopies) {
  // Colour 0 paints black on black, so only the shadow shows: one pixel right of and below the
  // leading copy, one pixel below the trailing copy.
  struct Case {
    const char* name;
    float offset;
    std::int32_t dx;
  };
  // Both cases put the visible copy at x = 100: the second sets the offset to -200, and the
  // trailing copy of a narrow text follows one window width behind, at -200 + 300.
  const Case cases[] = {{"leading", 100.0f, 1}, {"trailing", 100.0f - kW, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call draws on a fresh stage, so the text's box and the shadow's box never mix.
    auto draw = [&](std::int32_t colour, std::int32_t shadowColour) {
      Stage stage(kW, kH);
      ScrollItem item = PlainItem("l", "c");
      item.colour = colour;
      item.shadowColour = shadowColour;
      item.started = 1;
      item.offset = c.offset;
      ScrollHorizontal(stage.scene, kNarrow, item);
      return stage.Painted();
    };
    // The first box must hold the text without a shadow; otherwise its right and bottom edges
    // would already include the shift being measured.
    const Box text = draw(test::kPlainWhite, -1), shadow = draw(0, 0xFFFFFF);
    ASSERT_TRUE(text.painted && shadow.painted);
    EXPECT_EQ(shadow.left, text.left + c.dx);
    EXPECT_EQ(shadow.right, text.right + c.dx);
    EXPECT_EQ(shadow.top, text.top + 1);
    EXPECT_EQ(shadow.bottom, text.bottom + 1);
  }
}

}  // namespace
}  // namespace vetrina
