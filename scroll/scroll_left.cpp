#include "scroll/item_frame.h"

namespace vetrina {
namespace {

// The repeat of a text moving left, before this frame's move: a gap loop restarts at the right
// edge once the text has wholly left; an endless band draws a trailing copy right behind a wide
// text, or one window width behind a text that fits. A wide band draws its trailing copy in the
// frame where it wraps too: that copy is the one now covering the window, and the leading copy,
// wholly past the left edge, shows nothing.
void RepeatLeft(GraphicWindow& window, ScrollItem& item, std::string_view text, std::int32_t y,
                double W, double w) {
  const double offset = item.offset;
  if (item.vanish == 1) {
    if (offset <= -w) {
      item.finished = 1;
      item.offset = static_cast<float>(W);
    }
    return;
  }
  if (w > W) {
    DrawTrailingCopy(window, item, text, offset + w, y);
    if (offset <= -w) {
      item.finished = 1;
      item.offset = 0;
    }
    return;
  }
  DrawTrailingCopy(window, item, text, W + offset, y);
  if (offset <= -w) {
    item.finished = 1;
    item.offset = static_cast<float>(W - w);
  }
}

}  // namespace

void ScrollLeft(Scene& scene, const std::string& text, std::string_view placement,
                ScrollItem& item) {
  if (!EnterItem(item)) return;
  GraphicWindow& window = scene.window;
  const auto [font, W, w, y] = OpenBand(scene, text, placement, item);
  if (item.started == 0) {
    item.started = 1;
    item.offset = static_cast<float>(W);
  }
  if (item.offset <= -w && item.once == 1) {
    item.finished = 1;
    DropItemFont(window, font);
    return;
  }
  DrawLeadingCopy(window, item, text, y);
  if (item.once == 0) RepeatLeft(window, item, text, y, W, w);
  item.offset = item.offset - item.speed;
  CloseItem(scene, font);
}

}  // namespace vetrina
