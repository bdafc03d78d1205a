#include "system/sdl_backend.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "system/display_dpi.h"
#include "system/display_lost.h"
#include "system/shm_presenter.h"
#include "system/utf8.h"
#include "system/x_windows.h"
#include "system/xrender_canvas.h"

namespace vetrina {
namespace {

// --- text and keys

// The Windows-1252 byte of a printable code point, or -1.
int Cp1252Byte(char32_t cp) {
  if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  if (cp < 0x100 || cp > 0xFFFF) return -1;
  for (int byte = 0x80; byte < 0xA0; ++byte)
    if (UnicodeOfCp1252(static_cast<std::uint8_t>(byte)) == cp) return byte;
  return -1;
}

struct ScanKey {
  SDL_Keycode key;
  unsigned char scan;
};

// Keys that type nothing, with their PC scan codes. The keypad's keys count only with Num Lock
// off: with it on they type digits, which arrive as text.
constexpr ScanKey kScanKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},    {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},    {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},   {SDLK_F11, 0x57},    {SDLK_F12, 0x58},
    {SDLK_UP, 0x48},     {SDLK_DOWN, 0x50},  {SDLK_LEFT, 0x4B},   {SDLK_RIGHT, 0x4D},
    {SDLK_HOME, 0x47},   {SDLK_END, 0x4F},   {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53}};
constexpr ScanKey kKeypadKeys[] = {{SDLK_KP_8, 0x48},     {SDLK_KP_2, 0x50}, {SDLK_KP_4, 0x4B},
                                   {SDLK_KP_6, 0x4D},     {SDLK_KP_7, 0x47}, {SDLK_KP_1, 0x4F},
                                   {SDLK_KP_9, 0x49},     {SDLK_KP_3, 0x51}, {SDLK_KP_0, 0x52},
                                   {SDLK_KP_PERIOD, 0x53}};

std::string ScanKeyText(std::span<const ScanKey> table, SDL_Keycode key) {
  for (const ScanKey& k : table) {
    if (k.key == key) return {'\0', static_cast<char>(k.scan)};
  }
  return {};
}

// The key text of a key press that brings no text event; "" for the others.
std::string KeyText(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_ESCAPE:
      return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_BACKSPACE:
      return "\b";
    default:
      break;
  }
  std::string text = ScanKeyText(kScanKeys, key.sym);
  if (text.empty() && (key.mod & KMOD_NUM) == 0) text = ScanKeyText(kKeypadKeys, key.sym);
  return text;
}

// --- SDL's video side

constexpr std::uint8_t kBackgroundGrey = 0xF0;  // the facility's default background colour
constexpr Sint32 kPresentCode = 1;
constexpr Sint32 kWakeCode = 2;

// With no display SDL falls back on its drivers that show nothing; a window there would run
// unseen and unstoppable, so they count only when asked for by name.
bool ReachesADisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name = driver;
  if (name != "offscreen" && name != "dummy") return true;
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && name == wanted;
}

bool StartVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (ReachesADisplay()) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return false;
}

