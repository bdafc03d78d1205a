// vetrina: putting a canvas on an X11 window through MIT shared memory.
//
//   auto presenter = ShmPresenter::Make(window, width, height);  // null: use SDL's window surface
//   presenter->Show(canvas);  // returns once the server has put it on screen
//
// SDL's window surface costs a copy of the canvas into its segment and then the put, one after
// the other. ShmPresenter owns a segment of the window's size and overlaps the two: it copies the
// canvas a band of rows at a time and has the server put each band as soon as it is copied, while
// the next one is being copied; Show waits for the last put.
//
// Make gives null where this cannot work, and the caller keeps SDL's own path: a window that is
// not an X11 one (Wayland), a server without MIT-SHM or that cannot attach the segment (a remote
// display), a visual whose pixels are not 32-bit words of red 0xFF0000, green 0xFF00 and blue 0xFF
// (what canvas words are), or no shared memory to be had.
//
// Everything runs on the thread that owns the SDL window, with SDL's own X connection. The
// presenter must end before its window.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas.h"

struct SDL_Window;

namespace vetrina {

class ShmPresenter {
 public:
  static std::unique_ptr<ShmPresenter> Make(SDL_Window* window, std::int32_t width,
                                            std::int32_t height);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // The canvas's top left width x height pixels (or fewer, for a smaller canvas) on screen.
  void Show(const Canvas& canvas);
  // The whole window in one pixel word.
  void Fill(std::uint32_t word);
  // What was shown last, again (the window was uncovered).
  void Reshow();

 private:
  struct Segment;
  explicit ShmPresenter(std::unique_ptr<Segment> segment);
  std::unique_ptr<Segment> segment_;
};

}  // namespace vetrina
