#include "app/command_line.h"

#include <charconv>
#include <optional>

namespace vetrina {

namespace {

std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (value < low || value > high) return {};
  return value;
}

std::optional<DesktopSize> ParseSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return {};
  const auto w = ParseNumber(text.substr(0, x), 1, kLargestSide);
  const auto h = ParseNumber(text.substr(x + 1), 1, kLargestSide);
  if (!w || !h) return {};
  return DesktopSize{static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)};
}

UsageError Error(std::string_view option, std::string_view problem) {
  return {std::string(option) + ": " + std::string(problem)};
}

// Applies one option that takes a value; the error, if the value is bad.
std::optional<UsageError> TakeValue(Options& o, std::string_view option, std::string_view value) {
  if (option == "--window" || option == "--headless") {
    const auto size = ParseSize(value);
    if (!size) return Error(option, "expected WxH, two whole numbers from 1 to 16384");
    o.size = *size;
    o.display = option == "--window" ? DisplayMode::Window : DisplayMode::Headless;
  } else if (option == "--frames") {
    const auto n = ParseNumber(value, 1, 2147483647);
    if (!n) return Error(option, "expected a positive whole number");
    o.frames = *n;
  } else if (value.empty()) {
    return Error(option, "expected a path");
  } else if (option == "--script") {
    o.script = value;
  } else if (option == "--dump-frames") {
    o.dumpFrames = value;
  } else if (option == "--dump-picture") {
    o.dumpPicture = value;
  } else if (option == "--dump-master") {
    o.dumpMaster = value;
  } else {
    o.picture = value;
  }
  return {};
}

bool TakesValue(std::string_view option) {
  for (std::string_view known : {"--window", "--headless", "--frames", "--script", "--dump-frames",
                                 "--dump-picture", "--dump-master", "--picture"})
    if (option == known) return true;
  return false;
}

}  // namespace

std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> args) {
  Options o;
  bool window = false, headless = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help") {
      o.help = true;
    } else if (option == "--version") {
      o.version = true;
    } else if (!TakesValue(option)) {
      return UsageError{"unknown option: " + std::string(option)};
    } else if (i + 1 == args.size()) {
      return Error(option, "missing value");
    } else if (auto error = TakeValue(o, option, args[++i])) {
      return *error;
    }
    window = window || option == "--window";
    headless = headless || option == "--headless";
  }
  if (window && headless) return UsageError{"--window and --headless exclude each other"};
  if (o.display == DisplayMode::Headless && o.frames == 0) o.frames = kHeadlessPasses;
  return o;
}

std::string Usage() {
  return R"(Usage: vetrina [options]
With no option: the full-screen presentation of "1.jpg" from the working directory, with music.

Options:
  --window WxH         a window of W x H pixels (1..16384) instead of the whole desktop
  --headless WxH       no display and no audio, a desktop of W x H; sleeping costs no time
  --frames N           end after N passes of the frame loop (headless default: 500)
  --script FILE        keys and clicks, one per line: "PASS key NAME", "PASS click X Y",
                       "PASS dclick X Y"; NAME is one printable character or one of esc space
                       enter backspace f1..f12 up down left right home end pgup pgdn ins del;
                       X Y are canvas pixels; "#" starts a comment
  --dump-frames DIR    every frame shown is written to DIR/frame-NNNNNN.png (NNNNNN the pass)
  --dump-picture FILE  at the end, write the picture as it is then, as an 8-bit RGB PNG
  --dump-master FILE   at the end, write the picture as first prepared, likewise
                       (an empty picture writes no file; a note goes to standard error)
  --picture FILE       show FILE instead of "1.jpg"
  --help, --version

Keys:
  Escape ends; space pauses and resumes (the background moves on meanwhile)
  0 1      the background rolls upwards, at the left edge or centred (the start)
  7 8 9    the background turns over: to the centre, to the right edge, about its middle row
  q p      the background scroll restarts from the top / comes in from the bottom edge
  w e z    flip top to bottom, flip left to right, half turn
  r t      mirror the left half onto the right, the upper half onto the lower
  u a      two blurs;  o d f  negative, grey, black and white;  s  a band of tones to black
  g h      a vertical colour fade, a horizontal fade to black;  i  the picture as prepared
  Effects accumulate. A left click sets the threshold of f and s: further left, higher.

Exit codes: 0 normal end, 1 no window could be opened, 2 usage error, 3 a dump could not be
written.
)";
}

}  // namespace vetrina
