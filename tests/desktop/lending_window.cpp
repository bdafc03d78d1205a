// A program that lends a window, as a screensaver daemon or its settings dialog does: a 320 x 200
// top-level window painted an unlikely colour (magenta), its id printed once mapped. Then it takes
// commands on stdin, one a line, and answers each with one line on stdout:
//   size W H   resizes the window and paints it all magenta again, answers "ok"
//   bare       answers how many of the window's pixels still show magenta
// (It paints rather than counting on the window's background: the borrower may set none.)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr unsigned long kMagenta = 0xFF00FF;

void Paint(Display* display, Window window, unsigned width, unsigned height) {
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, kMagenta);
  XFillRectangle(display, window, gc, 0, 0, width, height);
  XFreeGC(display, gc);
  XSync(display, False);
}

long BarePixels(Display* display, Window window) {
  XWindowAttributes a = {};
  if (XGetWindowAttributes(display, window, &a) == 0) return -1;
  XImage* image =
      XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  long bare = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) bare += (XGetPixel(image, x, y) & 0xFFFFFF) == kMagenta;
  }
  XDestroyImage(image);
  return bare;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, kMagenta);
  XStoreName(display, window, "lender");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  Paint(display, window, 320, 200);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (std::string command; std::cin >> command;) {
    if (command == "size") {
      unsigned width = 0, height = 0;
      std::cin >> width >> height;
      XResizeWindow(display, window, width, height);
      Paint(display, window, width, height);
      std::printf("ok\n");
    } else if (command == "bare") {
      std::printf("%ld\n", BarePixels(display, window));
    }
    std::fflush(stdout);
  }
  XCloseDisplay(display);
}
