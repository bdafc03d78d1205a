#include "scroll/item_frame.h"

namespace vetrina {
namespace {

// The repeat of a text moving right, before this frame's move: a gap loop restarts at -w once
// the text has wholly left; an endless band draws a trailing copy right behind a wide text
// (which, once past the right edge, is shifted back by w instead, or restarts at -w when it has
// jumped past W + w), or one window width behind a text that fits. The trailing copy is drawn
// in the shift frame too: the leading copy is then past the right edge, and the trailing one is
// what covers the window.
void RepeatRight(GraphicWindow& window, ScrollItem& item, std::string_view text, std::int32_t y,
                 double W, double w) {
  const double offset = item.offset;
  if (item.vanish == 1) {
    if (offset >= W) {
      item.finished = 1;
      item.offset = static_cast<float>(-w);
    }
    return;
  }
  if (w > W) {
    if (offset >= W + w) {
      item.finished = 1;
      item.offset = static_cast<float>(-w);
    } else {
      DrawTrailingCopy(window, item, text, offset - w, y);
      if (offset > W) item.offset = static_cast<float>(offset - w);
    }
    return;
  }
  DrawTrailingCopy(window, item, text, offset - W, y);
  if (offset >= W) {
    item.finished = 1;
    item.offset = 0;
  }
}

}  // namespace

void ScrollRight(Scene& scene, const std::string& text, std::string_view placement,
                 ScrollItem& item) {
  if (!EnterItem(item)) return;
  GraphicWindow& window = scene.window;
  const auto [font, W, w, y] = OpenBand(scene, text, placement, item);
  if (item.started == 0) {
    item.started = 1;
    item.offset = static_cast<float>(-w);
  }
  if (item.offset >= W && item.once == 1) {
    item.finished = 1;
    DropItemFont(window, font);
    return;
  }
  DrawLeadingCopy(window, item, text, y);
  if (item.once == 0) RepeatRight(window, item, text, y, W, w);
  item.offset = item.offset + item.speed;
  CloseItem(scene, font);
}

}  // namespace vetrina
