/*
 * Stands in for a display by recording the window size and counting slept milliseconds.
 */
#include "system/headless_backend.h"

namespace vetrina {

bool HeadlessBackend::Open(const std::string&, std::int32_t, std::int32_t, std::int32_t width,
                           std::int32_t height, InputSink&) {
  window_ = {width, height};
  return true;
}

void HeadlessBackend::Present(const Canvas&) {}

void HeadlessBackend::Sleep(std::int32_t milliseconds) {
  // Zero or negative sleeps are ignored, so the clock never runs backwards.
  if (milliseconds > 0) now_ += milliseconds;
}

}  // namespace vetrina
