#include "system/end_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace vetrina {
namespace {

class CountingSink : public InputSink {
 public:
  void PostKey(std::string) override {}
  void PostClick(std::int32_t, std::int32_t, std::int32_t) override {}
  void PostClose() override { ++closes; }
  int closes = 0;
};

// In a child process: the exit code tells what polling saw, 10 x closes posted + polls that said
// yes, so the parent can check the whole run; a signal not caught ends the child by that signal.
int SignalThenPoll(int signal_number) {
  CountingSink sink;
  InstallEndSignals(sink);
  if (PollEndSignals() || sink.closes != 0) return 99;  // nothing came yet
  std::raise(signal_number);
  int yes = 0;
  for (int i = 0; i < 3; ++i) yes += PollEndSignals() ? 1 : 0;
  return 10 * sink.closes + yes;
}

TEST(EndSignals, EachSignalPostsOneCloseAndPollingKeepsSayingSo) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(std::exit(SignalThenPoll(signal_number)), ::testing::ExitedWithCode(13), "")
        << signal_number;
  }
}

}  // namespace
}  // namespace vetrina
