// Prints the colour of one pixel of an X window as 0xRRGGBB: window_pixel WINDOW X Y, where a
// negative X or Y counts from the right or bottom edge (-1 the last column or row). Exit 1 when
// there is no such window or pixel.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 1;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes a = {};
  if (XGetWindowAttributes(display, window, &a) == 0) return 1;
  int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  if (x < 0) x += a.width;
  if (y < 0) y += a.height;
  if (x < 0 || y < 0 || x >= a.width || y >= a.height) return 1;
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  std::printf("0x%06lx\n", XGetPixel(image, 0, 0) & 0xFFFFFFul);
  XDestroyImage(image);
  XCloseDisplay(display);
}
