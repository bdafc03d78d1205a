// vetrina: the display back-end with no display.
//
// HeadlessBackend reports the desktop size and the dots per inch it was given (96 by default),
// opens a "window" of any size (it only records it), shows nothing on Present (a caller that wants
// frames takes them through the facility's OnRedraw observer), and sleeps on a virtual clock: Sleep
// adds to Now() and costs no time. Input comes through the facility's InputSink from whoever drives
// the run (a script).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "system/display_backend.h"

namespace vetrina {

class HeadlessBackend final : public DisplayBackend {
 public:
  explicit HeadlessBackend(DesktopSize desktop, std::int32_t dpi = 96)
      : desktop_(desktop), dpi_(dpi) {}

  DesktopSize Desktop() override { return desktop_; }
  std::int32_t Dpi() override { return dpi_; }
  bool Open(const std::string& caption, std::int32_t x, std::int32_t y, std::int32_t width,
            std::int32_t height, InputSink& input) override;
  void Present(const Canvas& canvas) override;
  void Sleep(std::int32_t milliseconds) override;

  // Milliseconds slept so far.
  std::int64_t Now() const { return now_.load(); }
  // The client size of the last Open (0 x 0 before).
  DesktopSize WindowSize() const { return window_; }

 private:
  DesktopSize desktop_;
  std::int32_t dpi_;
  DesktopSize window_;
  std::atomic<std::int64_t> now_{0};
};

}  // namespace vetrina
