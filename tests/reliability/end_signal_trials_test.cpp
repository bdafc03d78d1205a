// Ending signals at the first instruction of main, and during a finish that waits: the run ends
// by itself with 0 and writes what it was asked to. The signal is sent while the child holds it
// blocked (a mask it inherits across exec), so it is pending when main begins, on a machine of
// any speed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "tests/reliability/child.h"

namespace vetrina {
namespace {

using testing::Folder;

const testing::fs::path kPicture = VETRINA_SOURCE_DIR "/assets/1.jpg";

// Starts vetrina with signal_number already pending.
testing::Child StartSignalled(const Folder& folder, const std::vector<std::string>& args,
                              int signal_number) {
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  const testing::Child child = testing::StartChild(folder, args);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  kill(child.pid, signal_number);
  return child;
}

// The picture dump goes into a FIFO whose reader comes well after the end's grace: the finish
// waits for it, and is not cut.
TEST(EndSignalTrials, SignalAtMainFinishesTheRunWithItsDump) {
  if (!testing::fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Folder folder;
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    const testing::Child child =
        StartSignalled(folder,
                       {"--picture", kPicture.string(), "--headless", "64x36", "--frames",
                        "1000000", "--dump-picture", "fifo"},
                       signal_number);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string read =
        "timeout 60 cat " + (folder / "fifo").string() + " > " + (folder / "got.png").string();
    EXPECT_EQ(std::system(read.c_str()), 0);
    const testing::Ended ended = testing::WaitChild(child, std::chrono::seconds(60));
    EXPECT_TRUE(ended.exited && ended.code == 0) << ended.code << " " << ended.signal << ended.err;
    EXPECT_EQ(testing::ReadText(folder / "got.png").substr(0, 4), "\x89PNG");
  }
}

}  // namespace
}  // namespace vetrina
