// vetrina: SIGINT and SIGTERM end the presentation.
//
// With the SDL2 back-end, SDL itself turns both signals into a quit event and the back-end posts
// the close. Without it (the headless back-end) these two functions do that work:
//
//   InstallEndSignals(input)  once at start-up, on the main thread: catches SIGINT and SIGTERM
//                             from now on; `input` must outlive the process's use of it.
//   PollEndSignals()          from the main thread, once per pass of the frame loop: when one
//                             of the signals came, calls input.PostClose() (only the first time)
//                             and returns true; false while none came.
//
// The signal handler only sets a lock-free flag; the close is posted from the poll, never from the
// handler. Installing again replaces the input.
#pragma once

#include "system/display_backend.h"

namespace vetrina {

void InstallEndSignals(InputSink& input);
bool PollEndSignals();

}  // namespace vetrina
