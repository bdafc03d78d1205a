// vetrina: the eight scrolling texts.
//
// ScrollHorizontal and ScrollVertical move and draw one item in one frame, on the scene's main
// window; VerticalItem tells which of the two an item's direction calls; FillScrollItem gives a
// record the configured values of its id ("do1".."dv3"; an unknown id leaves the record as it is).
// The offset of "dv3" (desktop height - 100) is set by start-up, not here. The renderers behind
// them are declared in scroll/item_frame.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/scene.h"
#include "scene/scroll_item.h"

namespace vetrina {

void FillScrollItem(ScrollItem& item, std::string_view id);
// Whether the item goes up or down (ScrollVertical's), rather than left or right.
bool VerticalItem(const ScrollItem& item);

void ScrollHorizontal(Scene& scene, const std::string& text, ScrollItem& item);
void ScrollVertical(Scene& scene, const LineList& lines, ScrollItem& item);

// Draws text with its top-left at (x, y) on the current target: a negative colour is the plain
// colour -colour, any other a per-character ramp.
void DrawItemText(GraphicWindow& window, std::int32_t colour, std::int32_t x, std::int32_t y,
                  std::string_view text);

}  // namespace vetrina
