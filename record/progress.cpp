/*
 * Turns passes done and virtual milliseconds into progress text on a stream. Update chooses
 * between a redrawn bar and plain lines and throttles both; Line builds the text from Fraction,
 * Amounts and the wall time since construction, and End closes with Amounts alone. Speed and time
 * left count from start_, so the object belongs right before the work it measures.
 */
#include "record/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vetrina {

namespace {

constexpr int kBarWidth = 24;

std::string MinutesSeconds(double seconds) {
  const auto s = static_cast<long long>(std::lround(std::max(seconds, 0.0)));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

Progress::Progress(std::ostream& out, std::int64_t totalPasses, std::int64_t totalMs, bool terminal)
    : out_(out), totalPasses_(totalPasses), totalMs_(totalMs), terminal_(terminal) {}

double Progress::Fraction(std::int64_t passes, std::int64_t virtualMs) const {
  double f = 0;
  // A total of 0 is skipped, which also avoids dividing by it. With 30 of 120 passes and 5000 of
  // 10000 ms the result is max(0.25, 0.5) = 0.5.
  if (totalPasses_ > 0) f = static_cast<double>(passes) / static_cast<double>(totalPasses_);
  if (totalMs_ > 0) f = std::max(f, static_cast<double>(virtualMs) / static_cast<double>(totalMs_));
  return std::clamp(f, 0.0, 1.0);
}

double Progress::Speed(std::int64_t virtualMs) const {
  const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
  return wall > 0 ? static_cast<double>(virtualMs) / 1000.0 / wall : 0.0;
}

std::string Progress::Line(std::int64_t passes, std::int64_t virtualMs, bool bar) const {
  const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
  const double done = Fraction(passes, virtualMs);
  std::string line;
  if (bar) {
    // Rounds down: 0.99 gives 23 of 24 marks, so the bar is full only at 1.
    const int filled = static_cast<int>(done * kBarWidth);
    line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
  }
  line += std::to_string(passes) + (totalPasses_ > 0 ? " of " + std::to_string(totalPasses_) : "");
  line += " frames" + Amounts(virtualMs);
  // A quarter done after 10 s gives 10 / 0.25 - 10, so 0:30 left; at 0 there is no speed to go by.
  if (done > 0 && done < 1) line += ", " + MinutesSeconds(wall / done - wall) + " left";
  return line;
}

// ", 12.3 s, 2.5x real time"
std::string Progress::Amounts(std::int64_t virtualMs) const {
  char text[96];
  std::snprintf(text, sizeof text, ", %.1f s, %.1fx real time",
                static_cast<double>(virtualMs) / 1000.0, Speed(virtualMs));
  return text;
}

void Progress::Update(std::int64_t passes, std::int64_t virtualMs) {
  const auto now = Clock::now();
  if (terminal_) {
    if (now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    // The closing escape clears what a longer earlier line left behind.
    out_ << "\rvetrina: recording " << Line(passes, virtualMs, true) << "\x1b[K" << std::flush;
    return;
  }
  const int tenths = static_cast<int>(Fraction(passes, virtualMs) * 10);
  // A jump from 0.18 to 0.37 takes tenths from 1 to 3 and writes one line, not two; the full 10 is
  // left to End.
  if (tenths <= tenthsShown_ || tenths >= 10) return;
  tenthsShown_ = tenths;
  out_ << "vetrina: recording " << Line(passes, virtualMs, false) << "\n" << std::flush;
}

void Progress::End(std::int64_t frames, std::int64_t virtualMs) {
  if (terminal_) out_ << "\r\x1b[K";
  out_ << "vetrina: recorded " << frames << (frames == 1 ? " frame" : " frames")
       << Amounts(virtualMs) << "\n"
       << std::flush;
}

}  // namespace vetrina
