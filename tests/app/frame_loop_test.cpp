/*
 * Runs the frame loop on a headless 64 x 36 canvas and checks which passes showed a frame and what
 * state the scene was left in. Input is posted in the beforeTick hook, so an event marked for a
 * pass is waiting when that pass's tick runs. Most tests go through ScriptedRun, which plays a
 * whole script in its constructor; others drive the loop or single ticks themselves to look at the
 * state in between.
 */
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "app/script.h"
#include "app/start_up.h"
#include "scroll/scroll.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

// A headless presentation driven by a script: which passes showed a frame, the last pass run.
struct ScriptedRun {
  // Declared before the scene, which is built on it and so must be destroyed first.
  GraphicWindow facility{std::make_unique<HeadlessBackend>(DesktopSize{64, 36})};
  Scene scene{facility};
  std::vector<std::int64_t> shown;
  std::int64_t lastPass = 0;

  ScriptedRun(std::string_view scriptText, std::int64_t passes) {
    const Script script = std::get<Script>(ParseScript(scriptText));
    // Set before the run so that the first frame counts too. Each redraw is filed under the pass
    // in progress.
    facility.OnRedraw([this](const Canvas&) { shown.push_back(lastPass); });
    LoopHooks hooks{.passes = passes, .beforeTick = [&](std::int64_t pass) {
                      // Must be set before the tick, or a frame would be filed under the pass
                      // before.
                      lastPass = pass;
                      PostScriptEvents(facility.Input(), script, pass);
                    }};
    // The picture does not exist, and the run must succeed all the same.
    EXPECT_TRUE(RunPresentation(scene, {.picture = "no-such-picture.jpg", .music = false}, hooks));
  }
  // The callback writes to shown, which is destroyed before facility; unhooking it keeps a late
  // redraw from reaching a dead vector.
  ~ScriptedRun() { facility.OnRedraw(nullptr); }
};

using Passes = std::vector<std::int64_t>;

TEST(FrameLoop, StartUpSetsTheSceneAndEveryPlainTickShowsAFrame) {
  ScriptedRun run("", 3);
  EXPECT_EQ(run.scene.DesktopWidth, 64);
  EXPECT_EQ(run.scene.DesktopHeight, 36);
  EXPECT_NE(run.scene.MainWindow, 0u);
  EXPECT_EQ(run.scene.ScrollType, 1);
  EXPECT_EQ(run.scene.BackgroundMode, "a");
  // Minus the canvas width of 64.
  EXPECT_EQ(run.scene.ScrollItems[7].offset, -64.0f);
  EXPECT_EQ(run.scene.QuitRequest, 0);
  EXPECT_EQ(run.shown, (Passes{1, 2, 3}));
}

