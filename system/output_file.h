// vetrina: writing a file the user named, as careful tools do.
//
//   std::string problem = WriteOutputFile("out.png", bytes);   // empty: written
//
// What path names decides how it is written:
// - nothing yet, or a regular file: the bytes go to a new temporary in the same folder (made with
//   mkstemp: O_EXCL, a random name, never through a link), are flushed to the disk (fsync) and
//   then renamed over path, so path holds either the old or the whole new content. A replaced
//   file's permission bits are kept; a new file gets 0666 less the umask.
// - a regular file with more than one hard link: written in place (truncated), so every name of
//   it sees the new content, as a shell's redirection would.
// - a symlink: followed (a chain of them too, at most 40); its target is written by these rules,
//   in the target's folder; a dangling link creates its target.
// - anything else that exists and is no folder (a device such as /dev/null, a FIFO): opened and
//   written into directly; a FIFO's open waits for its reader.
// - a folder: refused.
// On failure the result is the system's reason (strerror) and no temporary is left.
//
// Live temporaries are kept in a small registry. RemoveLiveTemporaries unlinks them and is
// async-signal-safe. The first temporary made installs, for each of SIGINT, SIGTERM and SIGHUP
// still at its default action, a handler that removes them and then ends the program by the same
// signal; a signal the program already handles is left to it (its end path completes the write).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vetrina {

std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);
void RemoveLiveTemporaries();

}  // namespace vetrina
