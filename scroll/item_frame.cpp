/*
 * Opens and closes the frame of one scroll item: whether it still runs, which window it draws on,
 * which font it uses and where a pressed key goes. A font made by SelectItemFont must come back
 * through DropItemFont or CloseItem, as each frame makes another.
 */
#include "scroll/item_frame.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vetrina {

bool EnterItem(ScrollItem& item) {
  if (item.finished == 1 && item.once == 1) return false;
  // A repeating item that had finished starts over.
  if (item.finished == 1 && item.once == 0) item.finished = 0;
  return true;
}

RealSize AttachItemTarget(Scene& scene) {
  scene.window.Attach(scene.MainWindow, true);
  return scene.window.ClientSize();
}

std::int32_t RockingAngle(const ScrollItem& item) {
  if (item.fontSize >= 0) return 0;
  // An offset of 50 gives 100 x sin(0.5), so 48 tenths of a degree.
  return RoundHalfEven(100.0 * std::sin(static_cast<double>(item.offset) / 100.0));
}

FontRequest ItemFontRequest(const ScrollItem& item) {
  // Widened first, since the absolute value of the lowest int32 does not fit in 32 bits.
  const std::int64_t size = std::llabs(static_cast<std::int64_t>(item.fontSize));
  FontRequest request;
  request.face = std::string(item.fontFace.Trimmed().substr(0, 31));
  request.points =
      size == 0 ? 8 : static_cast<std::int32_t>(std::min<std::int64_t>(size, 0x7FFFFFFF));
  request.style = item.fontStyle;
  request.angle = RockingAngle(item);
  return request;
}

Handle SelectItemFont(GraphicWindow& window, const ScrollItem& item) {
  const Handle font = window.NewFont(ItemFontRequest(item));
  window.SelectFont(font);
  return font;
}

void DropItemFont(GraphicWindow& window, Handle font) {
  // Deselected first, so the window never holds a released font.
  window.SelectFont(0);
  window.ReleaseFont(font);
}

void CloseItem(Scene& scene, Handle font) {
  DropItemFont(scene.window, font);
  std::string key = scene.window.TakeKey();
  // With no key, PendingKey keeps what it had.
  if (key == "\x1b")
    scene.QuitRequest = 1;
  else if (!key.empty())
    scene.PendingKey = std::move(key);
}

char ItemLetter(std::string_view field) {
  if (field.empty()) return '\0';
  return static_cast<char>(std::tolower(static_cast<unsigned char>(field[0])));
}

}  // namespace vetrina
