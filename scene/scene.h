// vetrina: the scene, the one place of the presentation's globals.
//
// Every subsystem works on one Scene value: start-up fills it, the frame loop, the renderers, the
// background and the effects read and change it. Members carry the names of the globals they
// are; all start at zero. `window` is the graphic window facility the scene draws through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Right (1) and Left (-1): the next or the previous picture of a slideshow, asked for in a
  // tick and taken before the next one.
  std::int32_t PictureStep = 0;

  // Picture.
  Handle SourceBitmap = 0;
  Handle PictureBitmap = 0;
  PixelBuffer CurrentPixels;
  PixelBuffer MasterPixels;
  float BackgroundOffsetY = 0;

  // Scrolling texts, in table order (the built-in show: do1..do5, dv1..dv3). The horizontal
  // items take their texts from ScrollTexts and the vertical ones their lines from ScrollLines,
  // each in the order the items come in the table.
  std::vector<std::string> ScrollTexts;
  std::vector<LineList> ScrollLines;
  std::vector<ScrollItem> ScrollItems;
  // The item of ScrollItems that shows the help column, if any; while HelpHidden is 1 it is
  // neither moved nor drawn.
  std::optional<std::size_t> HelpItem;
  std::int32_t HelpHidden = 0;
};

}  // namespace vetrina
