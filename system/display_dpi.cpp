/*
 * Picks the DPI from X resources, a monitor's report or a default, and rescales it for a window of
 * another height. XftDpiOfServer passes the server's resource string to XftDpiSetting, whose
 * result is DisplayDpi's first choice. An empty optional means "not known" throughout, and no
 * state is kept between calls.
 */
#include "system/display_dpi.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace vetrina {

namespace {

constexpr std::string_view kXftDpi = "Xft.dpi:";

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

struct XDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

}  // namespace

std::optional<std::int32_t> XftDpiSetting(std::string_view resources) {
  std::optional<std::int32_t> found;
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    // The npos test ends the loop: npos + 1 wraps to 0, which would give the same text again.
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    if (!line.starts_with(kXftDpi)) continue;
    const std::string_view value = Trimmed(line.substr(kXftDpi.size()));
    double dpi = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (error != std::errc() || stop != value.data() + value.size()) continue;
    // The last valid line wins. The range is tested before rounding, so 23.9 is refused.
    if (dpi >= 24 && dpi <= 960) found = static_cast<std::int32_t>(std::lround(dpi));
  }
  return found;
}

std::optional<std::int32_t> XftDpiOfServer() {
  const std::unique_ptr<Display, XDisplayCloser> x(XOpenDisplay(nullptr));
  // The string belongs to the connection, so it is parsed before x closes.
  const char* resources = x ? XResourceManagerString(x.get()) : nullptr;
  return resources ? XftDpiSetting(resources) : std::nullopt;
}

std::int32_t DisplayDpi(std::optional<std::int32_t> xft, std::optional<double> reported) {
  if (xft) return *xft;
  // 110 / 24 = 4.58 rounds to 5, giving 120.
  if (reported && *reported >= 48 && *reported <= 960)
    return static_cast<std::int32_t>(std::lround(*reported / 24)) * 24;
  return 96;
}

std::int32_t ScaledDpi(std::int32_t dpi, std::int32_t height, std::int32_t monitorHeight) {
  if (height <= 0 || monitorHeight <= 0 || height == monitorHeight) return dpi;
  const double scaled = std::round(static_cast<double>(dpi) * height / monitorHeight);
  // The clamp keeps the cast within 32 bits.
  return static_cast<std::int32_t>(std::clamp(scaled, 1.0, 1e6));
}

}  // namespace vetrina
