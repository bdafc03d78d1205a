#include "system/display_lost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vetrina {

namespace {

thread_local XErrorCatch* innermost_catch = nullptr;
std::atomic<bool> lent_window_watched{false};
std::atomic<bool> lent_window_gone{false};

// write(2) only: a handler may run on any thread, in the middle of anything.
[[noreturn]] void EndWith(const char* line, int length) {
  if (length > 0) [[maybe_unused]]
    const ssize_t written = write(STDERR_FILENO, line, length);
  _exit(kDisplayLostExit);
}

int OnDisplayLost(Display* /*display*/) {
  constexpr char kMessage[] = "vetrina: the connection to the X display was lost\n";
  EndWith(kMessage, sizeof kMessage - 1);
}

// The error of the failed Wayland connection behind window; 0 while it stands or for no Wayland
// window.
int WaylandError(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_WAYLAND)
    return 0;
  void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (wayland == nullptr) return 0;
  using GetError = int (*)(wl_display*);
  const auto getError = reinterpret_cast<GetError>(dlsym(wayland, "wl_display_get_error"));
  const int error = getError != nullptr ? getError(info.info.wl.display) : 0;
  dlclose(wayland);
  return error;
}

}  // namespace

void EndIfCompositorGone(SDL_Window* window) {
  if (WaylandError(window) == 0) return;
  constexpr char kMessage[] = "vetrina: the connection to the Wayland compositor was lost\n";
  EndWith(kMessage, sizeof kMessage - 1);
}

struct XErrorRouting {
  static int OnError(Display* /*display*/, XErrorEvent* error) {
    if (XErrorCatch* c = innermost_catch) {
      c->caught_ = true;
      return 0;
    }
    if (lent_window_watched.load() &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
      lent_window_gone.store(true);
      return 0;
    }
    // Once the lent window is gone, what was made on it failed too (a GC that SDL's framebuffer
    // asked for on the dead window), and freeing it reports BadGC: the same end, not another.
    if (lent_window_gone.load()) return 0;
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "vetrina: the window is gone (X error %d on request %d)\n",
                      error->error_code, error->request_code);
    EndWith(line, length);
  }
};

void EndOnDisplayLost() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    XSetIOErrorHandler(OnDisplayLost);
    XSetErrorHandler(XErrorRouting::OnError);
  });
}

void WatchLentWindow() {
  EndOnDisplayLost();
  lent_window_watched.store(true);
}

bool LentWindowGone() { return lent_window_gone.load(); }

XErrorCatch::XErrorCatch() : outer_(innermost_catch) {
  EndOnDisplayLost();
  innermost_catch = this;
}

// Restoring outer_ is right only if catches end in reverse order, on the thread that made them.
XErrorCatch::~XErrorCatch() { innermost_catch = outer_; }

}  // namespace vetrina
