// vetrina: reading a picture from the X11 clipboard (Xlib).
#include "system/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>

namespace vetrina {

namespace {

constexpr auto kAnswerWait = std::chrono::milliseconds(1000);
constexpr long kMaxTransferBytes = 256l << 20;

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

struct FreeX {
  void operator()(unsigned char* p) const { XFree(p); }
};
using XData = std::unique_ptr<unsigned char, FreeX>;

class InvisibleWindow {
 public:
  explicit InvisibleWindow(Display* d)
      : display_(d), window_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)) {}
  ~InvisibleWindow() { XDestroyWindow(display_, window_); }
  InvisibleWindow(const InvisibleWindow&) = delete;
  InvisibleWindow& operator=(const InvisibleWindow&) = delete;
  Window Get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

struct Property {
  Atom type = None;
  int format = 0;
  XData data;
  unsigned long items = 0;
};

// Asks the selection's owner to convert it to `target` into our window's `into` property and
// waits for the answer; the property as it came (deleted from the window), or type None.
Property Convert(Display* d, Window w, Atom selection, Atom target, Atom into) {
  XConvertSelection(d, selection, target, into, w, CurrentTime);
  XFlush(d);
  const auto end = std::chrono::steady_clock::now() + kAnswerWait;
  XEvent event;
  while (!XCheckTypedWindowEvent(d, w, SelectionNotify, &event)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
    XPending(d);  // reads what arrived into the queue
  }
  if (event.xselection.property == None) return {};
  Property out;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, into, 0, kMaxTransferBytes / 4, True, AnyPropertyType, &out.type,
                         &out.format, &out.items, &after, &data) != Success)
    return {};
  out.data.reset(data);
  if (after != 0) return {};  // larger than we take
  return out;
}

}  // namespace

std::vector<std::uint8_t> ReadClipboardImage() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return {};
  Display* d = display.get();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  if (XGetSelectionOwner(d, clipboard) == None) return {};
  InvisibleWindow window(d);
  const Atom into = XInternAtom(d, "VETRINA_CLIPBOARD", False);
  const Atom incr = XInternAtom(d, "INCR", False);

  const Property targets =
      Convert(d, window.Get(), clipboard, XInternAtom(d, "TARGETS", False), into);
  if (targets.format != 32 || !targets.data) return {};
  const std::span<const Atom> offered(reinterpret_cast<const Atom*>(targets.data.get()),
                                      targets.items);
  for (const char* name : {"image/png", "image/bmp", "image/jpeg"}) {
    const Atom wanted = XInternAtom(d, name, False);
    if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) continue;
    const Property image = Convert(d, window.Get(), clipboard, wanted, into);
    if (image.type == incr || image.format != 8 || !image.data) return {};
    return {image.data.get(), image.data.get() + image.items};
  }
  return {};
}

}  // namespace vetrina
