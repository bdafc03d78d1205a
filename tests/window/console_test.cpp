#include "system/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vetrina {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, buffer + n);
  return text;
}

struct ChildOutput {
  std::string out, err;
  int status = -1;
};

// Runs body in a child whose standard input holds "typed\n" and whose standard output and error
// go to pipes of the parent.
template <class Body>
ChildOutput RunChild(Body body) {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
  EXPECT_EQ(write(in[1], "typed\n", 6), 6);  // before the child may let go of its end
  close(in[1]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], out[0], out[1], err[0], err[1]}) close(fd);
    _exit(body());
  }
  for (int fd : {in[0], out[1], err[1]}) close(fd);
  ChildOutput result{ReadAll(out[0]), ReadAll(err[0])};
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

// The child exits with 1 when its standard input still reaches the parent's text.
int WriteLinesAndRead(bool release) {
  std::printf("buffered ");  // left in stdio's buffer: written before the release
  if (release) ReleaseConsole();
  WriteConsoleLine("No GDI+");
  std::fputs("diagnostic\n", stderr);
  char c = 0;
  return read(0, &c, 1) == 1 ? 1 : 0;
}

TEST(Console, ReleaseSendsOutputAndInputToNullButKeepsStandardError) {
  ChildOutput kept = RunChild([] { return WriteLinesAndRead(false); });
  EXPECT_EQ(kept.out, "buffered No GDI+\n");
  EXPECT_EQ(kept.err, "diagnostic\n");
  EXPECT_EQ(WEXITSTATUS(kept.status), 1);

  ChildOutput released = RunChild([] { return WriteLinesAndRead(true); });
  EXPECT_EQ(released.out, "buffered ");
  EXPECT_EQ(released.err, "diagnostic\n");
  EXPECT_EQ(WEXITSTATUS(released.status), 0) << "standard input still reads the terminal";
}

}  // namespace
}  // namespace vetrina
