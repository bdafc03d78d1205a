// vetrina: the program around the presentation.
//
// RunProgram takes the arguments after the program name (see app/command_line.h) and returns the
// exit code. --help and --version print to standard output and return 0. Everything that can be
// checked before a window opens is checked first: a usage error, an unreadable script or a bad
// line in it, or a --picture that cannot be opened for reading, give kExitUsage with a message on
// standard error; a dump path that cannot be written (system/output_file.h: a folder, a missing
// or unwritable folder, a link planted in a shared folder; "-" is the original standard output)
// gives kExitDump. Then the console is released, the facility gets its back-end (SDL2,
// or headless with --headless), and the presentation runs (app/start_up.h). kExitNoWindow when
// no window can be opened. SIGINT, SIGTERM and SIGHUP end the run as Escape does, from the first
// instruction of main: the recording is closed and the dumps are written, with kExitNormal; a
// program stuck in start-up (a peer that does not answer) ends at once with kExitNormal
// (system/end_signals.h). The window destroyed by another client, or the X server gone, ends the
// program at once with a line on standard error and kExitWindowGone (system/display_lost.h).
//
// The window: --window-id's X window, else XSCREENSAVER_WINDOW's (set by a screensaver daemon for
// its hacks), else with --root the root window, else one of our own (app/command_line.h); an id
// that names no window is kExitNoWindow, an XSCREENSAVER_WINDOW that is no id kExitUsage. In such
// a lent window the presentation runs as a screensaver: no music unless --sound, no help column
// unless --help-column, no note on a missing 1.jpg, and a run ended by SIGINT, SIGTERM or SIGHUP
// ends, once the window and the display are let go, by that signal's default action instead of
// an exit code (a screensaver daemon takes any other end of its hack for a failure). --mute: no
// music anywhere; music that finds no sound output is said in one line. On a display (a window,
// a lent window or the full screen) the texts are scaled to the window's height against the
// monitor's (SdlBackend::LayoutScale), and --seconds ends the run after S seconds of real time
// from the first pass.
//
// The pictures: --picture's files (a folder standing for its pictures in name order), else the
// show's, shown in turn when there are several (app/slideshow.h: on the virtual clock with
// --headless, waiting for each, on the real one without); without any, "1.jpg" from the working
// directory, or, when there is none, the installed one (share/vetrina/1.jpg beside the program's
// bin/, or VETRINA_DATA_DIR) with a line on standard error saying so (but in a lent window) (or
// that the background stays black, when there is no installed one either). A --picture that is a
// FIFO or a pipe is read whole once its writer comes. A dump that fails at the end, or a frame that
// cannot be written (which ends the run), gives kExitDump.
#pragma once

#include <span>
#include <string_view>

#include "system/display_lost.h"

namespace vetrina {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoWindow = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDump = 3;
inline constexpr int kExitWindowGone = kDisplayLostExit;

int RunProgram(std::span<const std::string_view> args);

}  // namespace vetrina