struct VideoSubsystem {
  bool up = StartVideo();
  ~VideoSubsystem() {
    if (!up) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
};

// SDL's video start-up asks D-Bus for the session bus (input methods, screen saver). Where no bus
// is announced, libdbus forks a helper to look for one (autolaunch): on a bare X server that fork
// costs the start-up tens of milliseconds, most of them in the copy-on-write faults it leaves the
// other threads. With neither an address nor the per-user bus socket there is no bus to find, so
// the address is set to one that fails at once. Called before any thread of the back-end exists.
void SkipBusAutolaunch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    if (access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// SDL tries its Wayland driver when X11 fails (no DISPLAY). Without XDG_RUNTIME_DIR no compositor
// can be reached (but through an absolute WAYLAND_DISPLAY), and libwayland says so on standard
// error before the program's own message: X11 alone is tried then, unless a driver was chosen.
// (A hint outlives the back-end, so it is put back for the next one.)
void SkipUnreachableWayland() {
  if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) return;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool reachable =
      (runtime != nullptr && *runtime != '\0') || (wayland != nullptr && wayland[0] == '/');
  if (reachable) {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  } else {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
}

struct WindowCloser {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowCloser>;

std::optional<DesktopSize> MeasureDesktop(int display) {
  SDL_DisplayMode mode = {};
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return std::nullopt;
  return DesktopSize{mode.w, mode.h};
}

std::int32_t MeasureDpi(int display, bool x11) {
  float dpi = 0;
  const bool reported = SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0;
  return DisplayDpi(x11 ? XftDpiOfServer() : std::nullopt,
                    reported ? std::optional<double>(dpi) : std::nullopt);
}

void FillBackground(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr) return;
  SDL_FillRect(s, nullptr,
               SDL_MapRGB(s->format, kBackgroundGrey, kBackgroundGrey, kBackgroundGrey));
  SDL_UpdateWindowSurface(window);
}

// Canvas words are XRGB8888, which is what an X server of depth 24 shows: a plain row copy.
void ShowCanvas(SDL_Window* window, const Canvas& canvas) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr) return;
  int width = std::min(s->w, canvas.Width()), height = std::min(s->h, canvas.Height());
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  auto* out = static_cast<std::uint8_t*>(s->pixels);
  if (s->format->format == SDL_PIXELFORMAT_RGB888) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(out + static_cast<std::ptrdiff_t>(y) * s->pitch, canvas.Row(y),
                  static_cast<std::size_t>(width) * 4);
    }
  } else {
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, canvas.Data(), canvas.Width() * 4,
                      s->format->format, out, s->pitch);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(window);
}

// Window pixels to canvas pixels, for a window shown at another size than its canvas's.
struct ClickScale {
  DesktopSize canvas, shown;  // shown {0, 0}: the canvas's size

  static std::int32_t Scaled(std::int32_t at, std::int32_t to, std::int32_t from) {
    return static_cast<std::int32_t>(std::int64_t{at} * to / from);
  }
  std::int32_t X(std::int32_t x) const {
    return shown.width > 0 ? Scaled(x, canvas.width, shown.width) : x;
  }
  std::int32_t Y(std::int32_t y) const {
    return shown.height > 0 ? Scaled(y, canvas.height, shown.height) : y;
  }
};

void Deliver(const SDL_Event& e, InputSink& input, const ClickScale& scale) {
  switch (e.type) {
    case SDL_TEXTINPUT:
      for (char c : Cp1252FromUtf8(e.text.text)) input.PostKey(std::string(1, c));
      break;
    case SDL_KEYDOWN:
      if (std::string key = KeyText(e.key.keysym); !key.empty()) input.PostKey(std::move(key));
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        input.PostClick(e.button.clicks >= 2 ? 2 : 1, scale.X(e.button.x), scale.Y(e.button.y));
      }
      break;
    case SDL_QUIT:
      input.PostClose();
      break;
    default:
      break;
  }
}

// Where the window's pixels go: through a shared segment (the canvas's own, or one of the
// presenter's) where the server allows it, else through SDL's window surface. The presenter ends
// before the window (members in reverse).
// A window the X server composes (server) is left to its XRenderCanvas: SDL's window surface
// is never made for it.
struct Screen {
  SDL_Window* window;
  std::unique_ptr<ShmPresenter> shm;
  bool server = false;

  void Show(const Canvas& canvas) const {
    if (!server) shm ? shm->Show(canvas) : ShowCanvas(window, canvas);
  }
  void ShowFirst() const {
    if (server) return;
    shm ? shm->ShowFirst(std::uint32_t{kBackgroundGrey} * 0x010101u) : FillBackground(window);
  }
  void Reshow() const {
    if (!server) shm ? shm->Reshow() : void(SDL_UpdateWindowSurface(window));
  }
};

