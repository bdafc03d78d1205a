// vetrina: the frame-rate overlay (--fps).
//
// FpsOverlay::Draw is called once per frame shown, on the window canvas just before it goes to the
// screen. It counts the frames and, once a second of wall time, takes the frames per second and
// the share of one core the process used in that second (its CPU time over the wall time; 100 %
// is one whole core, more with several threads busy). It prints the last figures, FpsText, in the
// top left corner of the current target: white on black, in a built-in font. Until the first
// second has passed it prints "-- fps".
//
// FpsText: "59.9 fps, 12 % CPU" (one decimal, whole percent, rounded to nearest).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "gfx/graphic_window.h"

namespace vetrina {

std::string FpsText(std::int64_t frames, double wallSeconds, double cpuSeconds);

class FpsOverlay {
 public:
  FpsOverlay();
  void Draw(GraphicWindow& gw);

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point since_;
  double cpuSince_;
  std::int64_t frames_ = 0;
  std::string text_ = "-- fps";
};

}  // namespace vetrina
