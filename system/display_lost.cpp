#include "system/display_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace vetrina {

namespace {

int OnDisplayLost(Display* /*display*/) {
  constexpr char kMessage[] = "vetrina: the connection to the X display was lost\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

}  // namespace

void EndOnDisplayLost() { XSetIOErrorHandler(OnDisplayLost); }

}  // namespace vetrina
