// A facility on the headless back-end with one window of a chosen size, a scene around it, and
// what the scroll tests look at: the painted box of the window canvas (pixels other than black)
// and the width of a text in an item's font.
#pragma once

#include <memory>
#include <string_view>

#include "scene/scene.h"
#include "scroll/item_frame.h"
#include "system/headless_backend.h"

namespace vetrina::test {

// A drawing colour that DrawItemText paints plain white.
inline constexpr std::int32_t kPlainWhite = static_cast<std::int32_t>(0xFF000001u);

struct Box {
  bool painted = false;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

class Stage {
 public:
  Stage(std::int32_t width, std::int32_t height)
      : window_(std::make_unique<HeadlessBackend>(DesktopSize{width, height})), scene(window_) {
    scene.MainWindow = window_.OpenWindow("", 0, 0, width, height);
    Blank();
  }
  GraphicWindow& Window() { return window_; }

  // The window canvas all black again.
  void Blank() {
    window_.Attach(scene.MainWindow, true);
    window_.Clear(0);
  }
  PixelBuffer Pixels() {
    window_.Attach(scene.MainWindow, true);
    return window_.ReadPixels();
  }
  Box Painted() {
    const PixelBuffer p = Pixels();
    Box b{false, p.Width(), p.Height(), -1, -1};
    for (std::int32_t y = 0; y < p.Height(); ++y) {
      for (std::int32_t x = 0; x < p.Width(); ++x) {
        if (p.At(x, y) == 0) continue;
        b = {true, std::min(b.left, x), std::min(b.top, y), std::max(b.right, x),
             std::max(b.bottom, y)};
      }
    }
    return b;
  }
  TextExtent Measure(const ScrollItem& item, std::string_view text) {
    window_.Attach(scene.MainWindow, true);
    const Handle font = SelectItemFont(window_, item);
    const TextExtent e = window_.TextSize(text);
    DropItemFont(window_, font);
    return e;
  }

 private:
  GraphicWindow window_;

 public:
  Scene scene;
};

// A plain white item in a free face, no shadow, not rocking.
inline ScrollItem PlainItem(std::string_view direction, std::string_view placement) {
  ScrollItem item;
  item.id = "test";
  item.colour = kPlainWhite;
  item.shadowColour = -1;
  item.fontSize = 20;
  item.fontFace = "DejaVu Sans";
  item.direction = direction;
  item.placement = placement;
  return item;
}

}  // namespace vetrina::test
