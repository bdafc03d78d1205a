#include "app/frame_loop.h"

#include <malloc.h>

#include <optional>
#include <utility>

#include "effects/effects.h"
#include "picture/picture.h"
#include "scroll/scroll.h"

namespace vetrina {

namespace {

constexpr std::string_view kEscape = "\x1b";
constexpr std::string_view kHelpKey{"\0;", 2};  // F1: a zero byte and its scan code
constexpr std::string_view kRightKey{"\0M", 2};
constexpr std::string_view kLeftKey{"\0K", 2};

std::optional<std::int32_t> DigitScrollType(std::string_view key) {
  constexpr std::pair<std::string_view, std::int32_t> kDigits[] = {
      {"0", 0}, {"1", 1}, {"7", -3}, {"8", -2}, {"9", -1}};
  for (const auto& [digit, type] : kDigits)
    if (key == digit) return type;
  return {};
}

// Acts on a digit or an effect letter; false when the key is none of them.
bool KeyCommand(Scene& scene, const std::string& key) {
  if (const auto type = DigitScrollType(key)) {
    scene.ScrollType = *type;
    return true;
  }
  if (kEffectKeys.find(key) == std::string_view::npos) return false;
  EffectCommand(scene, scene.MainWindow, scene.CurrentPixels, key);
  return true;
}

void TakeClickRatio(Scene& scene) {
  const Click click = scene.window.TakeClick(scene.MainWindow);
  if (click.count > 0)
    scene.ClickRatio = static_cast<float>(static_cast<double>(scene.DesktopWidth) / click.x);
}

// The items in table order, each with the next text or line list of its kind; the help
// column is left out while it is hidden.
void DrawScrollItems(Scene& scene, const std::function<void()>& overlay) {
  std::size_t text = 0, lines = 0;
  for (std::size_t i = 0; i < scene.ScrollItems.size(); ++i) {
    ScrollItem& item = scene.ScrollItems[i];
    const bool shown = scene.HelpHidden == 0 || scene.HelpItem != i;
    if (VerticalItem(item)) {
      if (lines < scene.ScrollLines.size() && shown)
        ScrollVertical(scene, scene.ScrollLines[lines], item);
      ++lines;
    } else {
      if (text < scene.ScrollTexts.size() && shown)
        ScrollHorizontal(scene, scene.ScrollTexts[text], item);
      ++text;
    }
  }
  scene.window.Attach(scene.MainWindow, true);
  if (overlay) overlay();
  scene.window.Redraw();
}

// The key of this tick: the one in the window's slot, else one that a renderer took in the
// previous tick. A key in the slot came later, so it replaces the kept one, as in the slot.
std::string TakeTickKey(Scene& scene) {
  std::string key = scene.window.TakeKey();
  std::string kept = std::exchange(scene.PendingKey, {});
  return key.empty() ? kept : key;
}

}  // namespace

void FrameTick(Scene& scene, const std::function<void()>& overlay) {
  DrawBackground(scene, scene.MainWindow, scene.CurrentPixels, scene.ScrollType);
  const std::string key = TakeTickKey(scene);
  if (key == kEscape) {
    scene.QuitRequest = 1;
    return;
  }
  TakeClickRatio(scene);
  if (!key.empty()) {
    if (key == kHelpKey) scene.HelpHidden = 1 - scene.HelpHidden;
    if (key == kRightKey || key == kLeftKey) scene.PictureStep = key == kRightKey ? 1 : -1;
    if (key == " ") {
      scene.Paused = (scene.Paused + 1) % 2;
      scene.window.Sleep(100);
    }
    if (KeyCommand(scene, key)) return;
  }
  if (scene.Paused != 1) DrawScrollItems(scene, overlay);
}

// Every so many passes the heap's free pages go back to the system. The stretch's tables, the
// grey copy of an effect and the glyphs of the rocking fonts come and go at different paces and
// leave free holes between live blocks; left alone, a run of hours keeps those pages.
constexpr std::int64_t kTrimPasses = 500;

void FrameLoop(Scene& scene, const LoopHooks& hooks) {
  for (std::int64_t pass = 1;; ++pass) {
    if (pass % kTrimPasses == 0) malloc_trim(0);
    scene.window.Sleep(10);
    if (hooks.beforeTick) hooks.beforeTick(pass);
    FrameTick(scene, hooks.overlay);
    if (scene.QuitRequest == 1 || scene.window.CloseRequested()) return;
    if (hooks.passes != 0 && pass >= hooks.passes) return;
  }
}

}  // namespace vetrina