// The X server's canvas for the window, showing on it, with the window's grey in it; null where
// the server cannot compose it (no X11 window, no RENDER).
// `early`, made before the window on $DISPLAY, serves where it has the window's size and SDL
// reached the window there too.
std::unique_ptr<XRenderCanvas> ServerCanvasFor(SDL_Window* window, int width, int height,
                                               std::unique_ptr<XRenderCanvas> early) {
  const std::optional<X11Window> x = X11WindowOf(window);
  if (!x) return nullptr;
  const char* named = std::getenv("DISPLAY");
  const bool fits =
      early && early->Width() == width && early->Height() == height && named && x->display == named;
  std::unique_ptr<XRenderCanvas> canvas =
      fits ? std::move(early) : XRenderCanvas::Open(x->display, width, height);
  if (!canvas || !canvas->ShowOn(static_cast<std::uint32_t>(x->id), true)) return nullptr;
  canvas->Fill({0, 0, width, height}, std::uint32_t{kBackgroundGrey} * 0x010101u);
  canvas->Show(0, 0, false);
  return canvas;
}

struct OpenRequest {
  std::string caption;
  int x, y, width, height;
  std::uint64_t foreign;  // an X window made by another program, or 0
  bool fullScreen;        // the whole desktop: the window manager's full-screen state, "vetrina"
  bool normal;            // decorated, centred, resizable, "vetrina"; F11 switches to full screen
  int display;            // the monitor of a full-screen or normal window
};

// A full-screen presentation hides the pointer; moving the mouse shows it until it rests again.
class Pointer {
 public:
  explicit Pointer(bool hides) : hides_(hides) {
    if (hides_) SDL_ShowCursor(SDL_DISABLE);
  }
  void Moved() {
    if (!hides_) return;
    SDL_ShowCursor(SDL_ENABLE);
    shownAt_ = SDL_GetTicks64();
  }
  void HideWhenResting() {
    if (!hides_ || shownAt_ == 0 || SDL_GetTicks64() - shownAt_ < kRestMs) return;
    SDL_ShowCursor(SDL_DISABLE);
    shownAt_ = 0;
  }

 private:
  static constexpr Uint64 kRestMs = 1500;
  bool hides_;
  Uint64 shownAt_ = 0;  // 0 while hidden
};

}  // namespace

// --- the back-end's thread and what it shares with the caller

// The thread brings up video and measures the desktop (kReady), waits for the open request, makes
// the window (kOpen) and serves it until told to stop (kClosed); kFailed when video or the window
// cannot be had.
struct SdlBackend::Window {
  enum class Status { kStarting, kReady, kOpen, kFailed, kClosed };

  const int display;  // these four before the thread, which reads them
  const std::uint64_t foreign;
  const bool normal;  // a normal window will be asked for (SdlSettings::normalWindow)
  const std::optional<DesktopSize> early;  // the window whose memory is made early, {0, 0}: the
                                           // desktop's

  std::mutex mutex;
  std::condition_variable changed;
  Status status = Status::kStarting;  // these eight under the mutex
  std::optional<DesktopSize> desktop;
  DesktopSize shown;  // a lent window's size where its owner resized it; {0, 0} otherwise
  std::int32_t dpi = 96;
  std::int32_t monitors = 0;
  std::int32_t monitor_height = 0;  // of monitor `display`; 0 when unknown
  std::optional<OpenRequest> request;
  bool x11 = false;                           // set with kReady
  std::shared_ptr<SharedPixels> lent_pixels;  // the window canvas's memory, set before request
  bool making_early = false;                  // while the thread makes early_pixels
  std::shared_ptr<SharedPixels> early_pixels;
  InputSink* input = nullptr;
  Uint32 event_type = 0;
  const Canvas* pending = nullptr;  // set by Present, cleared by the thread once shown
  const PresentPath present;
  std::unique_ptr<XRenderCanvas> server;  // made by the thread before kOpen, the caller's then
  std::unique_ptr<XRenderCanvas> early_canvas;  // the thread's alone
  std::atomic<bool> stop{false};
  std::thread thread;

  Window(int monitor, std::uint64_t foreignId, bool normalWindow,
         std::optional<DesktopSize> earlyWindow, PresentPath path)
      : display(monitor),
        foreign(foreignId),
        normal(normalWindow),
        early(earlyWindow),
        present(path),
        thread(&Window::Run, this) {}

