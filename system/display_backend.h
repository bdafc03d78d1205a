// vetrina: what a display back-end does for the graphic window facility.
//
// The facility draws everything itself, in software, on canvases it owns, or has the X server
// compose the window (ServerCanvas); a back-end only shows the window's canvas, reports the desktop
// size, turns user input into the facility's key slot and click record (through InputSink), and
// sleeps. Two back-ends exist: SDL2 (a real borderless window, owned by a thread of its own) and
// headless (no display, a virtual clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "system/canvas.h"

namespace vetrina {

class XRenderCanvas;

struct Click {
  std::int32_t count = 0;  // 0 none, 1 click, 2 double click
  std::int32_t x = 0, y = 0;
  friend bool operator==(const Click&, const Click&) = default;
};

// Where a back-end delivers input; implemented by the facility. Safe to call from any thread.
class InputSink {
 public:
  virtual ~InputSink() = default;
  // key: "" never; one character for a typed key, or "\0" plus the PC scan code.
  virtual void PostKey(std::string key) = 0;
  // x and y in canvas pixels; the facility moves them to the drawing origin.
  virtual void PostClick(std::int32_t count, std::int32_t canvasX, std::int32_t canvasY) = 0;
  // The window was closed by its close command, or the process was told to end.
  virtual void PostClose() = 0;
};

// How a window on X11 is shown: composed by the X server (kServer), put from the program's canvas
// through shared memory (kShm), or the first where the server can (kAuto).
enum class PresentPath { kAuto, kShm, kServer };

struct DesktopSize {
  std::int32_t width = 0, height = 0;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual DesktopSize Desktop() = 0;
  // The display's dots per inch, which character heights follow; 96 where none is known.
  virtual std::int32_t Dpi() { return 96; }
  // Memory for the window's canvas of width x height that the display reads in place, so that
  // Present need not copy it; null where there is none (the canvas then lives in ordinary
  // memory). Asked for once, before Open.
  virtual std::shared_ptr<PixelMemory> WindowMemory(std::int32_t /*width*/,
                                                    std::int32_t /*height*/) {
    return nullptr;
  }
  // Makes the window (client area width x height, outer corner at x, y); returns once it exists.
  // False when no window can be made.
  virtual bool Open(const std::string& caption, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, InputSink& input) = 0;
  // The size the window has now, where it may differ from the size it was opened with (a window
  // lent by another program, which resizes it at will); {0, 0} when it is the size it was opened
  // with. The caller then presents its canvas stretched to that size.
  virtual DesktopSize ShownSize() { return {}; }
  // Shows the canvas; returns once it is on screen. The caller does not touch it meanwhile.
  virtual void Present(const Canvas& canvas) = 0;
  // Where the X server composes the window itself: once the window is open, the canvas it holds
  // for it, whose Show puts it on the window (the caller then draws there and calls Show instead
  // of Present). Null where the window is shown through Present.
  virtual XRenderCanvas* ServerCanvas() { return nullptr; }
  virtual void Sleep(std::int32_t milliseconds) = 0;
};

}  // namespace vetrina
