// vetrina: the main procedure of the presentation.
//
// RunPresentation, on the scene's facility, in this order: read the desktop size into
// DesktopWidth and DesktopHeight; open the window ("" caption, at 0, 0, the desktop's size) as
// MainWindow; ClipMargins(1, 1, 2, 2); CurrentPixels = LoadPicture(picture); ScrollType = 1;
// PreparePicture; BackgroundMode = "a"; ToneAdjust(1.2); start the looping music (unless
// `music` is false; `musicStarted`, when set, is called with the wave at that moment either way;
// `musicMissing`, when set, is called once from the frame loop if the music could not start: no
// audio output);
// build the texts and fill the eight scroll items in table order; the offset
// of "dv3" = DesktopHeight - 100 x layoutScale(), rounded; run the frame loop. Without
// `helpColumn` the help column (the line list of "dv3") is empty and draws nothing. It returns
// false, having drawn nothing, when the window cannot be opened, and true after the frame loop
// ended.
//
// FillScrollItems is the text and item step alone: `prose` is the raw-data resource 1; of `how`
// it reads helpColumn and layoutScale.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/frame_loop.h"
#include "scene/scene.h"

namespace vetrina {

struct StartUp {
  std::string picture = "1.jpg";
  bool music = true;
  bool helpColumn = true;
  // The window's height over the monitor's (SdlBackend::LayoutScale), asked once the window is
  // open; none: 1.
  std::function<double()> layoutScale{};
  std::function<void(std::span<const std::uint8_t> wave)> musicStarted{};
  std::function<void()> musicMissing{};
};

bool RunPresentation(Scene& scene, const StartUp& how, const LoopHooks& hooks = {});
void FillScrollItems(Scene& scene, std::string_view prose, const StartUp& how = {});

}  // namespace vetrina
