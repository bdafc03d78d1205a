/*
 * Detaches the process from its terminal and prepares text for display. ReleaseConsole keeps a
 * duplicate of the first standard output in original_output, which OriginalStandardOutput returns,
 * while WriteConsoleLine uses stdout and so follows the redirection. Shown shares none of that
 * state.
 */
#include "system/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vetrina {

namespace {

int original_output = STDOUT_FILENO;

}  // namespace

void ReleaseConsole() {
  // Both buffers must empty before descriptor 1 moves, or their text would go to /dev/null.
  std::cout.flush();
  std::fflush(stdout);
  // A second call skips this, so /dev/null is never saved as the original; the floor of 3 avoids
  // the standard descriptors.
  if (original_output == STDOUT_FILENO)
    original_output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  if (null > STDERR_FILENO) ::close(null);
  std::clearerr(stdin);
}

int OriginalStandardOutput() { return original_output; }

void WriteConsoleLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
  }
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C2 9B becomes \xc2\x9b, but C2 A9 stays, as A9 is above 9F.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      AppendEscape(out, byte);
      AppendEscape(out, static_cast<unsigned char>(text[++i]));
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendEscape(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace vetrina
