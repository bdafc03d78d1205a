// vetrina: the program's own handling of Xlib's errors, on every thread.
//
// EndOnDisplayLost() installs, process-wide and once (calling it again changes nothing), two
// Xlib handlers in place of Xlib's defaults, which call exit() from whichever thread met the
// error while the main thread is still drawing, and so run the static destructors under it:
//   - a fatal I/O error (the X server gone, the connection broken or killed by xkill) ends the
//     process at once with the line
//       vetrina: the connection to the X display was lost
//     on standard error and exit code kDisplayLostExit;
//   - a protocol error (a request on a window that another client destroyed, say) ends it the
//     same way with the line
//       vetrina: the window is gone (X error N on request M)
//     unless the thread that met it is inside an XErrorCatch, which then takes the error instead,
//     or a lent window is watched (below) and the error is BadWindow or BadDrawable.
// Call it before the first connection is opened, so that a library that wraps the handler it
// finds (SDL does) wraps this one.
//
// XErrorCatch: while one lives on a thread, the protocol errors that Xlib reports on that thread
// (the thread that waits for the reply or syncs) are counted in it and go no further; Caught()
// tells whether any came. Catches nest; the innermost takes the error. A catch installs the
// handlers itself if EndOnDisplayLost() has not been called yet. Use it around requests that may
// fail for a reason that is not the window's end, and follow them with XSync inside the catch.
//
// WatchLentWindow(): from now on, for the rest of the process, BadWindow and BadDrawable errors
// (a request on a window that is no more) only set LentWindowGone(), and once it is set every
// protocol error goes unreported (the resources made on the dead window, a GC, fail in turn). For a program that draws
// into a window another program lent it (a screensaver daemon destroys its window when it
// deactivates, and SDL's late requests on it report errors until its connections close).
//
// EndIfCompositorGone(window): SDL tells the end of its Wayland connection (the compositor gone)
// as a quit, like the user's. Called on a quit, this ends the process, as the X server's end
// does, with the line
//   vetrina: the connection to the Wayland compositor was lost
// and kDisplayLostExit when the window is a Wayland one whose connection has failed; otherwise
// it returns. It asks libwayland-client only where SDL already loaded it.
#pragma once

struct SDL_Window;

namespace vetrina {

inline constexpr int kDisplayLostExit = 4;

void EndOnDisplayLost();
void EndIfCompositorGone(SDL_Window* window);
void WatchLentWindow();
bool LentWindowGone();

class XErrorCatch {
 public:
  XErrorCatch();
  ~XErrorCatch();
  XErrorCatch(const XErrorCatch&) = delete;
  XErrorCatch& operator=(const XErrorCatch&) = delete;

  bool Caught() const { return caught_; }

 private:
  friend struct XErrorRouting;
  XErrorCatch* outer_;
  bool caught_ = false;
};

}  // namespace vetrina
