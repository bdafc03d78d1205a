#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "system/end_signals.h"

namespace {

// The presentation's keys are single letters, digits, space and Escape; none is ever composed.
// Yet SDL's X11 video opens Xlib's input method, which reads and parses the locale's whole
// Compose table first (some 6000 lines for UTF-8 locales, a character at a time): about 10 ms of
// the start-up, before the window can be made. An empty table spares it. A table the user names
// is kept. Set here, in the program alone, before any thread exists: a program that calls the
// library keeps its own environment. On Wayland xkbcommon reads the table instead; it cannot map
// /dev/null and says so as an error, so its log keeps only its critical lines (unless the user
// asks for more).
void SkipComposeTable() {
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (std::string_view(std::getenv("XCOMPOSEFILE")) == "/dev/null")
    setenv("XKB_LOG_LEVEL", "critical", 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a signal from here on finishes the run instead of killing it.
  vetrina::CatchEndSignals();
  SkipComposeTable();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vetrina::RunProgram(args);
}
