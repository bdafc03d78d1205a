// vetrina: reading a picture from the X11 clipboard (Xlib).
#include "system/clipboard.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

// Xlibint.h (the extension hooks: XESetWireToError) defines min and max as macros: it comes
// after every C++ header, and the macros go.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max
// clang-format on

namespace vetrina {

namespace {

using Clock = std::chrono::steady_clock;

struct CloseDisplay {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

struct FreeX {
  void operator()(unsigned char* p) const { XFree(p); }
};
using XData = std::unique_ptr<unsigned char, FreeX>;

// X errors of one connection, kept from reaching the process-wide handler (Xlib's own exits).
// Each error code's wire-to-event step of that connection records the error and drops it; the
// flag hangs on the connection's extension data, which Xlib frees with the connection (the flag
// itself stays ours: its free hook does nothing).
int KeepFlag(XExtData* /*data*/) { return 0; }

bool* FailedFlag(Display* d) {
  XEDataObject object;
  object.display = d;
  for (XExtData* e = *XEHeadOfExtensionList(object); e; e = e->next)
    if (e->free_private == KeepFlag) return reinterpret_cast<bool*>(e->private_data);
  return nullptr;
}

Bool DropError(Display* d, XErrorEvent* /*event*/, xError* /*wire*/) {
  if (bool* failed = FailedFlag(d)) *failed = true;
  return False;  // not passed on to the error handler
}

// Call on a fresh connection before any request. False when Xlib could not take the hook.
bool CatchErrors(Display* d, bool& failed) {
  XExtCodes* codes = XAddExtension(d);
  if (!codes) return false;
  auto* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));  // Xlib frees it
  if (!data) return false;
  data->number = codes->extension;
  data->free_private = KeepFlag;
  data->private_data = reinterpret_cast<XPointer>(&failed);
  XEDataObject object;
  object.display = d;
  XAddToExtensionList(XEHeadOfExtensionList(object), data);
  for (int code = 1; code < 256; ++code) XESetWireToError(d, code, DropError);
  return true;
}

class InvisibleWindow {
 public:
  explicit InvisibleWindow(Display* d)
      : display_(d), window_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)) {
    XSelectInput(d, window_, PropertyChangeMask | StructureNotifyMask);
  }
  ~InvisibleWindow() { XDestroyWindow(display_, window_); }
  InvisibleWindow(const InvisibleWindow&) = delete;
  InvisibleWindow& operator=(const InvisibleWindow&) = delete;
  Window Get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

// One call's connection, window, property and deadlines.
struct Transfer {
  Display* d;
  Window w;
  Atom into;
  const bool& failed;
  Clock::time_point callEnd;
};

struct Property {
  Atom type = None;
  int format = 0;
  XData data;
  unsigned long items = 0;
  std::size_t Bytes() const { return items * static_cast<std::size_t>(format / 8); }
};

// Whether event is one of our window's: a property's change, the window's end, or the owner's
// answer to a conversion.
Bool OfOurWindow(Display*, XEvent* event, XPointer window) {
  const auto w = *reinterpret_cast<const Window*>(window);
  switch (event->type) {
    case PropertyNotify:
      return event->xproperty.window == w;
    case DestroyNotify:
      return event->xdestroywindow.window == w;
    case SelectionNotify:
      return event->xselection.requestor == w;
    default:
      return False;
  }
}

// Waits for the next event of our window that `wanted` accepts, for at most one answer's wait
// and within the call's end. False on time out, an X error, or our window destroyed. One check
// takes every event of our window from the queue, after reading what the connection holds:
// checking for two kinds in two calls let the second call's read queue an event of the first
// kind, which the wait on the connection then did not see (a transfer stood still for the whole
// answer's wait, about one read in 200 on a busy machine).
template <typename Wanted>
bool WaitFor(const Transfer& t, XEvent& event, Wanted wanted) {
  const auto end = std::min(Clock::now() + kClipboardAnswerWait, t.callEnd);
  Window window = t.w;
  for (;;) {
    while (XCheckIfEvent(t.d, &event, OfOurWindow, reinterpret_cast<XPointer>(&window))) {
      if (event.type == DestroyNotify) return false;
      if (wanted(event)) return !t.failed;
    }
    if (t.failed) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(t.d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));  // the next check reads what arrived
  }
}

