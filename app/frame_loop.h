// vetrina: the frame loop and the key commands.
//
// FrameLoop: sleep 10 ms, run one FrameTick, end once QuitRequest is 1; repeat.
// FrameTick, in this order:
//   1. DrawBackground of CurrentPixels for ScrollType (in every tick, paused or not);
//   2. take the key (the window's, else the PendingKey a renderer kept in the previous tick);
//      Escape sets QuitRequest and ends the tick at once;
//   3. take the click: a click sets ClickRatio = DesktopWidth / x (x from the drawing origin);
//   4. F1 toggles HelpHidden, Right and Left set PictureStep to 1 and -1 (and the tick goes on,
//   a slideshow taking the step before the next one); space toggles Paused and sleeps 100 ms; "0"
//   "1" "7" "8" "9" set ScrollType to
//      0, 1, -3, -2, -1; a key text found in "iqwertzuopasdfghjkl" goes to EffectCommand; a
//      digit or a letter ends the tick;
//   5. unless paused: the items in table order, ScrollHorizontal or ScrollVertical by their
//      direction (the built-in show: do1..do5, then dv1..dv3), the help item left out while
//      HelpHidden is 1; then Redraw.
//
// LoopHooks are for the program around the presentation: beforeTick runs after the sleep and
// before each pass's FrameTick (pass counted from 1); overlay, when set, draws on the window
// canvas (the current target) in step 5 just before the Redraw; the loop also ends after the tick
// in which the facility saw a close request, and after `passes` passes when that is not 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "scene/scene.h"

namespace vetrina {

inline constexpr std::string_view kEffectKeys = "iqwertzuopasdfghjkl";

struct LoopHooks {
  std::int64_t passes = 0;
  std::function<void(std::int64_t pass)> beforeTick;
  std::function<void()> overlay{};
};

void FrameLoop(Scene& scene, const LoopHooks& hooks = {});
void FrameTick(Scene& scene, const std::function<void()>& overlay = {});

}  // namespace vetrina
