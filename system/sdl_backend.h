// vetrina: the SDL2 display back-end of the graphic window facility.
//
// SdlBackend shows the facility's window canvas in a real window. Its own thread, started with
// the back-end, owns everything of SDL's video side:
//   - it brings up SDL video once, measures the desktop, and on Open() makes the window: client
//     area exactly width x height with its
//     corner at (x, y), borderless when the caption is empty (titled otherwise), raised, with the
//     keyboard focus, filled with the facility's background colour until the first Present();
//   - it turns events into input: typed characters (as Windows-1252 bytes; characters without
//     such a byte are dropped), Escape "\x1b", Enter "\r", Backspace "\b", and "\0" plus the PC
//     scan code for F1-F12, the cursor keys, Home, End, PgUp, PgDn, Ins and Del go to PostKey, one
//     key text per key press (never a Tab); a left-button press goes to PostClick (count 2 for the
//     second press of a double click, else 1) in canvas pixels; the window's close command, and
//     SIGINT and SIGTERM (which SDL turns into a quit event where the process has no handlers of
//     its own for them, system/end_signals.h), go to PostClose;
//   - on Present(canvas) it has the canvas put on screen while the caller waits. On X11 the
//     window's canvas lives in shared memory lent by WindowMemory, which the server reads in
//     place: the put alone, no copy (shm_presenter.h); any other canvas is copied into shared
//     memory first. Elsewhere the canvas is copied into SDL's window surface. No OpenGL is used.
// The thread installs the process's own Xlib error handlers (system/display_lost.h) before it
// connects: the window destroyed by another client or the X server gone end the process with
// one line, from whichever thread meets it.
// Open() returns once the window exists (it comes up on the screen while the caller goes on), or
// false when SDL cannot bring up video or make the window, e.g. with no display, or when a window
// was asked for before. The destructor closes the window and ends the thread. Present() before a
// successful Open() does nothing.
//
// SdlSettings: `window` (--window WxH) is the desktop size instead of the display's. With
// `earlyWindowMemory` the caller promises to open one window of the desktop size: on X11 its
// shared memory is made and mapped on the back-end's thread as soon as video is up, while the
// caller goes on, and WindowMemory of that size hands it over (another size makes its own); where
// the X server composes the window, its canvas (connection and pixmap) is made then instead. With
// `fullScreen` the window Open() makes covers the whole desktop of monitor `display` (its size and
// place as asked are ignored) in the window manager's full-screen state (EWMH
// _NET_WM_STATE_FULLSCREEN on X11, SDL's desktop full screen), titled "vetrina", and hides the
// mouse pointer, which moving the mouse shows until it rests for a moment. The class name (X11's
// WM_CLASS, Wayland's app id) is "vetrina" in any case. With `normalWindow` (and no `fullScreen`)
// it is a normal window titled "vetrina", decorated, centred on monitor `display` and resizable
// (its place and caption as asked are ignored): resized, it shows the canvas stretched to its size
// as a lent window does (below), and F11 switches it to the full-screen state and back; no key
// text goes to PostKey for F11 then.
//
// With a foreignWindow (X11 only) the back-end makes no window of its own: it draws into that one,
// whose size is the desktop size, takes the keys and clicks it gives (x_windows.h), and neither
// raises it, takes the focus nor touches the pointer. Its owner may resize it: ShownSize() is then
// its new size, a canvas of any size is put at its top left, and clicks arrive scaled back to the
// size it was opened with, in the canvas pixels the caller stretched. Beside it the back-end makes
// a window of its own that is never shown: SDL's wake-ups of the back-end's thread go there.
//
// Desktop(): the settings' window size, else the desktop of monitor `display` as SDL reports it,
// measured once; {0, 0} when there is no display or no such monitor. Dpi(): the settings' dpi
// when above 0, else the display's (display_dpi.h: Xft.dpi on X11, else the monitor's reported
// DPI; 96 with no display) scaled by the desktop's height against monitor `display`'s
// (ScaledDpi), so that the texts of a window or a lent window keep their share of its height.
//
// SdlSettings::present picks how an X11 window is shown. kServer: the X server composes it in a
// pixmap of its own (XRenderCanvas, on a connection of its own to the display SDL reached), which
// ServerCanvas() gives once the window is open and which shows it on the window through the
// Present extension where the server has it; Present() then does nothing. kShm: the canvas goes
// through shared memory as above. kAuto is kServer where the server has RENDER, else kShm; every
// other display (Wayland) is kShm's path whatever is asked. WindowMemory lends memory on kShm
// alone.
//
// X11 draws through the server's shared memory (above) with no renderer; every other SDL video
// driver (Wayland) has a window surface only through a renderer, which SDL then makes.
//
// Cp1252FromUtf8 is the text conversion of the typed characters: each code point that has a
// Windows-1252 byte (printable ASCII, U+00A0-U+00FF, and the 27 others of 0x80-0x9F) gives that
// byte; control characters, other code points and malformed UTF-8 give nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/display_backend.h"

namespace vetrina {

struct SdlSettings {
  std::optional<DesktopSize> window = std::nullopt;
  std::int32_t display = 0;
  std::int32_t dpi = 0;
  std::uint64_t foreignWindow = 0;  // an X window to draw into (x_windows.h); 0: one of our own
  bool fullScreen = false;
  bool normalWindow = false;
  bool earlyWindowMemory = false;
  PresentPath present = PresentPath::kShm;
};

class SdlBackend final : public DisplayBackend {
 public:
  explicit SdlBackend(SdlSettings settings = {});
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  DesktopSize Desktop() override;
  std::int32_t Dpi() override;
  // How many monitors the display has; 0 with no display.
  std::int32_t Monitors();
  // The desktop's height over monitor `display`'s: how much smaller (or larger) than on the whole
  // monitor a window or a lent window shows the presentation; 1 when either is unknown.
  double LayoutScale();
  // On X11, a shared segment that the window's canvas lives in and the server reads in place.
  std::shared_ptr<PixelMemory> WindowMemory(std::int32_t width, std::int32_t height) override;
  bool Open(const std::string& caption, std::int32_t x, std::int32_t y, std::int32_t width,
            std::int32_t height, InputSink& input) override;
  DesktopSize ShownSize() override;
  void Present(const Canvas& canvas) override;
  XRenderCanvas* ServerCanvas() override;
  void Sleep(std::int32_t milliseconds) override;

 private:
  struct Window;
  SdlSettings settings_;
  std::unique_ptr<Window> window_;
};

std::string Cp1252FromUtf8(std::string_view utf8);

}  // namespace vetrina
