#include "system/display_dpi.h"

#include <gtest/gtest.h>

namespace vetrina {
namespace {

TEST(DisplayDpi, XftDpiIsReadFromTheResourceString) {
  struct Case {
    const char* resources;
    std::optional<std::int32_t> dpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"*customization:\t-color\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
      {"Xft.dpi:\t120.4", 120},  // the last line needs no newline
      {"Xft.dpi: 96 \r\n", 96},
      {"Xft.dpiX:\t192\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t100000\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"xterm*Xft.dpi:\t192\n", std::nullopt},  // for one program only
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(XftDpiSetting(c.resources), c.dpi) << c.resources;
}

TEST(DisplayDpi, TheUsersSettingWinsThenTheMonitorsInQuarterSteps) {
  EXPECT_EQ(DisplayDpi(120, 192.0), 120);
  EXPECT_EQ(DisplayDpi(std::nullopt, 100.0), 96);  // a virtual server's 1280 px on 325 mm
  EXPECT_EQ(DisplayDpi(std::nullopt, 185.0), 192);
  EXPECT_EQ(DisplayDpi(std::nullopt, 163.0), 168);
  EXPECT_EQ(DisplayDpi(std::nullopt, 3.0), 96);  // a monitor with no size: no measure
  EXPECT_EQ(DisplayDpi(std::nullopt, std::nullopt), 96);
}

// A window shows the monitor's presentation in small: its texts keep their share of the height.
TEST(DisplayDpi, ScaledToTheWindowsHeight) {
  EXPECT_EQ(ScaledDpi(96, 200, 1080), 18);  // a screensaver's 320 x 200 preview: 17.8
  EXPECT_EQ(ScaledDpi(96, 540, 1080), 48);
  EXPECT_EQ(ScaledDpi(144, 2160, 1080), 288);  // larger than the monitor: larger texts
  EXPECT_EQ(ScaledDpi(96, 1080, 1080), 96);    // full screen: the display's own
  EXPECT_EQ(ScaledDpi(96, 1, 16384), 1);       // never 0
  EXPECT_EQ(ScaledDpi(96, 200, 0), 96);        // no monitor known
}

}  // namespace
}  // namespace vetrina
