#include "system/shm_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "system/display_lost.h"

namespace vetrina {
namespace {

bool CanvasWordVisual(Display* d, const XWindowAttributes& a) {
  return a.visual != nullptr && a.depth >= 24 && a.visual->red_mask == 0xFF0000 &&
         a.visual->green_mask == 0xFF00 && a.visual->blue_mask == 0xFF &&
         ImageByteOrder(d) == LSBFirst;
}

// MIT-SHM 1.2 takes the memory as a file descriptor, which only a local socket can carry.
bool TakesDescriptors(Display* d) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(d, &major, &minor, &pixmaps)) return false;
  if (major < 1 || (major == 1 && minor < 2)) return false;
  int domain = 0;
  socklen_t length = sizeof domain;
  return getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
         domain == AF_UNIX;
}

// Attaches the memory behind `fd` as the segment `info` names; false when the server refuses it.
bool AttachDescriptor(Display* d, XShmSegmentInfo& info, int fd) {
  xcb_connection_t* connection = XGetXCBConnection(d);
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // xcb closes what it sends
  if (copy < 0) return false;
  XSync(d, False);
  info.shmid = -1;
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  info.shmseg = segment;
  const xcb_void_cookie_t cookie = xcb_shm_attach_fd_checked(connection, segment, copy, 1);
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  std::free(error);
  return error == nullptr;
}

// A System V segment for servers of an older MIT-SHM. It is marked removed as soon as we have
// attached it, before the server is told its id (Linux lets a marked segment be attached while
// anyone holds it), so it goes with the last of us and the server to let go, however the
// program ends.
struct SysVSegment {
  int id = -1;  // already marked removed: only for the server to attach
  void* at = nullptr;
  std::size_t count = 0;

  static std::unique_ptr<SysVSegment> Make(std::size_t count) {
    auto s = std::make_unique<SysVSegment>();
    s->count = count;
    s->id = shmget(IPC_PRIVATE, count * 4, IPC_CREAT | 0600);
    if (s->id < 0) return nullptr;
    s->at = shmat(s->id, nullptr, 0);
    shmctl(s->id, IPC_RMID, nullptr);
    if (s->at == reinterpret_cast<void*>(-1)) s->at = nullptr;
    return s->at != nullptr ? std::move(s) : nullptr;
  }
  ~SysVSegment() {
    if (at != nullptr) shmdt(at);
  }
  std::uint32_t* Words() const { return static_cast<std::uint32_t*>(at); }
};

// Maps every page of a fresh segment now, instead of a fault for each on the canvas's first
// touch: one call asks the kernel for them all (older kernels refuse it, and the writes fault them
// in as usual), and a write to each page makes the mapping that a hypervisor keeps of it too. On
// the VM it was measured on the canvas's first fill took 11 ms after the call alone, 0.3 ms
// after both; the program has its window's segment made on the back-end's thread while it decodes
// its picture (SdlSettings::earlyWindowMemory), so the wait is off its path.
void MapEveryPage(char* at, std::size_t bytes) {
  madvise(at, bytes, MADV_POPULATE_WRITE);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t i = 0; i < bytes; i += page) static_cast<volatile char*>(at)[i] = 0;
}

}  // namespace

