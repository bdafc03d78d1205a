/*
 * Counts drawn frames and, at the first draw a second or more after the last mark, turns the
 * count, wall time and CPU time since then into new text.
 */
#include "app/fps_overlay.h"

#include <time.h>

#include <cstdio>

namespace vetrina {

namespace {

double ProcessCpuSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr Handle kOverlayFont = 1;  // built in, never released
constexpr std::int32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

}  // namespace

std::string FpsText(std::int64_t frames, double wallSeconds, double cpuSeconds) {
  if (wallSeconds <= 0) return "-- fps";
  char text[64];
  // 60 frames in 1.002 s with 0.12 s of CPU time give "59.9 fps, 12 % CPU".
  std::snprintf(text, sizeof text, "%.1f fps, %.0f %% CPU",
                static_cast<double>(frames) / wallSeconds, 100 * cpuSeconds / wallSeconds);
  return text;
}

FpsOverlay::FpsOverlay() : since_(Clock::now()), cpuSince_(ProcessCpuSeconds()) {}

void FpsOverlay::Draw(GraphicWindow& gw) {
  ++frames_;
  const Clock::time_point now = Clock::now();
  const double wall = std::chrono::duration<double>(now - since_).count();
  if (wall >= 1.0) {
    const double cpu = ProcessCpuSeconds();
    text_ = FpsText(frames_, wall, cpu - cpuSince_);
    // Both clocks and the count restart together, so the next figures cover one and the same
    // interval.
    since_ = now;
    cpuSince_ = cpu;
    frames_ = 0;
  }
  gw.SelectFont(kOverlayFont);
  gw.TextColours(kWhite, kBlack);
  gw.Position(4, 4);
  gw.Print(text_);
}

}  // namespace vetrina
