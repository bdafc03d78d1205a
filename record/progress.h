// vetrina: how far a recording has come, on standard error.
//
//   Progress progress(out, totalPasses, totalMs, terminal);
//   progress.Update(passes, virtualMs);   // once per pass
//   progress.End(frames, virtualMs);      // the closing line: what the file holds
//
// The totals are the run's limits (0 where there is none); the fraction done is the larger of
// passes / totalPasses and virtualMs / totalMs. On a terminal one line redraws itself in place,
// from the first Update on and then at most ten times a second: a bar, passes done of the total,
// the speed against real time (virtual time over wall-clock time) and the time left at that speed.
// Elsewhere (a log, a pipe) a plain line is written at every tenth of the way. End writes, on a
// line of its own (on a terminal in place of the bar), the frames and seconds recorded and the
// speed: what was written, whether the run came to its end or was stopped early.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace vetrina {

class Progress {
 public:
  Progress(std::ostream& out, std::int64_t totalPasses, std::int64_t totalMs, bool terminal);
  void Update(std::int64_t passes, std::int64_t virtualMs);
  void End(std::int64_t frames, std::int64_t virtualMs);

 private:
  using Clock = std::chrono::steady_clock;
  double Fraction(std::int64_t passes, std::int64_t virtualMs) const;
  std::string Line(std::int64_t passes, std::int64_t virtualMs, bool bar) const;
  double Speed(std::int64_t virtualMs) const;
  std::string Amounts(std::int64_t virtualMs) const;

  std::ostream& out_;
  std::int64_t totalPasses_, totalMs_;
  bool terminal_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_ = start_ - std::chrono::seconds(1);  // the first Update draws
  int tenthsShown_ = 0;
};

}  // namespace vetrina
