/*
 * Make builds a Segment step by step and hands it to a presenter only when every step has worked;
 * on an early return the Segment's destructor undoes the part that was made. Show and Fill write
 * pixels into the shared memory through Row, and Put asks the server to read them from there. Each
 * public call ends with XSync, because the next one may overwrite rows that the server would
 * otherwise still be reading.
 */
#include "platform/shm_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace vetrina {
namespace {

constexpr std::int32_t kBands = 8;

// Set while a segment is being attached: the server refuses a segment it cannot reach with an
// error, which would otherwise end the process through Xlib's default handler. Xlib's handlers
// take no context of their own, and the error reaches the thread that waits for it.
thread_local bool attach_failed = false;

int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Words are copied to the segment unconverted, so the server's byte order has to fit as well as
// its colour masks.
bool CanvasWordVisual(Display* d, const XWindowAttributes& a) {
  return a.visual != nullptr && a.depth >= 24 && a.visual->red_mask == 0xFF0000 &&
         a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF &&
         ImageByteOrder(d) == LSBFirst;
}

}  // namespace

struct ShmPresenter::Segment {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo info = {};
  bool attached = false;

  // Also runs on a Segment given up partway through Make, hence the test before each step.
  ~Segment() {
    if (attached) XShmDetach(display, &info);
    if (display != nullptr) XSync(display, False);  // the server lets go before we do
    if (info.shmaddr != nullptr && info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    if (image != nullptr) {
      image->data = nullptr;  // the segment's, not Xlib's to free
      XDestroyImage(image);
    }
    if (gc != nullptr) XFreeGC(display, gc);
  }

  std::int32_t Width() const { return image->width; }
  std::int32_t Height() const { return image->height; }
  // Steps by bytes_per_line, which Xlib chooses and which may exceed four bytes times the width.
  std::uint32_t* Row(std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(image->data +
                                            std::ptrdiff_t{y} * image->bytes_per_line);
  }

  bool Attach() {
    info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(Height()),
                        IPC_CREAT | 0600);
    if (info.shmid < 0) return false;
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = True;
    if (info.shmaddr != reinterpret_cast<char*>(-1)) {
      // Errors of earlier requests arrive during this sync and go to the previous handler, so they
      // are not taken for a failed attach.
      XSync(display, False);
      attach_failed = false;
      const auto previous = XSetErrorHandler(NoteAttachError);
      attached = XShmAttach(display, &info) != 0;
      // XShmAttach only queues the request; a refusal arrives during this sync, while
      // NoteAttachError is still installed.
      XSync(display, False);
      XSetErrorHandler(previous);
      attached = attached && !attach_failed;
    }
    // Comes after the sync, when the server has already attached or refused. It also runs when
    // shmat failed, so no segment outlives the process.
    shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides have let go
    return attached;
  }

  void Put(std::int32_t top, std::int32_t rows) {
    XShmPutImage(display, window, gc, image, 0, top, 0, top, unsigned(Width()), unsigned(rows),
                 False);
  }
};

std::unique_ptr<ShmPresenter> ShmPresenter::Make(SDL_Window* window, std::int32_t width,
                                                 std::int32_t height) {
  SDL_SysWMinfo wm;
  // SDL reads this version to know which layout of the struct the caller was built with, so it
  // must be set before the query.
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
  // The image gets no memory yet: Attach sizes the segment from the bytes_per_line worked out
  // here.
  s->image = XShmCreateImage(s->display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &s->info,
                             unsigned(width), unsigned(height));
  // A 24-bit depth may still be packed in 3 bytes a pixel, which Row's 32-bit words would not fit.
  if (s->image == nullptr || s->image->bits_per_pixel != 32 || !s->Attach()) return nullptr;
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  if (s->gc == nullptr) return nullptr;
  return std::unique_ptr<ShmPresenter>(new ShmPresenter(std::move(s)));
}

ShmPresenter::ShmPresenter(std::unique_ptr<Segment> segment) : segment_(std::move(segment)) {}
ShmPresenter::~ShmPresenter() = default;

void ShmPresenter::Show(const Canvas& canvas) {
  Segment& s = *segment_;
  const std::int32_t width = std::min(s.Width(), canvas.Width());
  const std::int32_t height = std::min(s.Height(), canvas.Height());
  // Rounded up so that kBands bands always reach the last row: height 1081 gives bands of 136 rows
  // and a last one of 129.
  const std::int32_t band = (height + kBands - 1) / kBands;
  for (std::int32_t top = 0; top < height; top += band) {
    const std::int32_t rows = std::min(band, height - top);
    for (std::int32_t y = top; y < top + rows; ++y) {
      std::memcpy(s.Row(y), canvas.Row(y), std::size_t(width) * 4);
    }
    s.Put(top, rows);
    XFlush(s.display);  // the server puts this band while the next one is copied
  }
  XSync(s.display, False);
}

// Overwrites the picture held in the segment, so a later Reshow repeats the fill.
void ShmPresenter::Fill(std::uint32_t word) {
  Segment& s = *segment_;
  for (std::int32_t y = 0; y < s.Height(); ++y) std::fill_n(s.Row(y), s.Width(), word);
  Reshow();
}

// Puts the full segment, including any edge that a smaller canvas left with older pixels.
void ShmPresenter::Reshow() {
  segment_->Put(0, segment_->Height());
  XSync(segment_->display, False);
}

}  // namespace vetrina
