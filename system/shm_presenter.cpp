#include "system/shm_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace vetrina {
namespace {

// Set while a segment is being attached: the server refuses a segment it cannot reach with an
// error, which would otherwise end the process through Xlib's default handler. Xlib's handlers
// take no context of their own, and the error reaches the thread that waits for it.
thread_local bool attach_failed = false;

int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

bool CanvasWordVisual(Display* d, const XWindowAttributes& a) {
  return a.visual != nullptr && a.depth >= 24 && a.visual->red_mask == 0xFF0000 &&
         a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF &&
         ImageByteOrder(d) == LSBFirst;
}

}  // namespace

std::shared_ptr<SharedPixels> SharedPixels::Make(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  const int id = shmget(IPC_PRIVATE, count * 4, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  // One call maps every page, instead of a fault for each on first touch (a hint: older kernels
  // refuse it and the pages come in on first touch as usual).
  madvise(at, count * 4, MADV_POPULATE_WRITE);
  return std::shared_ptr<SharedPixels>(
      new SharedPixels(id, static_cast<std::uint32_t*>(at), count));
}

SharedPixels::~SharedPixels() {
  Unlink();
  shmdt(words_);
}

void SharedPixels::Unlink() {
  if (linked_) shmctl(id_, IPC_RMID, nullptr);
  linked_ = false;
}

struct ShmPresenter::Segment {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo info = {};
  bool attached = false;
  bool lent = false;  // the segment is the window's canvas: never written here
  std::shared_ptr<SharedPixels> pixels;

  ~Segment() {
    if (attached) XShmDetach(display, &info);
    if (display != nullptr) XSync(display, False);  // the server lets go before we do
    if (image != nullptr) {
      image->data = nullptr;  // the segment's, not Xlib's to free
      XDestroyImage(image);
    }
    if (gc != nullptr) XFreeGC(display, gc);
  }

  std::int32_t Width() const { return image->width; }
  std::int32_t Height() const { return image->height; }
  std::uint32_t* Row(std::int32_t y) {
    return pixels->Words().data() + std::ptrdiff_t{y} * Width();
  }

  bool Attach() {
    info.shmid = pixels->Id();
    info.shmaddr = image->data = reinterpret_cast<char*>(pixels->Words().data());
    info.readOnly = True;
    XSync(display, False);
    attach_failed = false;
    const auto previous = XSetErrorHandler(NoteAttachError);
    attached = XShmAttach(display, &info) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    attached = attached && !attach_failed;
    pixels->Unlink();  // attached by both sides, or by none that will
    return attached;
  }

  void Put() {
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(Width()), unsigned(Height()),
                 False);
    XSync(display, False);
  }
};

std::unique_ptr<ShmPresenter> ShmPresenter::Make(SDL_Window* window, std::int32_t width,
                                                 std::int32_t height,
                                                 std::shared_ptr<SharedPixels> pixels) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (window == nullptr || width <= 0 || height <= 0 || !SDL_GetWindowWMInfo(window, &wm) ||
      wm.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  auto s = std::make_unique<Segment>();
  s->display = wm.info.x11.display;
  s->window = wm.info.x11.window;
  XWindowAttributes a = {};
  if (!XShmQueryExtension(s->display) || XGetWindowAttributes(s->display, s->window, &a) == 0 ||
      !CanvasWordVisual(s->display, a)) {
    return nullptr;
  }
  const std::size_t count = std::size_t(width) * std::size_t(height);
  s->lent = pixels != nullptr && pixels->Words().size() == count;
  s->pixels = s->lent ? std::move(pixels) : SharedPixels::Make(width, height);
  if (s->pixels == nullptr) return nullptr;
  s->image = XShmCreateImage(s->display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &s->info,
                             unsigned(width), unsigned(height));
  if (s->image == nullptr || s->image->bits_per_pixel != 32 ||
      s->image->bytes_per_line != width * 4 || !s->Attach()) {
    return nullptr;
  }
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  if (s->gc == nullptr) return nullptr;
  return std::unique_ptr<ShmPresenter>(new ShmPresenter(std::move(s)));
}

ShmPresenter::ShmPresenter(std::unique_ptr<Segment> segment) : segment_(std::move(segment)) {}
ShmPresenter::~ShmPresenter() = default;

void ShmPresenter::Show(const Canvas& canvas) {
  Segment& s = *segment_;
  if (canvas.Data() != s.pixels->Words().data()) {
    const std::int32_t width = std::min(s.Width(), canvas.Width());
    const std::int32_t height = std::min(s.Height(), canvas.Height());
    for (std::int32_t y = 0; y < height; ++y) {
      std::memcpy(s.Row(y), canvas.Row(y), std::size_t(width) * 4);
    }
  }
  s.Put();
}

void ShmPresenter::ShowFirst(std::uint32_t word) {
  Segment& s = *segment_;
  if (!s.lent) std::fill_n(s.Row(0), std::size_t(s.Width()) * std::size_t(s.Height()), word);
  s.Put();
}

void ShmPresenter::Reshow() { segment_->Put(); }

}  // namespace vetrina
