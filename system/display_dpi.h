// vetrina: the dots per inch a display's texts are drawn at.
//
//   std::int32_t dpi = DisplayDpi(xft, reported);
//
// The user's own setting wins: Xft.dpi, the X resource that desktops set when they scale (read
// with XftDpiSetting from the server's resource string, as xrdb -query shows it; a value from 24
// to 960, else none). XftDpiOfServer asks the X server of DISPLAY, through a connection of its
// own for that one question; none without a server. Failing that the monitor's reported DPI,
// snapped to the nearest multiple of 24 (the quarter steps desktops scale by): monitors and virtual
// servers report sizes that are a few percent off, and 100 from a 1080p screen should not draw
// texts 4 % larger than 96. A reported DPI outside 48 to 960 is no measure (a projector reporting 0
// mm, say). 96 when neither is known.
//
// ScaledDpi is the DPI of a window `height` pixels high that shows the presentation of a monitor
// `monitorHeight` high in small (or in large): dpi x height / monitorHeight, rounded, at least 1;
// dpi itself when the two are equal or either is not above 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vetrina {

std::optional<std::int32_t> XftDpiSetting(std::string_view resources);
std::optional<std::int32_t> XftDpiOfServer();
std::int32_t DisplayDpi(std::optional<std::int32_t> xft, std::optional<double> reported);
std::int32_t ScaledDpi(std::int32_t dpi, std::int32_t height, std::int32_t monitorHeight);

}  // namespace vetrina