TEST(FrameLoop, CommandKeysSetScrollTypeAndShowNoFrame) {
  struct Case {
    const char* script;
    std::int32_t scrollType;
    Passes shown;
  };
  // Every key comes before pass 2, so {1, 3} means that the key was taken as a command and cost
  // that pass its frame, while {1, 2, 3} means an ordinary tick. With "7" then "Q" the type stays
  // 1: Q is no command, yet it has replaced the 7.
  const Case cases[] = {
      {"2 key 0", 0, {1, 3}},
      {"2 key 1", 1, {1, 3}},
      {"2 key 7", -3, {1, 3}},
      {"2 key 8", -2, {1, 3}},
      {"2 key 9", -1, {1, 3}},
      {"2 key 7\n2 key 9", -1, {1, 3}},  // two keys before one tick: only the second acts
      {"2 key 7\n2 key Q", 1, {1, 2, 3}},
      {"2 key j", 1, {1, 3}},  // an effect letter
      {"2 key 2", 1, {1, 2, 3}},
      {"2 key Q", 1, {1, 2, 3}},
      {"2 key enter", 1, {1, 2, 3}},
      {"2 key f1", 1, {1, 2, 3}},
      {"2 key up", 1, {1, 2, 3}},
      {"2 key backspace", 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    ScriptedRun run(c.script, 3);
    EXPECT_EQ(run.scene.ScrollType, c.scrollType) << c.script;
    EXPECT_EQ(run.shown, c.shown) << c.script;
  }
}

TEST(FrameLoop, SpacePausesAndResumes) {
  // Pass 2 pauses and shows nothing, pass 3 sets the type without a frame, pass 4 stands idle, and
  // pass 5 resumes.
  ScriptedRun run("2 key space\n3 key 9\n5 key space", 6);
  EXPECT_EQ(run.shown, (Passes{1, 5, 6}));  // the resuming space shows its own frame
  EXPECT_EQ(run.scene.Paused, 0);
  EXPECT_EQ(run.scene.ScrollType, -1);  // commands still act while paused
}

TEST(FrameLoop, PauseHoldsEveryItemWhileTheBackgroundMovesOn) {
  struct Snapshot {
    std::array<float, 8> offsets;
    float background;
  };
  std::vector<Snapshot> ticks;  // the scene before each pass's tick
  GraphicWindow facility{std::make_unique<HeadlessBackend>(DesktopSize{64, 36})};
  Scene scene(facility);
  LoopHooks hooks{.passes = 8, .beforeTick = [&](std::int64_t pass) {
                    // Posted before the snapshot but acted on only by the tick that follows, so
                    // ticks[2] still holds the scene as pass 2 left it. In general ticks[t] is the
                    // state after pass t.
                    if (pass == 3) facility.Input().PostKey(" ");
                    Snapshot s{{}, scene.BackgroundOffsetY};
                    for (std::size_t i = 0; i < 8; ++i) s.offsets[i] = scene.ScrollItems[i].offset;
                    ticks.push_back(s);
                  }};
  ASSERT_TRUE(RunPresentation(
      scene, {.picture = VETRINA_SOURCE_DIR "/assets/1.jpg", .music = false}, hooks));
  ASSERT_EQ(scene.Paused, 1);
  // Pass 2 moved the items; from pass 3 (the pausing space) on they stand still.
  EXPECT_NE(ticks[2].offsets, ticks[1].offsets);
  // Items are compared with the fixed ticks[2], so a slow drift would show; the background is
  // compared with the pass before, so it must move each time.
  for (std::size_t t = 3; t < ticks.size(); ++t) {
    EXPECT_EQ(ticks[t].offsets, ticks[2].offsets) << "pass " << t;
    EXPECT_NE(ticks[t].background, ticks[t - 1].background) << "pass " << t;
  }
}

// A key that a scroll renderer takes from the window while the items are drawn is acted on by
// the next tick; a key in the window's slot by then is the later one and wins.
TEST(FrameLoop, KeyTakenWhileItemsAreDrawnActsAtTheNextTick) {
  struct Case {
    const char* duringItems;
    const char* beforeTick;
    std::int32_t scrollType, paused;
    bool shown;
  };
  const Case cases[] = {
      {"9", "", -1, 0, false}, {" ", "", 1, 1, false}, {"9", "7", -3, 0, false},
      {"Q", "", 1, 0, true},   {"9", "Q", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duringItems << " then " << c.beforeTick);
    // Two passes set the scene up; from here the test calls the renderer and the ticks by hand.
    ScriptedRun run("", 2);
    Scene& scene = run.scene;
    run.facility.Input().PostKey(c.duringItems);
    ScrollHorizontal(scene, scene.ScrollTexts[0], scene.ScrollItems[0]);
    // An empty slot proves that the renderer took the key, so whatever the next tick does comes
    // from the key kept aside.
    ASSERT_EQ(run.facility.TakeKey(), "") << "the renderer took the key";
    // An empty string means that no second key is posted.
    if (*c.beforeTick) run.facility.Input().PostKey(c.beforeTick);
    // Drops the frames of the set-up, leaving only those of the tick under test.
    run.shown.clear();
    FrameTick(scene);
    EXPECT_EQ(scene.ScrollType, c.scrollType);
    EXPECT_EQ(scene.Paused, c.paused);
    EXPECT_EQ(run.shown.size(), c.shown ? 1u : 0u);
    FrameTick(scene);
    // A space acted on twice would have switched the pause off again.
    EXPECT_EQ(scene.Paused, c.paused) << "acted on once";
  }
  ScriptedRun run("", 2);
  run.facility.Input().PostKey("\x1b");
  ScrollHorizontal(run.scene, run.scene.ScrollTexts[0], run.scene.ScrollItems[0]);
  // No tick has run since the key was posted, so the request comes from the renderer itself.
  EXPECT_EQ(run.scene.QuitRequest, 1) << "Escape still acts in the renderer";
}

TEST(FrameLoop, EscapeEndsTheLoopAfterItsTick) {
  struct Case {
    const char* script;
    std::int64_t lastPass;
    Passes shown;
  };
  // The pass that takes Escape is the last to run but shows no frame: Escape at pass 3 of 10 gives
  // lastPass 3 and frames {1, 2}. In the last row Escape replaces the 7 posted before the same
  // tick.
  const Case cases[] = {
      {"3 key esc", 3, {1, 2}},
      {"1 key space\n3 key esc", 3, {}},  // while paused
      {"2 key 7\n2 key esc", 2, {1}},
  };
  for (const Case& c : cases) {
    ScriptedRun run(c.script, 10);
    EXPECT_EQ(run.scene.QuitRequest, 1) << c.script;
    EXPECT_EQ(run.lastPass, c.lastPass) << c.script;
    EXPECT_EQ(run.shown, c.shown) << c.script;
  }
}

TEST(FrameLoop, ClickSetsClickRatioFromTheDrawingOrigin) {
  struct Case {
    const char* script;
    float ratio;
  };
  // The ratio is the canvas width over the click's x, counted from one column in: a click at 11 is
  // x = 10 and gives 64 / 10 = 6.4. Of two clicks before one tick the later counts, so 33 gives 64
  // / 32 = 2.
  const Case cases[] = {
      {"", 0.0f},
      {"2 click 11 5", static_cast<float>(64.0 / 10)},
      {"2 dclick 4 0", static_cast<float>(64.0 / 3)},
      {"2 click 0 9", -64.0f},  // the canvas's leftmost column is x = -1
      {"1 click 11 5\n2 key w", static_cast<float>(64.0 / 10)},  // a tick without a click keeps it
      {"2 click 11 5\n2 click 33 5", static_cast<float>(64.0 / 32)},
  };
  for (const Case& c : cases) {
    ScriptedRun run(c.script, 3);
    EXPECT_EQ(run.scene.ClickRatio, c.ratio) << c.script;
  }
  // Column 1 is x = 0, and the division by zero must give positive infinity.
  ScriptedRun origin("2 click 1 1", 3);
  EXPECT_TRUE(std::isinf(origin.scene.ClickRatio));
  EXPECT_GT(origin.scene.ClickRatio, 0);
}

TEST(FrameLoop, CloseRequestEndsTheLoopAfterTheTick) {
  GraphicWindow facility{std::make_unique<HeadlessBackend>(DesktopSize{64, 36})};
  Scene scene(facility);
  std::int64_t last = 0;
  // Zero passes sets no limit, so only the close request can end this run.
  LoopHooks hooks{.passes = 0, .beforeTick = [&](std::int64_t pass) {
                    last = pass;
                    if (pass == 4) facility.Input().PostClose();
                  }};
  EXPECT_TRUE(RunPresentation(scene, {.picture = "", .music = false}, hooks));
  EXPECT_EQ(last, 4);
  // Still 0: a close ends the loop without passing for Escape, which sets it to 1.
  EXPECT_EQ(scene.QuitRequest, 0);
}

}  // namespace
}  // namespace vetrina
