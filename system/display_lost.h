// vetrina: ending the process when the X display goes away.
//
// EndOnDisplayLost() makes a fatal Xlib I/O error (the X server gone, the connection broken) end
// the process at once, from whichever thread met it, with the line
//   vetrina: the connection to the X display was lost
// on standard error and exit code 1. Xlib's own handler would call exit() from that thread while
// the main thread is still drawing, running the static destructors under it. The setting is
// process-wide; call it before the first connection is opened. Calling it again changes nothing.
#pragma once

namespace vetrina {

void EndOnDisplayLost();

}  // namespace vetrina
