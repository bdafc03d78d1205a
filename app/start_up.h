// vetrina: the main procedure of the presentation.
//
// RunPresentation, on the scene's facility, in this order: read the desktop size into
// DesktopWidth and DesktopHeight; open the window ("" caption, at 0, 0, the desktop's size) as
// MainWindow; ClipMargins(1, 1, 2, 2); CurrentPixels = LoadPicture(picture); ScrollType = 1;
// PreparePicture; BackgroundMode = "a"; ToneAdjust(1.2); start the looping music, the built-in
// wave or `musicFile` as the show says (unless `music` is false; `musicStarted`, when set, is
// called with the wave at that moment either way; a show without music plays none and calls it
// with none; `musicMissing`, when set, is called once from the frame loop if the music could not
// start: no audio output);
// build the texts and fill the scroll items in table order: those of `show` (app/show.h), whose
// background type is then the ScrollType, or the built-in eight; an offset counted from the
// height (the help column's "dv3": DesktopHeight - 100) is scaled by layoutScale(), rounded; run
// the frame loop. Without `helpColumn` the help column starts hidden (HelpHidden 1; F1 shows
// it). With a slideshow's pictures, its Slideshow runs before each pass. It returns false, having
// drawn nothing, when the window cannot be opened, and true after the frame loop ended.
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
#include "app/slideshow.h"
#include "scene/scene.h"
#include "scene/show.h"

namespace vetrina {

struct StartUp {
  std::string picture = "1.jpg";
  // Two pictures or more (`picture` the first of them): shown in turn (app/slideshow.h).
  SlideshowSettings slideshow{};
  const Show* show = nullptr;  // none: the built-in show
  // The music of a show whose music is a file: a whole wave (system/music_file.h) that stays as
  // it is for the rest of the process; empty: silence.
  std::span<const std::uint8_t> musicFile{};
  bool music = true;
  bool helpColumn = true;
  // The window's height over the monitor's (SdlBackend::LayoutScale), asked once the window is
  // open; none: 1.
  std::function<double()> layoutScale{};
  std::function<void(std::span<const std::uint8_t> wave)> musicStarted{};
  std::function<void()> musicMissing{};
  // Where turned glyphs are kept between runs (GlyphFile, app/cache_file.h); empty: nowhere.
  std::string glyphFile{};
};

bool RunPresentation(Scene& scene, const StartUp& how, const LoopHooks& hooks = {});
void FillScrollItems(Scene& scene, std::string_view prose, const StartUp& how = {});

}  // namespace vetrina