  ~Window() {
    {
      std::lock_guard lock(mutex);
      stop.store(true);
      changed.notify_all();
      if (event_type != 0) {  // the thread's wait for events then ends now, not at its time-out
        SDL_Event wake = {};
        wake.type = event_type;
        wake.user.code = kWakeCode;
        SDL_PushEvent(&wake);
      }
    }
    // exit() called on the thread itself (a library's last resort) ends it here: it cannot wait
    // for itself.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }

  void Report(Status s) {
    std::lock_guard lock(mutex);
    status = s;
    changed.notify_all();
  }

  // Waits until the thread has left `from`; the status then.
  Status WaitBeyond(Status from) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return status != from; });
    return status;
  }

  void Run() {
    EndOnDisplayLost();
    // The class name task bars and window rules know the window by (X11's WM_CLASS, Wayland's
    // app id); SDL's default would be the executable's name.
    SDL_SetHint(SDL_HINT_APP_NAME, "vetrina");
    // For good: the last requests on a lent window that went (SDL's wake-ups from other
    // threads) report their errors as late as SDL's connections close.
    if (foreign != 0) WatchLentWindow();
    SkipUnreachableWayland();
    // libdecor draws a Wayland window's title bar; a full-screen or lent window has none, and
    // without its plugins libdecor writes its complaints to standard error.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, normal ? "1" : "0");
    VideoSubsystem video;
    if (!video.up) return Report(Status::kFailed);
    // On X11 the window surface is X11's own image, with no renderer; the other drivers
    // (Wayland) have a window surface only through a renderer's texture.
    const bool onX11 = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, onX11 ? "0" : "1");
    std::optional<OpenRequest> r;
    std::shared_ptr<SharedPixels> pixels;
    {
      std::unique_lock lock(mutex);
      desktop = foreign != 0 ? (onX11 ? ForeignWindowSize(foreign) : std::nullopt)
                             : MeasureDesktop(display);
      dpi = MeasureDpi(display, onX11);
      monitors = std::max(SDL_GetNumVideoDisplays(), 0);
      monitor_height = MeasureDesktop(display).value_or(DesktopSize{}).height;
      x11 = onX11;
      making_early = onX11 && early && desktop;
      status = Status::kReady;
      changed.notify_all();
    }
    MakeEarlyMemory();
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return request.has_value() || stop.load(); });
      if (stop.load()) return;
      r = request;
      pixels = lent_pixels;
    }
    WindowPtr window = MakeWindow(*r);
    const WindowPtr waker = window && r->foreign != 0 ? MakeWaker() : nullptr;
    const Uint32 type = window ? SDL_RegisterEvents(1) : Uint32(-1);
    if (type == Uint32(-1)) return Report(Status::kFailed);
    std::unique_ptr<XRenderCanvas> composer =
        present != PresentPath::kShm
            ? ServerCanvasFor(window.get(), r->width, r->height, std::move(early_canvas))
            : nullptr;
    const bool composed = composer != nullptr;
    {
      std::lock_guard lock(mutex);
      event_type = type;
      server = std::move(composer);
      status = Status::kOpen;  // the caller goes on while the window comes up on the screen
      changed.notify_all();
    }
    const Screen screen{
        window.get(),
        composed ? nullptr
                 : ShmPresenter::Make(window.get(), r->width, r->height, std::move(pixels)),
        composed};
    ShowWindow(screen, r->foreign == 0);
    Pointer pointer(r->fullScreen);
    Loop(screen, type, pointer, *r);
    Report(Status::kClosed);
  }

  // The shared memory of the window to come, mapped while the caller decodes its picture; the
  // caller's WindowMemory waits for it. making_early is written by this thread alone.
  // Where the X server composes, its canvas of that size is made instead (its connection and
  // pixmap), which only waits for a window then.
  void MakeEarlyMemory() {
    if (!making_early) return;
    const DesktopSize size = early->width > 0 ? *early : *desktop;
    if (present != PresentPath::kShm) {
      early_canvas = XRenderCanvas::Open("", size.width, size.height);
      std::lock_guard lock(mutex);
      making_early = false;
      return changed.notify_all();
    }
    std::shared_ptr<SharedPixels> made = SharedPixels::Make(size.width, size.height);
    std::lock_guard lock(mutex);
    early_pixels = std::move(made);
    making_early = false;
    changed.notify_all();
  }

  static WindowPtr MakeWindow(const OpenRequest& r) {
    if (r.foreign != 0) {
      WindowPtr window(SDL_CreateWindowFrom(reinterpret_cast<const void*>(r.foreign)));
      if (window) ListenToForeignWindow(window.get());
      return window;
    }
    if (r.fullScreen) {
      const int place = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(r.display));
      return WindowPtr(SDL_CreateWindow("vetrina", place, place, r.width, r.height,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    if (r.normal) {
      const int centre = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(r.display));
      return WindowPtr(SDL_CreateWindow("vetrina", centre, centre, r.width, r.height,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE));
    }
    Uint32 flags = SDL_WINDOW_SHOWN | (r.caption.empty() ? Uint32{SDL_WINDOW_BORDERLESS} : 0u);
    return WindowPtr(SDL_CreateWindow(r.caption.c_str(), r.x, r.y, r.width, r.height, flags));
  }

  // SDL wakes this thread's wait for events (a Present from the caller) through a message to the
  // window it made last, which the X server hands to the window's maker. A lent window's maker is
  // another program: the message would go there, and each frame would wait out the wait's
  // time-out. A window of our own made after it, never shown, takes the messages instead.
  static WindowPtr MakeWaker() {
    return WindowPtr(SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN));
  }

  // The first drawing into a new window is slow on many servers; it is only asked for here and
  // runs while the caller prepares its first frame.
  static void ShowWindow(const Screen& screen, bool ours) {
    screen.ShowFirst();
    if (ours) {
      SDL_RaiseWindow(screen.window);
      SDL_SetWindowInputFocus(screen.window);
    }
    SDL_StartTextInput();
  }

  // A foreign window that went ends the presentation, as a closed window does; nothing is shown
  // any more. One its owner resized, or a normal window the user resized or switched to full
  // screen (F11), shows the canvas stretched to its size (ShownSize).
  void Loop(const Screen& screen, Uint32 type, Pointer& pointer, const OpenRequest& r) {
    SDL_Event e;
    const bool lent = r.foreign != 0;
    const bool sized = lent || r.normal;
    bool gone = false;
    ClickScale scale{{r.width, r.height}, {}};
    while (!stop.load()) {
      if (lent && !gone && LentWindowGone()) {
        gone = true;
        input->PostClose();
      }
      pointer.HideWhenResting();
      if (SDL_WaitEventTimeout(&e, 200) == 0) continue;
      if (e.type == SDL_MOUSEMOTION) {
        pointer.Moved();
      } else if (e.type == type && e.user.code == kPresentCode) {
        ShowPending(screen, gone);
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        input->PostClose();
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED && !gone) {
        screen.Reshow();
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                 sized) {
        scale.shown = Resized(scale.canvas, {e.window.data1, e.window.data2});
      } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && r.normal) {
        SwitchFullScreen(screen.window);
      } else {
        if (e.type == SDL_QUIT) EndIfCompositorGone(screen.window);
        Deliver(e, *input, scale);
      }
    }
  }

  static void SwitchFullScreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
  }

  DesktopSize Resized(DesktopSize canvas, DesktopSize now) {
    const bool same = now.width == canvas.width && now.height == canvas.height;
    const bool usable = now.width > 0 && now.height > 0;
    std::lock_guard lock(mutex);
    shown = same || !usable ? DesktopSize{} : now;
    return shown;
  }

  void ShowPending(const Screen& screen, bool gone) {
    const Canvas* canvas = nullptr;
    {
      std::lock_guard lock(mutex);
      canvas = pending;
    }
    if (canvas != nullptr && !gone) screen.Show(*canvas);
    std::lock_guard lock(mutex);
    pending = nullptr;
    changed.notify_all();
  }

  void Present(const Canvas& canvas) {
    std::unique_lock lock(mutex);
    if (status != Status::kOpen) return;
    SDL_Event e = {};
    e.type = event_type;
    e.user.code = kPresentCode;
    pending = &canvas;
    if (SDL_PushEvent(&e) != 1) {
      pending = nullptr;
      return;
    }
    changed.wait(lock, [&] { return pending == nullptr || status != Status::kOpen; });
    pending = nullptr;
  }
};

