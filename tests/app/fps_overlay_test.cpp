/*
 * Checks the overlay's text for given frame counts and times.
 */
#include "app/fps_overlay.h"

#include <gtest/gtest.h>

namespace vetrina {
namespace {

TEST(FpsOverlay, TextGivesRateAndCoreShare) {
  struct Case {
    std::int64_t frames;
    double wall, cpu;
    const char* text;
  };
  // Both figures are divided by wall time: 0.25 s of CPU in 2.0 s is 12.5 %, shown as 12.
  const Case cases[] = {
      {60, 1.0, 0.12, "60.0 fps, 12 % CPU"}, {119, 2.0, 0.25, "59.5 fps, 12 % CPU"},
      {3, 1.5, 3.0, "2.0 fps, 200 % CPU"},  // two busy threads
      {0, 1.0, 0.0, "0.0 fps, 0 % CPU"},     {5, 0.0, 0.0, "-- fps"},
  };
  for (const Case& c : cases) EXPECT_EQ(FpsText(c.frames, c.wall, c.cpu), c.text);
}

}  // namespace
}  // namespace vetrina
