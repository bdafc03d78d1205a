// Says whether the mouse pointer is visible: prints "shown" when the cursor the X server shows
// now has a pixel that is not fully transparent, "hidden" when it has none (XFixes). Exit 1 when
// the server cannot tell.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  int event_base = 0, error_base = 0;
  XFixesCursorImage* cursor = XFixesQueryExtension(display, &event_base, &error_base)
                                  ? XFixesGetCursorImage(display)
                                  : nullptr;
  if (cursor == nullptr) return 1;
  bool shown = false;
  for (unsigned long i = 0; i < static_cast<unsigned long>(cursor->width) * cursor->height; ++i) {
    shown = shown || (cursor->pixels[i] & 0xFF000000ul) != 0;
  }
  std::puts(shown ? "shown" : "hidden");
  XFree(cursor);
  XCloseDisplay(display);
}
