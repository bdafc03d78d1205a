// vetrina: writing a file the user named (dumps, recordings), as careful tools do.
//
//   std::string problem = CheckOutputFile("out.png");          // before any work; empty: fine
//   std::string problem = WriteOutputFile("out.png", bytes);   // empty: written
//
//   auto opened = OutputFile::Open("out.mp4");                 // OutputFile, or why not
//   write into file.Fd() (seekable; another open of file.ReadBackName() reads it back) ...
//   std::string problem = file.Commit();                       // empty: the file is in place
//
// What path names decides where the bytes go, one rule for every output:
// - "-" or /dev/stdout (/dev/fd/1, /proc/self/fd/1): the program's original standard output
//   (OriginalStandardOutput of system/console.h), even after the console was released.
// - nothing yet, or a regular file of one link: the bytes go to a new file in the same folder
//   that has no name while it is written (O_TMPFILE; where the file system has none, a hidden
//   ".vetrina-<random>" made exclusively), are flushed to the disk and then renamed over path, so
//   path holds either the old or the whole new content, and a process killed outright (SIGKILL)
//   leaves nothing behind. A replaced file's permission bits are kept; a new file gets 0666 less
//   the umask. Names made beside path are 21 bytes long, whatever path's length.
// - a regular file with more than one hard link, or in a folder we cannot write: written in
//   place (truncated), so every name of it sees the new content, as a shell's redirection would.
// - anything else that exists and is no folder (a device such as /dev/null, a FIFO): opened and
//   written into; a FIFO's open waits for its reader.
// - a folder, a file or a folder we cannot write, a missing folder: refused.
// - a symlink is followed (a chain of them too, at most 40; a dangling one creates its target),
//   but, as the kernel's protected_symlinks rule has it, not a link in a sticky world-writable
//   folder (/tmp) owned by neither us nor the folder's owner: another user may have planted it.
// An OutputFile that writes in place or into a stream holds its bytes in a nameless file of
// TMPDIR (else /tmp) until Commit copies them, so what is written is whole or nothing.
// Problems are the system's reason (strerror) or, for the refused link, a sentence; on failure
// no temporary is left.
//
// Named temporaries are kept in a small registry. RemoveLiveTemporaries unlinks them and is
// async-signal-safe. The first one made installs, for each of SIGINT, SIGTERM and SIGHUP still
// at its default action, a handler that removes them and then ends the program by the same
// signal; a signal the program already handles is left to it (its end path completes the write).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace vetrina {

std::string CheckOutputFile(const std::string& path);
std::string WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);
void RemoveLiveTemporaries();

class OutputFile {
 public:
  static std::variant<OutputFile, std::string> Open(const std::string& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // uncommitted: nothing is left

  int Fd() const { return fd_; }
  std::string ReadBackName() const;
  std::string Commit();

 private:
  OutputFile() = default;
  void Discard();

  std::string path_;     // as the user named it
  int fd_ = -1;          // the bytes until Commit
  int slot_ = -1;        // a named temporary's slot in the registry; -1 for a nameless one
  bool inPlace_ = true;  // Commit copies fd_'s bytes to path_'s target; else it is renamed there
};

}  // namespace vetrina
