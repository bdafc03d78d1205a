#include "scroll/item_frame.h"

namespace vetrina {

// The column rises by speed until its last line has passed the top edge (n x h + H <= offset),
// then the pass ends with offset back at 0.
void ScrollUp(Scene& scene, const LineList& lines, std::string_view placement, ScrollItem& item) {
  if (!EnterItem(item)) return;
  const RealSize client = AttachItemTarget(scene);
  const Handle font = SelectItemFont(scene.window, item);
  const std::int32_t n = LastLine(lines);
  const double h =
      DrawLineColumn(scene.window, lines, n, ItemLetter(placement), item, client, true);
  if (n * h + client.height > item.offset) {
    item.offset = item.offset + item.speed;
  } else {
    item.offset = 0;
    item.finished = 1;
  }
  CloseItem(scene, font);
}

}  // namespace vetrina
