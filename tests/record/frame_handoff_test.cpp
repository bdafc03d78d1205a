// The recording's handoff of frames to its encoding thread: every frame worked on once, in order,
// with its own pixels (the caller's rows may change as soon as Give returns, and strided rows come
// without their gaps); a failed work stops the frames after it; ending with a frame waiting.
#include "record/frame_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vetrina {
namespace {

using Frame = FrameHandoff::Frame;

TEST(FrameHandoff, WorksOnEveryFrameInOrderWithItsOwnPixels) {
  constexpr std::int32_t kWidth = 3, kHeight = 2;
  constexpr std::ptrdiff_t kStride = 16;  // a 4-byte gap after each row
  std::vector<std::int64_t> seen;
  std::vector<std::uint8_t> firstRows;
  FrameHandoff handoff([&](const Frame& f) {
    seen.push_back(f.stamp);
    if (f.stamp == 0) firstRows = f.pixels;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the caller runs ahead
    return true;
  });
  std::vector<std::uint8_t> rows(kStride * kHeight);
  for (std::int64_t ms = 0; ms < 50; ++ms) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i + ms);
    ASSERT_TRUE(handoff.Give(rows.data(), kWidth, kHeight, kStride, ms));
  }
  ASSERT_TRUE(handoff.Wait());
  std::vector<std::int64_t> expected(50);
  for (std::int64_t ms = 0; ms < 50; ++ms) expected[static_cast<std::size_t>(ms)] = ms;
  EXPECT_EQ(seen, expected);
  std::vector<std::uint8_t> compact;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 4; ++x)
      compact.push_back(static_cast<std::uint8_t>(y * kStride + x));
  EXPECT_EQ(firstRows, compact);
}

TEST(FrameHandoff, AFailedWorkStopsTheFramesAfterIt) {
  std::atomic<int> worked = 0;
  FrameHandoff handoff([&](const Frame& f) {
    ++worked;
    return f.stamp < 3;
  });
  const std::uint8_t pixel[4] = {};
  bool refused = false;
  for (std::int64_t ms = 0; ms < 100 && !refused; ++ms) refused = !handoff.Give(pixel, 1, 1, 4, ms);
  EXPECT_FALSE(handoff.Wait());
  EXPECT_FALSE(handoff.Give(pixel, 1, 1, 4, 100));
  EXPECT_EQ(worked, 4);  // frames 0 to 3; the one waiting after 3 was dropped
}

TEST(FrameHandoff, EndsWithAFrameStillWaiting) {
  std::atomic<bool> release = false;
  std::atomic<int> worked = 0;
  std::thread releaser;
  {
    FrameHandoff handoff([&](const Frame&) {
      while (!release) std::this_thread::yield();
      ++worked;
      return true;
    });
    const std::uint8_t pixel[4] = {};
    ASSERT_TRUE(handoff.Give(pixel, 1, 1, 4, 0));
    ASSERT_TRUE(handoff.Give(pixel, 1, 1, 4, 1));  // returns once frame 0 is taken
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
  }  // ends while frame 0 is worked on and frame 1 waits
  releaser.join();
  EXPECT_GE(worked, 1);
  EXPECT_LE(worked, 2);
}

}  // namespace
}  // namespace vetrina
