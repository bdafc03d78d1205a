// vetrina: putting a canvas on an X11 window through MIT shared memory.
//
//   auto pixels = SharedPixels::Make(width, height);  // lent to the window's canvas
//   auto presenter = ShmPresenter::Make(window, width, height, pixels);  // null: SDL's surface
//   presenter->Show(canvas);  // returns once the server has put it on screen
//
// SharedPixels is anonymous shared memory (a memfd) of width x height pixel words. When the
// window's canvas lives in it, the X server reads the canvas in place: Show is the put alone,
// with no copy (SDL's window surface costs a copy of the canvas into its own segment first).
// A canvas that lives elsewhere is copied into the shared memory before the put. Without memory
// to lend, Make makes its own.
//
// The memory goes to the server as a file descriptor (MIT-SHM 1.2, a local server): nothing of it
// outlives the program, however the program ends. A server of an older MIT-SHM gets a System V
// segment of the presenter's own instead, marked for removal as soon as we have attached it,
// before the server attaches it too, and every canvas is copied into it.
//
// Make gives null where neither can work, and the caller keeps SDL's own path: a window that is
// not an X11 one (Wayland), a server without MIT-SHM or that cannot attach the memory (a remote
// display), a visual whose pixels are not 32-bit words of red 0xFF0000, green 0xFF00 and blue 0xFF
// (what canvas words are), or no shared memory to be had.
//
// Everything runs on the thread that owns the SDL window, with SDL's own X connection. The
// presenter must end before its window.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "system/canvas.h"

struct SDL_Window;

namespace vetrina {

class SharedPixels final : public PixelMemory {
 public:
  // Null when no segment can be had.
  static std::shared_ptr<SharedPixels> Make(std::int32_t width, std::int32_t height);
  ~SharedPixels() override;
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;

  std::span<std::uint32_t> Words() override { return {words_, count_}; }
  int Fd() const { return fd_; }

 private:
  SharedPixels(int fd, std::uint32_t* words, std::size_t count)
      : fd_(fd), words_(words), count_(count) {}
  int fd_;
  std::uint32_t* words_;
  std::size_t count_;
};

class ShmPresenter {
 public:
  // `pixels` (may be null) is the segment lent to the window's canvas.
  static std::unique_ptr<ShmPresenter> Make(SDL_Window* window, std::int32_t width,
                                            std::int32_t height,
                                            std::shared_ptr<SharedPixels> pixels);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // The canvas on screen at the window's top left: a canvas of the window's first size through
  // the window's segment (in place when it is the lent one), one of another size (the window was
  // resized) through a segment of that size, made when the size changes.
  void Show(const Canvas& canvas);
  // The window's first picture, the word everywhere, drawn by the server alone: the canvas may
  // not be ready yet. A server's first drawing into a new window can be slow (Xvfb takes about
  // 30 ms for 1920 x 1080), so it is asked for at once and not waited for: it goes on while the
  // caller draws the first frame.
  void ShowFirst(std::uint32_t word);
  // What was shown last, again (the window was uncovered); nothing before the first Show.
  void Reshow();

 private:
  struct Segment;
  static std::unique_ptr<Segment> MakeSegment(SDL_Window* window, std::int32_t width,
                                              std::int32_t height,
                                              std::shared_ptr<SharedPixels> pixels);
  ShmPresenter(SDL_Window* window, std::unique_ptr<Segment> segment);
  Segment& SegmentFor(const Canvas& canvas);

  SDL_Window* window_;
  std::unique_ptr<Segment> segment_;  // the window's first size
  std::unique_ptr<Segment> other_;    // the size of the last canvas of another size, or null
  Segment* shown_ = nullptr;          // what Reshow puts again
};

}  // namespace vetrina
