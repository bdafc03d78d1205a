/*
 * Parses window ids and asks the X server about windows, and sets which events SDL's connection
 * gets from a window. The queries each open a connection and close it on return, and give an empty
 * result or false when it can't be opened. The functions taking an SDL_Window work on SDL's own
 * connection instead, which they never close.
 */
#include "system/x_windows.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <charconv>
#include <memory>

#include "system/display_lost.h"

namespace vetrina {

namespace {

struct XDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using XConnection = std::unique_ptr<Display, XDisplayCloser>;

}  // namespace

std::optional<std::uint64_t> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  // The whole text must be digits of the base: "12ab" stops at the a and gives none, as does a
  // bare "0x".
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (id == 0 || id > 0x1FFFFFFF) return {};  // X resource ids have 29 bits
  return id;
}

std::optional<DesktopSize> ForeignWindowSize(std::uint64_t id) {
  const XConnection x(XOpenDisplay(nullptr));
  if (!x) return {};
  // A stale id makes the server send an error, which Xlib's default handler answers by ending the
  // process. Declared after x, the catch is destroyed before the connection closes.
  XErrorCatch refused;
  XWindowAttributes a = {};
  const bool known = XGetWindowAttributes(x.get(), id, &a) != 0 && !refused.Caught();
  if (!known) return {};
  return DesktopSize{a.width, a.height};
}

bool ForeignWindowInputOnly(std::uint64_t id) {
  const XConnection x(XOpenDisplay(nullptr));
  if (!x) return false;
  XErrorCatch refused;
  XWindowAttributes a = {};
  return XGetWindowAttributes(x.get(), id, &a) != 0 && !refused.Caught() && a.c_class == InputOnly;
}

std::optional<std::uint64_t> RootWindowId() {
  const XConnection x(XOpenDisplay(nullptr));
  if (!x) return {};
  return DefaultRootWindow(x.get());
}

void ListenToForeignWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  XWindowAttributes a = {};
  if (XGetWindowAttributes(d, w, &a) == 0) return;
  const long shared = KeyPressMask | KeyReleaseMask | PointerMotionMask | StructureNotifyMask |
                      ExposureMask | FocusChangeMask;
  // XSelectInput replaces this client's mask on the window, so what SDL had selected is kept in
  // it.
  XSelectInput(d, w, a.your_event_mask | shared);
  // Errors of the requests so far arrive here, before the catch below could take them for a
  // refusal of the clicks.
  XSync(d, False);
  bool refused = false;
  {
    XErrorCatch clicks;
    // Asked for apart from the rest: when another client holds ButtonPressMask the server refuses
    // the whole request with BadAccess.
    XSelectInput(d, w, a.your_event_mask | shared | ButtonPressMask | ButtonReleaseMask);
    // Requests are buffered and errors come later; the round trip brings a refusal in while clicks
    // is still in scope.
    XSync(d, False);
    refused = clicks.Caught();
  }
  if (refused) XSelectInput(d, w, a.your_event_mask | shared);
}

std::optional<X11Window> X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE ||
      wm.subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  return X11Window{XDisplayString(wm.info.x11.display), wm.info.x11.window};
}

}  // namespace vetrina
