/*
 * Routes an item to one of four scrollers by the letter of its direction, handing on its
 * placement. VerticalItem tells a caller which of the two entry points fits.
 */
#include "scroll/item_frame.h"
#include "scroll/scroll.h"

namespace vetrina {

bool VerticalItem(const ScrollItem& item) {
  const char letter = ItemLetter(item.direction.View());
  return letter == 'u' || letter == 'd';
}

void ScrollHorizontal(Scene& scene, const std::string& text, ScrollItem& item) {
  switch (ItemLetter(item.direction.View())) {
    case 'l':
      ScrollLeft(scene, text, item.placement.View(), item);
      break;
    case 'r':
      ScrollRight(scene, text, item.placement.View(), item);
      break;
    default:
      break;
  }
}

void ScrollVertical(Scene& scene, const LineList& lines, ScrollItem& item) {
  switch (ItemLetter(item.direction.View())) {
    case 'u':
      ScrollUp(scene, lines, item.placement.View(), item);
      break;
    case 'd':
      ScrollDown(scene, lines, item.placement.View(), item);
      break;
    // An item going left or right ends here: nothing is drawn and its offset stays as it was.
    default:
      break;
  }
}

}  // namespace vetrina
