/*
 * Empty definitions: each function accepts its arguments and returns at once, leaving item and
 * window untouched.
 */
#include "scroll/scroll.h"

namespace vetrina {

void FillScrollItem(ScrollItem&, std::string_view) {}
void ScrollHorizontal(Scene&, const std::string&, ScrollItem&) {}
void ScrollVertical(Scene&, const LineList&, ScrollItem&) {}
void DrawItemText(GraphicWindow&, std::int32_t, std::int32_t, std::int32_t, std::string_view) {}

}  // namespace vetrina
