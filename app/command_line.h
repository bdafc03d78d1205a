// vetrina: the command line.
//
// ParseCommandLine reads the arguments after the program name and gives the Options, or a
// UsageError whose message names the problem in one line; it touches no file, so a script or a
// dump path is only checked later (see program.h). Usage() is the text that --help prints.
//
//   --window WxH        a window of W x H on the display; the desktop size is W x H
//   --headless WxH      no display and no audio; the desktop is W x H; sleeping costs no time
//   --frames N          end after N passes of the frame loop (headless default: 500)
//   --seconds S         end once S seconds have been shown (headless: of the virtual clock; S
//                       may have up to three decimals; no headless --frames default then)
//   --record FILE       write the frames shown and the music to a video file (headless only)
//   --quality Q         the recording's quality (record/container.h); default good
//   --script FILE       keys and clicks to post before given passes (app/script.h)
//   --dump-frames DIR   every redraw of the window writes DIR/frame-NNNNNN.png
//   --dump-picture FILE at the end, CurrentPixels as an 8-bit RGB PNG
//   --dump-master FILE  at the end, MasterPixels likewise
//   --picture FILE      a background picture (or a folder of them) instead of "1.jpg"; given
//                       again, one more (each is kept, in order)
//   --interval S        a slideshow's seconds per picture (0.1 to 86400, up to three decimals)
//   --display N         the monitor (0 the first) whose desktop the presentation covers
//   --dpi N             character heights at N dots per inch (default: the display's; headless 96)
//   --window-id ID      draw into that existing X window (decimal or 0x hex), as a screensaver
//   --root              draw on the root window (or XSCREENSAVER_WINDOW's, see app/program.h)
//   --show FILE         the show file to present (app/show_file.h) instead of the built-in show
//   --print-show        write the built-in show as a show file to standard output
//   --music FILE        the music from FILE instead of the show's
//   --mute              no music
//   --sound             music in a lent window too (which has none by default, app/program.h)
//   --help-column       the keys' help column in a lent window too (likewise)
//   --fps               frames per second and the share of a core used, drawn in a corner
//   --present P         shm or server: how an X11 window is shown (system/sdl_backend.h);
//                       default: server where the X server has RENDER
//   -h, --help; -V, --version
// xscreensaver's single-dash forms -root, -window-id ID and -fps are the long ones.
// GNU forms: "--opt=value" is "--opt value"; "--" ends the options (vetrina takes no other
// arguments, so nothing may follow it). A size is two integers of 1 to 16384 joined by "x" whose
// product is at most 2^26 pixels, the largest canvas (gfx/canvas_ops.h); N is 1 to 2^31 - 1;
// --display's N is 0 to 63, --dpi's 24 to 960. Messages quote the arguments through Shown
// (system/console.h). An option given twice keeps the last value, as getopt's users do, but for
// --picture, which adds one; --window and --headless together are an error, and so is either
// with --window-id or --root, as is --record without --headless, and --quality without --record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/container.h"
#include "system/display_backend.h"

namespace vetrina {

enum class DisplayMode { Desktop, Window, Headless };

inline constexpr std::int64_t kHeadlessPasses = 500;
inline constexpr std::int32_t kLargestSide = 16384;
inline constexpr std::int64_t kShortestInterval = 100, kLongestInterval = 86400000;  // ms

struct Options {
  DisplayMode display = DisplayMode::Desktop;
  DesktopSize size;          // for Window and Headless
  std::int64_t frames = 0;   // 0: no limit
  std::int64_t seconds = 0;  // in milliseconds; 0: no limit
  std::string record;
  RecordingQuality quality = kDefaultQuality;
  std::string script;
  std::string dumpFrames;
  std::string dumpPicture;
  std::string dumpMaster;
  std::vector<std::string> pictures;  // none: "1.jpg", else the installed one (app/program.h)
  std::int64_t interval = 0;          // in milliseconds; 0: the show's
  std::string show;                   // empty: the built-in show
  std::string music;                  // empty: the show's music
  std::int32_t monitor = 0;
  std::int32_t dpi = 0;  // 0: the display's
  std::uint64_t windowId = 0;
  bool root = false;
  bool mute = false;
  bool sound = false;
  bool helpColumn = false;
  bool fps = false;
  PresentPath present = PresentPath::kAuto;
  bool printShow = false;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> args);
// Whether the long option `name` ("--window") takes a value; nothing when there is no such option.
std::optional<bool> OptionTakesValue(std::string_view name);
std::string Usage();

}  // namespace vetrina
