#include "scroll/item_frame.h"

namespace vetrina {

// The column sinks by speed, always in the computed colours. A pass ends once offset has reached
// 0 or gone below it (a start value that is not a whole multiple of speed steps over 0): the
// column then starts again just above the top edge, at offset n x h + H.
void ScrollDown(Scene& scene, const LineList& lines, std::string_view placement, ScrollItem& item) {
  if (!EnterItem(item)) return;
  const RealSize client = AttachItemTarget(scene);
  const Handle font = SelectItemFont(scene.window, item);
  const std::int32_t n = LastLine(lines);
  const double h =
      DrawLineColumn(scene.window, lines, n, ItemLetter(placement), item, client, false);
  if (item.offset <= 0) {
    item.offset = static_cast<float>(n * h + client.height);
    item.finished = 1;
  } else {
    item.offset = item.offset - item.speed;
  }
  CloseItem(scene, font);
}

}  // namespace vetrina
