// vetrina: the process console.
//
// ReleaseConsole() lets go of the terminal the program was started from: standard input and
// standard output are pointed at /dev/null, so later reads see the end of input and later writes
// go nowhere. Standard error stays as it was, for diagnostics. Anything buffered for standard
// output is written out first. Failures are ignored.
//
// WriteConsoleLine(text) writes the text and a line end to standard output and flushes it. After
// ReleaseConsole nobody sees the line.
#pragma once

#include <string_view>

namespace vetrina {

void ReleaseConsole();
void WriteConsoleLine(std::string_view text);

}  // namespace vetrina
