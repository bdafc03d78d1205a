// vetrina: SIGINT, SIGTERM and SIGHUP end the program, at any moment, and let it finish what it
// writes.
//
//   CatchEndSignals()         the first thing main does, on the main thread: catches the three
//                             signals from now on (a signal already pending, held back by a mask
//                             inherited from the parent, is taken at once: they are unblocked).
//   InstallEndSignals(input)  catches them too, and from now on a signal's close goes to `input`,
//                             which must outlive the process's use of it. Installing again
//                             replaces the input.
//   PollEndSignals()          from the main thread, once per pass of the frame loop: when one
//                             of the signals came, calls input.PostClose() (only the first time)
//                             and returns true; false while none came. Each call also tells the
//                             watchdog that the loop is alive.
//   BeginFinish()             the run's loop has ended and its finish begins (closing a
//                             recording, writing the dumps, ending the process).
//   EndSignal()               the first of the signals that came, 0 while none did.
//
// The signal handler only sets a lock-free flag and wakes a watchdog thread; the close is posted
// from the poll, never from the handler. After a signal the watchdog ends the program with _exit(0)
// (first removing the live temporaries of system/output_file.h) only when it is stuck:
// - before the finish, when over a whole kEndGrace the loop made no pass and the process used
//   less than a tenth of that time on the processor (it waits on a peer that does not answer, a
//   display, a window's map, an audio server), whereas a slow start-up that computes is let on;
// - once the finish began, when it has taken kFinishBound, which nothing sound comes near.
// A program that began its finish before the signal came is given the same bound from the
// signal.
//
// Installed first, these handlers are left in place by SDL (it takes SIGINT and SIGTERM only
// where they are unhandled), so a process that installs them polls for the signals itself.
#pragma once

#include <chrono>

#include "system/display_backend.h"

namespace vetrina {

inline constexpr std::chrono::milliseconds kEndGrace{700};
inline constexpr std::chrono::seconds kFinishBound{300};

void CatchEndSignals();
void InstallEndSignals(InputSink& input);
bool PollEndSignals();
void BeginFinish();
int EndSignal();

}  // namespace vetrina