// The thread starts at once: SDL's video comes up while the caller sets up the rest of the
// facility (its fonts), rather than after.
SdlBackend::SdlBackend(SdlSettings settings) : settings_(settings) {
  SkipBusAutolaunch();
  std::optional<DesktopSize> early;
  if (settings.earlyWindowMemory) early = settings.window.value_or(DesktopSize{});
  const bool normal = settings.normalWindow && !settings.fullScreen && settings.foreignWindow == 0;
  window_ = std::make_unique<Window>(settings.display, settings.foreignWindow, normal, early,
                                     settings.present);
}

SdlBackend::~SdlBackend() = default;

DesktopSize SdlBackend::Desktop() {
  if (settings_.window) return *settings_.window;
  Window& w = *window_;
  w.WaitBeyond(Window::Status::kStarting);
  std::lock_guard lock(w.mutex);
  return w.desktop.value_or(DesktopSize{});
}

std::int32_t SdlBackend::Dpi() {
  if (settings_.dpi > 0) return settings_.dpi;
  const DesktopSize desktop = Desktop();
  std::lock_guard lock(window_->mutex);
  return ScaledDpi(window_->dpi, desktop.height, window_->monitor_height);
}

double SdlBackend::LayoutScale() {
  const DesktopSize desktop = Desktop();
  std::lock_guard lock(window_->mutex);
  const std::int32_t monitor = window_->monitor_height;
  return desktop.height > 0 && monitor > 0 ? static_cast<double>(desktop.height) / monitor : 1.0;
}

