// vetrina: the built-in show, and a show turned into the scene.
//
// BuiltInShow is the presentation as it comes: the eight items of the configured table
// (scroll/scroll.h) in table order with their texts (app/texts.h; `prose` is the raw-data
// resource 1), "dv3" the help column starting at the desktop's height - 100; no picture of its
// own, 20 seconds a picture, ScrollType 1 at the start, the built-in music.
//
// FillScrollItems(scene, show) gives the scene the show's items in their order: ScrollItems,
// the horizontal items' texts in ScrollTexts, the vertical items' line lists in ScrollLines,
// HelpItem the first item marked as the help column; a starting offset counted from the height
// is DesktopHeight + offset, the offset scaled by layoutScale (a window's height against its
// monitor's) and rounded unless that is 1. The scene's desktop height must be set.
#pragma once

#include <string_view>

#include "scene/scene.h"
#include "scene/show.h"

namespace vetrina {

Show BuiltInShow(std::string_view prose);
Show BuiltInShow();  // with the embedded prose
void FillScrollItems(Scene& scene, const Show& show, double layoutScale = 1.0);

}  // namespace vetrina