std::shared_ptr<SharedPixels> SharedPixels::Make(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t count = std::size_t(width) * std::size_t(height);
  const int fd = memfd_create("vetrina-canvas", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* at = MAP_FAILED;
  if (ftruncate(fd, off_t(count * 4)) == 0)
    at = mmap(nullptr, count * 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  MapEveryPage(static_cast<char*>(at), count * 4);
  return std::shared_ptr<SharedPixels>(
      new SharedPixels(fd, static_cast<std::uint32_t*>(at), count));
}

SharedPixels::~SharedPixels() {
  munmap(words_, count_ * 4);
  close(fd_);
}

struct ShmPresenter::Segment {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo info = {};
  bool attached = false;
  std::shared_ptr<SharedPixels> pixels;  // what the server reads: these, or else
  std::unique_ptr<SysVSegment> sysv;     // this
  std::uint32_t* words = nullptr;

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
  std::uint32_t* Row(std::int32_t y) const { return words + std::ptrdiff_t{y} * Width(); }

  // The server attaches the memory: the lent or a new memfd where it takes descriptors, else a
  // System V segment of our own.
  bool Attach(std::shared_ptr<SharedPixels> lend) {
    const std::size_t count = std::size_t(Width()) * std::size_t(Height());
    info.readOnly = True;
    if (TakesDescriptors(display)) {
      const bool fits = lend != nullptr && lend->Words().size() == count;
      pixels = fits ? std::move(lend) : SharedPixels::Make(Width(), Height());
      if (pixels != nullptr && AttachDescriptor(display, info, pixels->Fd())) {
        words = pixels->Words().data();
        return Attached();
      }
      pixels = nullptr;
    }
    sysv = SysVSegment::Make(count);
    if (sysv == nullptr) return false;
    words = sysv->Words();
    info.shmid = sysv->id;
    info.shmaddr = reinterpret_cast<char*>(words);
    XSync(display, False);
    XErrorCatch refused;  // a server that cannot reach the segment answers with an error
    const bool sent = XShmAttach(display, &info) != 0;
    XSync(display, False);
    return sent && !refused.Caught() && Attached();
  }

  bool Attached() {
    attached = true;
    image->data = reinterpret_cast<char*>(words);
    info.shmaddr = image->data;
    return true;
  }

  void Put() const {
    XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(Width()), unsigned(Height()),
                 False);
    XSync(display, False);
  }
};

std::unique_ptr<ShmPresenter::Segment> ShmPresenter::MakeSegment(
    SDL_Window* window, std::int32_t width, std::int32_t height,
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
  s->image = XShmCreateImage(s->display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &s->info,
                             unsigned(width), unsigned(height));
  if (s->image == nullptr || s->image->bits_per_pixel != 32 ||
      s->image->bytes_per_line != width * 4 || !s->Attach(std::move(pixels))) {
    return nullptr;
  }
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  if (s->gc == nullptr) return nullptr;
  return s;
}

std::unique_ptr<ShmPresenter> ShmPresenter::Make(SDL_Window* window, std::int32_t width,
                                                 std::int32_t height,
                                                 std::shared_ptr<SharedPixels> pixels) {
  auto segment = MakeSegment(window, width, height, std::move(pixels));
  if (segment == nullptr) return nullptr;
  return std::unique_ptr<ShmPresenter>(new ShmPresenter(window, std::move(segment)));
}

ShmPresenter::ShmPresenter(SDL_Window* window, std::unique_ptr<Segment> segment)
    : window_(window), segment_(std::move(segment)) {}
ShmPresenter::~ShmPresenter() = default;

// The window's own segment for a canvas of its size; another, made on demand and kept while
// canvases keep that size, for a canvas of another (the window was resized); the own one, which
// shows the canvas's top left, where no other can be had.
ShmPresenter::Segment& ShmPresenter::SegmentFor(const Canvas& canvas) {
  const auto fits = [&](const Segment& s) {
    return s.Width() == canvas.Width() && s.Height() == canvas.Height();
  };
  if (fits(*segment_)) return *segment_;
  if (other_ == nullptr || !fits(*other_)) {
    other_.reset();
    other_ = MakeSegment(window_, canvas.Width(), canvas.Height(), nullptr);
  }
  return other_ ? *other_ : *segment_;
}

void ShmPresenter::Show(const Canvas& canvas) {
  Segment& s = SegmentFor(canvas);
  shown_ = &s;
  if (canvas.Data() != s.words) {
    const std::int32_t width = std::min(s.Width(), canvas.Width());
    const std::int32_t height = std::min(s.Height(), canvas.Height());
    for (std::int32_t y = 0; y < height; ++y) {
      std::memcpy(s.Row(y), canvas.Row(y), std::size_t(width) * 4);
    }
  }
  s.Put();
}

void ShmPresenter::ShowFirst(std::uint32_t word) {
  const Segment& s = *segment_;
  XSetForeground(s.display, s.gc, word);
  XFillRectangle(s.display, s.window, s.gc, 0, 0, unsigned(s.Width()), unsigned(s.Height()));
  XFlush(s.display);
}

void ShmPresenter::Reshow() {
  if (shown_ != nullptr) shown_->Put();
}

}  // namespace vetrina