std::int32_t SdlBackend::Monitors() {
  Window& w = *window_;
  w.WaitBeyond(Window::Status::kStarting);
  std::lock_guard lock(w.mutex);
  return w.monitors;
}

std::shared_ptr<PixelMemory> SdlBackend::WindowMemory(std::int32_t width, std::int32_t height) {
  Window& w = *window_;
  // Only an X server reads shared memory in place, and only on the shared-memory path.
  if (settings_.present != PresentPath::kShm) return nullptr;
  if (w.WaitBeyond(Window::Status::kStarting) != Window::Status::kReady) return nullptr;
  std::unique_lock lock(w.mutex);
  w.changed.wait(lock, [&] { return !w.making_early; });
  std::shared_ptr<SharedPixels> early = std::move(w.early_pixels);
  if (!w.x11 || w.request) return nullptr;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  w.lent_pixels = early && early->Words().size() == count ? std::move(early)
                                                          : SharedPixels::Make(width, height);
  return w.lent_pixels;
}

bool SdlBackend::Open(const std::string& caption, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, InputSink& input) {
  Window& w = *window_;
  if (w.WaitBeyond(Window::Status::kStarting) != Window::Status::kReady) return false;
  {
    std::lock_guard lock(w.mutex);
    if (w.request) return false;  // one window per back-end
    w.request =
        OpenRequest{caption,
                    x,
                    y,
                    width,
                    height,
                    settings_.foreignWindow,
                    settings_.fullScreen && settings_.foreignWindow == 0,
                    settings_.normalWindow && !settings_.fullScreen && settings_.foreignWindow == 0,
                    settings_.display};
    w.input = &input;
    w.changed.notify_all();
  }
  return w.WaitBeyond(Window::Status::kReady) == Window::Status::kOpen;
}

DesktopSize SdlBackend::ShownSize() {
  std::lock_guard lock(window_->mutex);
  return window_->shown;
}

void SdlBackend::Present(const Canvas& canvas) {
  if (!window_->server) window_->Present(canvas);
}

// Written by the thread before kOpen, which Open waits for.
XRenderCanvas* SdlBackend::ServerCanvas() { return window_->server.get(); }

void SdlBackend::Sleep(std::int32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string Cp1252FromUtf8(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    int b = Cp1252Byte(NextCodePoint(utf8, i));
    if (b >= 0) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

}  // namespace vetrina
