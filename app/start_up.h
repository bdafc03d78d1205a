// vetrina: the main procedure of the presentation.
//
// RunPresentation, on the scene's facility, in this order: read the desktop size into
// DesktopWidth and DesktopHeight; open the window ("" caption, at 0, 0, the desktop's size) as
// MainWindow; ClipMargins(1, 1, 2, 2); CurrentPixels = LoadPicture(picture); ScrollType = 1;
// PreparePicture; BackgroundMode = "a"; ToneAdjust(1.2); start the looping music, the built-in
// wave or `musicFile` as the show says (unless `music` is false; `musicStarted`, when set, is
// called with the wave at that moment either way; a show without music plays none and calls it
// with none);
// build the texts and fill the scroll items in table order: those of `show` (app/show.h), whose
// background type is then the ScrollType, or the built-in eight, the offset of "dv3" =
// DesktopHeight - 100; run the frame loop. It returns false, having drawn nothing, when
// the window cannot be opened, and true after the frame loop ended.
//
// FillScrollItems is the text and item step alone: `prose` is the raw-data resource 1.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/frame_loop.h"
#include "scene/scene.h"
#include "scene/show.h"

namespace vetrina {

struct StartUp {
  std::string picture = "1.jpg";
  const Show* show = nullptr;  // none: the built-in show
  // The music of a show whose music is a file: a whole wave (system/music_file.h) that stays as
  // it is for the rest of the process; empty: silence.
  std::span<const std::uint8_t> musicFile{};
  bool music = true;
  std::function<void(std::span<const std::uint8_t> wave)> musicStarted{};
};

bool RunPresentation(Scene& scene, const StartUp& how, const LoopHooks& hooks = {});
void FillScrollItems(Scene& scene, std::string_view prose);

}  // namespace vetrina
