// vetrina: SIGINT, SIGTERM and SIGHUP end the program, at any moment.
//
//   CatchEndSignals()         once, early in start-up, on the main thread: catches the three
//                             signals from now on, before anything that may wait (a display, a
//                             window's map, an audio server, a file to open).
//   InstallEndSignals(input)  catches them too, and from now on a signal's close goes to `input`,
//                             which must outlive the process's use of it. Installing again
//                             replaces the input.
//   PollEndSignals()          from the main thread, once per pass of the frame loop: when one
//                             of the signals came, calls input.PostClose() (only the first time)
//                             and returns true; false while none came.
//   EndSignal()               the first of the signals that came, 0 while none did.
//
// The signal handler only sets a lock-free flag and wakes a watchdog thread; the close is posted
// from the poll, never from the handler. A program whose poll has not posted the close within
// kEndGrace of the signal (stuck in start-up, or in a peer that does not answer) is ended by the
// watchdog with _exit(0); once posted, the program ends by itself and finishes what it writes
// (the dumps, a recording).
//
// Installed first, these handlers are left in place by SDL (it takes SIGINT and SIGTERM only
// where they are unhandled), so a process that installs them polls for the signals itself.
#pragma once

#include <chrono>

#include "system/display_backend.h"

namespace vetrina {

inline constexpr std::chrono::milliseconds kEndGrace{700};

void CatchEndSignals();
void InstallEndSignals(InputSink& input);
bool PollEndSignals();
int EndSignal();

}  // namespace vetrina
