// vetrina: converting a picture file, or the clipboard's picture, into a facility target.
//
//   Handle h = ConvertPicture(facility, "1.jpg", 0, 0, 0);      // new bitmap of the picture's size
//   ConvertPicture(facility, "a.png", window, 0, 0);             // stretched to the client size
//   ConvertPicture(facility, "a.png", bitmap, 1, 0x0000FF);      // fitted, aspect kept, red around
//   ConvertPicture(facility, "", 0, 0, 0);                       // the picture on the clipboard
//
// ConvertPicture(facility, fileName, target, keepAspect, backColor):
//   - fileName empty: the picture on the X11 clipboard (the clipboard is only read, never
//     cleared; ReadClipboardImage in system/clipboard.h gives the waits and bounds, and an X
//     error there gives 0, never the end of the process); otherwise the file, its format told by
//     content. The caller has started the decoder (DecoderStart).
//   - target 0: a new memory bitmap of exactly the picture's size gets the picture one to one;
//     keepAspect and backColor are not used.
//   - an existing target, keepAspect 0: the picture stretched to the target's client size.
//   - an existing target, keepAspect not 0: unless backColor is -2 the target is cleared with
//     backColor (-1: its background colour), then the picture is drawn as large as fits with its
//     proportions, centred: see FitKeepingAspect.
//   Result: the handle drawn into, which is then the facility's current target; 0 on any failure
//   (no picture, a picture that cannot be decoded, a target that names nothing, memory running
//   out), and then nothing is drawn and no new bitmap is left behind. No redraw is asked for.
//   Nothing is thrown. `problem`, when given, gets the decoder's problem (see image_decoder.h):
//   why there is no picture, or what is wrong with the damaged one drawn.
//   The picture is scaled straight into the target: beside the target, the decoded picture is the
//   only copy held.
//
// FitKeepingAspect(w, h, cw, ch): where a w x h picture goes in a cw x ch client area. The ratio
// h / w is held as an integer "value x 100" rounded half to even from the integers themselves (so
// 920 / 1600 = 0.575 is held as 0.58), and every later step uses that rounded value in integers. If
// it says the picture is relatively taller (ratio x cw > ch), the width is w / h (held likewise) x
// ch rounded, at most cw, centred by (cw - width) / 2 truncated; otherwise the height is ratio x cw
// rounded, centred by (ch - height) / 2 truncated. 1000 x 562 into 1000 x 1000 gives (0, 220, 1000,
// 560); 640 x 480 into 1000 x 700 gives (34, 0, 931, 700); 1600 x 920 into 1000 x 1000 gives (0,
// 210, 1000, 580).
#pragma once

#include <cstdint>
#include <string>

#include "gfx/graphic_window.h"

namespace vetrina {

struct PlaceRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PlaceRect&, const PlaceRect&) = default;
};

PlaceRect FitKeepingAspect(std::int64_t w, std::int64_t h, std::int32_t cw, std::int32_t ch);

Handle ConvertPicture(GraphicWindow& facility, const std::string& fileName, Handle target,
                      std::int32_t keepAspect, std::int32_t backColor,
                      std::string* problem = nullptr);

}  // namespace vetrina