// The whole property, deleted from our window when `take`; type None when it is not there, an
// X error came, or it is larger than the bound.
Property ReadProperty(const Transfer& t, bool take) {
  Property out;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(t.d, t.w, t.into, 0, static_cast<long>(kClipboardMaxBytes / 4), take,
                         AnyPropertyType, &out.type, &out.format, &out.items, &after, &data);
  out.data.reset(data);
  if (status != Success || t.failed || after != 0) return {};
  return out;
}

// Asks the owner to convert the selection to `target` into our property; its answer, left on
// our window (nullopt: refused, not answered in time, or an error).
std::optional<Property> Convert(const Transfer& t, Atom selection, Atom target) {
  XConvertSelection(t.d, selection, target, t.into, t.w, CurrentTime);
  XFlush(t.d);
  XEvent event;
  if (!WaitFor(t, event, [](const XEvent& e) { return e.type == SelectionNotify; }))
    return std::nullopt;
  if (event.xselection.property == None) return std::nullopt;
  Property answer = ReadProperty(t, false);
  if (answer.type == None) return std::nullopt;
  return answer;
}

bool IsNewValue(const XEvent& e, Atom into) {
  return e.type == PropertyNotify && e.xproperty.atom == into &&
         e.xproperty.state == PropertyNewValue;
}

// An INCR transfer, after the INCR property came: deleting a piece asks for the next one, and a
// piece of no bytes ends it. Events of pieces we have not asked for yet (the INCR property's own)
// find no property and are passed over. The bytes grow in huge pages from the first piece: in 4 KB
// pages, the fresh memory of every growth, faulted in page by page, cost more than the transfer.
ClipboardBytes ReadPieces(const Transfer& t) {
  ClipboardBytes bytes;
  bytes.reserve(kHugeFrom);
  XDeleteProperty(t.d, t.w, t.into);
  XFlush(t.d);
  XEvent event;
  for (;;) {
    if (!WaitFor(t, event, [&](const XEvent& e) { return IsNewValue(e, t.into); })) return {};
    const Property piece = ReadProperty(t, true);
    XFlush(t.d);  // the deletion is the owner's signal for the next piece
    if (t.failed) return {};
    if (piece.type == None) continue;
    if (piece.items == 0) return bytes;
    if (piece.format != 8 || piece.Bytes() > kClipboardMaxBytes - bytes.size()) return {};
    bytes.insert(bytes.end(), piece.data.get(), piece.data.get() + piece.Bytes());
  }
}

ClipboardBytes ReadTarget(const Transfer& t, Atom selection, Atom target) {
  std::optional<Property> answer = Convert(t, selection, target);
  if (!answer) return {};
  if (answer->type == XInternAtom(t.d, "INCR", False)) return ReadPieces(t);
  XDeleteProperty(t.d, t.w, t.into);
  XSync(t.d, False);
  if (t.failed || answer->format != 8 || !answer->data) return {};
  return {answer->data.get(), answer->data.get() + answer->Bytes()};
}

ClipboardBytes ReadImage(const Transfer& t) {
  const Atom clipboard = XInternAtom(t.d, "CLIPBOARD", False);
  if (XGetSelectionOwner(t.d, clipboard) == None) return {};
  const std::optional<Property> targets = Convert(t, clipboard, XInternAtom(t.d, "TARGETS", False));
  if (!targets || targets->format != 32 || !targets->data) return {};
  XDeleteProperty(t.d, t.w, t.into);
  const std::span<const Atom> offered(reinterpret_cast<const Atom*>(targets->data.get()),
                                      targets->items);
  for (const char* name : {"image/png", "image/bmp", "image/jpeg"}) {
    const Atom wanted = XInternAtom(t.d, name, False);
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end())
      return ReadTarget(t, clipboard, wanted);
  }
  return {};
}

}  // namespace

ClipboardBytes ReadClipboardImage() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return {};
  Display* d = display.get();
  bool failed = false;
  if (!CatchErrors(d, failed)) return {};
  ClipboardBytes bytes;
  {
    InvisibleWindow window(d);
    const Transfer t{d, window.Get(), XInternAtom(d, "VETRINA_CLIPBOARD", False), failed,
                     Clock::now() + kClipboardCallWait};
    bytes = ReadImage(t);
  }
  XSync(d, False);  // the window's end, and any error it meets, before the connection closes
  if (failed) return {};
  return bytes;
}

}  // namespace vetrina
