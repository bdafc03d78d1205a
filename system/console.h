// vetrina: the process console.
//
// ReleaseConsole() lets go of the terminal the program was started from: standard input and
// standard output are pointed at /dev/null, so later reads see the end of input and later writes
// go nowhere. Standard error stays as it was, for diagnostics. Anything buffered for standard
// output is written out first. Failures are ignored.
//
// OriginalStandardOutput() is the descriptor of the standard output the program was started
// with: a duplicate kept by ReleaseConsole (closed on exec), or 1 before it; -1 when there was
// none. Outputs named "-" are written there.
//
// WriteConsoleLine(text) writes the text and a line end to standard output and flushes it. After
// ReleaseConsole nobody sees the line.
//
// Shown(text) is text as a message may quote it on a terminal: control bytes (0x00-0x1F, 0x7F)
// and the two-byte UTF-8 forms of the C1 controls (U+0080-U+009F) are written as escapes, \n,
// \r, \t and \xHH for each byte, so no input can move the cursor, recolour or retitle the
// terminal. Every other byte is kept.
#pragma once

#include <string>
#include <string_view>

namespace vetrina {

void ReleaseConsole();
int OriginalStandardOutput();
void WriteConsoleLine(std::string_view text);
std::string Shown(std::string_view text);

}  // namespace vetrina
