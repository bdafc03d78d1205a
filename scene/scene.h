// vetrina: the scene, the one place of the presentation's globals.
//
// Every subsystem works on one Scene value: start-up fills it, the frame loop, the renderers, the
// background and the effects read and change it. Members carry the names of the globals they
// are; all start at zero. `window` is the graphic window facility the scene draws through.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gfx/graphic_window.h"
#include "gfx/pixel_buffer.h"
#include "scene/scroll_item.h"

namespace vetrina {

struct Scene {
  explicit Scene(GraphicWindow& facility) : window(facility) {}

  GraphicWindow& window;

  // Start-up.
  std::int32_t DesktopWidth = 0;
  std::int32_t DesktopHeight = 0;
  Handle MainWindow = 0;
  std::string BackgroundMode;

  // Frame loop. PendingKey: a key other than Escape that a scroll renderer took from the window,
  // kept for the next FrameTick (a key in the window's slot by then replaces it).
  std::int32_t QuitRequest = 0;
  std::string PendingKey;
  std::int32_t Paused = 0;
  std::int32_t ScrollType = 0;
  float ClickRatio = 0;

  // Picture.
  Handle SourceBitmap = 0;
  Handle PictureBitmap = 0;
  PixelBuffer CurrentPixels;
  PixelBuffer MasterPixels;
  float BackgroundOffsetY = 0;

  // Scrolling texts: do1..do5, dv1..dv3.
  std::array<std::string, 5> ScrollTexts;
  std::array<LineList, 3> ScrollLines;
  std::array<ScrollItem, 8> ScrollItems;
};

}  // namespace vetrina
