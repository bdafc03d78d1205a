// A dock, as panels are: a window of type _NET_WM_WINDOW_TYPE_DOCK along the screen's top edge,
// 40 pixels high, kept until the process is ended. Prints its window id once mapped.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
  const Window dock =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, 40, 0, 0, 0xFF0000);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dockType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, dock, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dockType), 1);
  XStoreName(display, dock, "dock");
  XSelectInput(display, dock, StructureNotifyMask);
  XMapWindow(display, dock);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  std::printf("0x%lx\n", dock);
  std::fflush(stdout);
  for (XEvent e;;) XNextEvent(display, &e);
}
