/*
 * Turns the argument list into an Options value, or stops at the first problem with a message. The
 * table kOptions pairs an option's name with a function that checks the value and stores it;
 * ParseCommandLine splits an argument into name and value, finds the row and calls that function.
 * Rules between options wait until the whole list is read, so the order on the line does not
 * matter to them. OptionTakesValue answers from the same table, which lets the config file's
 * reader accept the same names.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "gfx/canvas_ops.h"
#include "system/console.h"
#include "system/x_windows.h"

namespace vetrina {

namespace {

// Both limits are included. from_chars skips no blanks, takes no plus sign and stops at the first
// character that is not part of the number, so the check of `end` is what turns "12x" away. A
// number too big for 64 bits comes back as an error, not as a wrapped value.
std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (value < low || value > high) return {};
  return value;
}

// Seconds with up to three decimals, as milliseconds from 1 to 2^31 - 1.
std::optional<std::int64_t> ParseSeconds(std::string_view text) {
  const auto dot = text.find('.');
  // Without a dot, substr(0, npos) is the whole text. The limit is 2^31 - 1 ms in whole seconds.
  // An empty whole part is refused, so half a second is "0.5" and not ".5".
  const auto whole = ParseNumber(text.substr(0, dot), 0, 2147483);
  if (!whole) return {};
  std::int64_t ms = *whole * 1000;
  if (dot != std::string_view::npos) {
    std::string decimals(text.substr(dot + 1));
    if (decimals.empty() || decimals.size() > 3) return {};
    // Padding on the right gives the digits their place: for "1.5" the "5" becomes "500" and the
    // sum is 1000 + 500 = 1500 ms, while "1.05" gives "050" and 1050 ms.
    decimals.resize(3, '0');
    const auto part = ParseNumber(decimals, 0, 999);
    if (!part) return {};
    ms += *part;
  }
  // Parts that are in range can still make a sum that is not: "2147483.648" is 2147483648 ms, one
  // too many, and "0.000" is 0, which Options keeps for no limit.
  if (ms < 1 || ms > 2147483647) return {};
  return ms;
}

std::optional<DesktopSize> ParseSize(std::string_view text) {
  // The split is at the first "x"; a second one stays in the height's text and fails there, so
  // "2x2x2" is refused.
  const auto x = text.find('x');
  if (x == std::string_view::npos) return {};
  const auto w = ParseNumber(text.substr(0, x), 1, kLargestSide);
  const auto h = ParseNumber(text.substr(x + 1), 1, kLargestSide);
  // The sides are within 1 to 16384 here, so the casts lose nothing. The area needs a check of its
  // own: 16384x16384 passes side by side but has 2^28 pixels.
  if (!w || !h || !CanvasSizeAllowed(static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)))
    return {};
  return DesktopSize{static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)};
}

// What one option does with its value (empty for a flag); a message when the value is bad.
using Apply = std::optional<std::string> (*)(Options&, std::string_view value);

// One option of the command line. `apply` is a plain function pointer, to which a lambda without
// captures converts, so the table can be a compile-time constant.
struct OptionRow {
  std::string_view name;  // the long form, "--window"
  char shortName;         // the short form's letter, or 0
  bool takesValue;
  Apply apply;
};

// Nothing is stored until the text has passed, and size and mode are then set together, so
// `display` never says Window or Headless without a size that was checked.
std::optional<std::string> TakeSize(Options& o, std::string_view value, DisplayMode mode) {
  const auto size = ParseSize(value);
  if (!size)
    return "expected WxH, two whole numbers from 1 to 16384 with W x H at most 67108864 pixels "
           "(16384x4096, 8192x8192)";
  o.size = *size;
  o.display = mode;
  return {};
}

// A path option: any non-empty text.
template <std::string Options::*member>
std::optional<std::string> TakePath(Options& o, std::string_view value) {
  // ParseCommandLine reads an empty `record` as not given, and an empty `show` or `music` means
  // the built-in one, so "--record=" has to be refused here.
  if (value.empty()) return "expected a path";
  o.*member = value;
  return {};
}

// The member is a template argument, so each flag gets a function of Apply's form without code of
// its own. The value is ignored because ParseCommandLine has already refused a flag that came with
// one.
template <bool Options::*member>
std::optional<std::string> Flag(Options& o, std::string_view) {
  o.*member = true;
  return {};
}

// A whole number from low to high.
template <std::int32_t Options::*member, std::int32_t low, std::int32_t high>
std::optional<std::string> TakeNumber(Options& o, std::string_view value) {
  const auto n = ParseNumber(value, low, high);
  if (!n)
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  // The limits are 32-bit numbers themselves, so a value between them fits the cast.
  o.*member = static_cast<std::int32_t>(*n);
  return {};
}

// Names are written with both dashes, as FindLong compares them whole, and must be unique, as the
// first match is taken. ParseCommandLine also looks for "--window", "--headless" and "--quality"
// by these spellings, so a renamed row needs a change there too. The row of --no-config stores
// nothing: WithConfig in app/config_file.cpp acts on that option.
constexpr OptionRow kOptions[] = {
    {"--window", 0, true,
     [](Options& o, std::string_view v) { return TakeSize(o, v, DisplayMode::Window); }},
    {"--headless", 0, true,
     [](Options& o, std::string_view v) { return TakeSize(o, v, DisplayMode::Headless); }},
    {"--frames", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // 0 is refused because Options uses it for no limit.
       const auto n = ParseNumber(v, 1, 2147483647);
       if (!n) return "expected a positive whole number";
       o.frames = *n;
       return {};
     }},
    {"--seconds", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto ms = ParseSeconds(v);
       if (!ms) return "expected seconds from 0.001 to 2147483 (at most three decimals)";
       o.seconds = *ms;
       return {};
     }},
    {"--record", 0, true, TakePath<&Options::record>},
    {"--quality", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto quality = FindQuality(v);
       if (!quality) return "expected one of " + KnownQualities();
       o.quality = *quality;
       return {};
     }},
    {"--script", 0, true, TakePath<&Options::script>},
    {"--dump-frames", 0, true, TakePath<&Options::dumpFrames>},
    {"--dump-picture", 0, true, TakePath<&Options::dumpPicture>},
    {"--dump-master", 0, true, TakePath<&Options::dumpMaster>},
    {"--picture", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       if (v.empty()) return "expected a path";
       o.pictures.emplace_back(v);
       return {};
     }},
    {"--interval", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto ms = ParseSeconds(v);
       // ParseSeconds allows a wider range, so the narrower one is checked here in milliseconds:
       // "0.1" is 100 and "86400" is 86400000. The test for no value must come first, since *ms
       // may not be read without one.
       if (!ms || *ms < kShortestInterval || *ms > kLongestInterval)
         return "expected seconds from 0.1 to 86400 (at most three decimals)";
       o.interval = *ms;
       return {};
     }},
    {"--show", 0, true, TakePath<&Options::show>},
    {"--print-show", 0, false, Flag<&Options::printShow>},
    {"--music", 0, true, TakePath<&Options::music>},
    {"--display", 0, true, TakeNumber<&Options::monitor, 0, 63>},
    {"--dpi", 0, true, TakeNumber<&Options::dpi, 24, 960>},
    {"--window-id", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       const auto id = ParseWindowId(v);
       if (!id) return "expected a window id, decimal or 0x hex";
       o.windowId = *id;
       return {};
     }},
    {"--root", 0, false, Flag<&Options::root>},
    {"--mute", 0, false, Flag<&Options::mute>},
    {"--sound", 0, false, Flag<&Options::sound>},
    {"--help-column", 0, false, Flag<&Options::helpColumn>},
    {"--fps", 0, false, Flag<&Options::fps>},
    {"--present", 0, true,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
       // kAuto has no word of its own; it is what stays when the option is not given.
       if (v == "shm")
         o.present = PresentPath::kShm;
       else if (v == "server")
         o.present = PresentPath::kServer;
       else
         return "expected shm or server";
       return {};
     }},
    {"--no-config", 0, false,
     [](Options&, std::string_view) { return std::optional<std::string>(); }},
    {"--help", 'h', false, Flag<&Options::help>},
    {"--version", 'V', false, Flag<&Options::version>},
};

// Abbreviations are not matched: "--win" is not "--window". The result points into the constant
// table, so it stays valid; null means no such option.
const OptionRow* FindLong(std::string_view name) {
  const auto* it = std::ranges::find(kOptions, name, &OptionRow::name);
  return it == std::end(kOptions) ? nullptr : it;
}

// `letter` must not be 0: that marks the rows without a short form, and the first of them would be
// found.
const OptionRow* FindShort(char letter) {
  const auto* it = std::ranges::find(kOptions, letter, &OptionRow::shortName);
  return it == std::end(kOptions) ? nullptr : it;
}

// The options a screensaver daemon's hacks take with a single dash (xscreensaver's "-root").
constexpr std::string_view kSingleDashForms[] = {"-root", "-window-id", "-fps"};

// The name is cut at "=" before the comparison, so "-window-id=5" counts as well as "-window-id".
bool SingleDashForm(std::string_view arg) {
  const std::string_view name = arg.substr(0, arg.find('='));
  return std::ranges::find(kSingleDashForms, name) != std::end(kSingleDashForms);
}

std::string Quoted(std::string_view text) { return "'" + Shown(text) + "'"; }

}  // namespace

// The list is walked by index because an option may use up the argument after it. An error return
// drops the half-filled Options, so the caller gets either a complete result or a message.
std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> args) {
  Options o;
  // Options alone cannot show these: `display` holds only the later of --window and --headless,
  // and "--quality good" leaves the same value as no --quality at all.
  bool window = false, headless = false, quality = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // This test comes before the others because "--" starts with two dashes itself and would be
    // looked up as an option.
    if (arg == "--") {
      if (i + 1 < args.size()) return UsageError{"unexpected argument " + Quoted(args[i + 1])};
      break;
    }
    // --name, --name=value, -x
    std::string_view name = arg;
    // Optional, so that an empty value differs from none: "--mute=" is refused as a flag with a
    // value, and "--music=" gives TakePath an empty text instead of using up the next argument.
    std::optional<std::string_view> attached;
    const OptionRow* option = nullptr;
    // The single-dash forms must be caught here; in the next branch "-root" is longer than two
    // characters and would be unknown.
    if (arg.starts_with("--") || SingleDashForm(arg)) {
      // Only the first "=" splits, so "--picture=a=b.jpg" names the file a=b.jpg.
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
      // The added dash turns "-root" into the table's "--root". The joined string lives until the
      // end of this statement, which is enough because FindLong returns a pointer to the row and
      // keeps nothing of the name.
      option = FindLong(name.starts_with("--") ? name : "-" + std::string(name));
    } else if (arg.size() >= 2 && arg[0] == '-') {
      // Short options are not bundled: "-hV" is unknown. A lone "-" is too short for this branch
      // and ends as an unexpected argument.
      option = arg.size() == 2 ? FindShort(arg[1]) : nullptr;
    } else {
      return UsageError{"unexpected argument " + Quoted(arg)};
    }
    if (!option) return UsageError{"unrecognized option " + Quoted(name)};
    if (!option->takesValue && attached)
      return UsageError{"option " + Quoted(option->name) + " takes no value"};
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return UsageError{"option " + Quoted(name) + ": missing value"};
      // The next argument is the value whatever it looks like: "--music --mute" asks for a file
      // named "--mute" and mutes nothing. The increment keeps the loop from reading it again as an
      // option.
      value = args[++i];
    }
    // A returned text means a bad value. The option's name is put in front here, so the messages
    // in the table only say what was expected.
    if (auto problem = option->apply(o, value))
      return UsageError{"option " + Quoted(option->name) + ": " + *problem};
    window = window || option->name == "--window";
    headless = headless || option->name == "--headless";
    quality = quality || option->name == "--quality";
  }
  if (window && headless) return UsageError{"--window and --headless exclude each other"};
  // With the pair excluded above, `display` is Headless exactly when --headless was given.
  if (o.display != DisplayMode::Headless) {
    if (!o.record.empty())
      return UsageError{
          "--record needs --headless WxH: it records the virtual clock's frames, "
          "never a window"};
  }
  if (quality && o.record.empty()) return UsageError{"--quality needs --record FILE"};
  // A window id of 0 stands for none given. When --window-id and --root are both there, the
  // message names --root.
  if ((window || headless) && (o.windowId != 0 || o.root))
    return UsageError{std::string(window ? "--window" : "--headless") + " and " +
                      (o.root ? "--root" : "--window-id") + " exclude each other"};
  // Without a limit of its own a headless run gets 500 passes. With "--seconds 20" `frames` stays
  // 0, so that the passes cannot end the run before its time.
  if (o.display == DisplayMode::Headless && o.frames == 0 && o.seconds == 0)
    o.frames = kHeadlessPasses;
  return o;
}

// Names need their two dashes; "window" or "-h" gives nothing. The caller must tell nothing (no
// such option) from false (a flag) before it uses the answer.
std::optional<bool> OptionTakesValue(std::string_view name) {
  const OptionRow* option = FindLong(name);
  if (!option) return std::nullopt;
  return option->takesValue;
}

// The limits and defaults in this text, such as 16384, 500 and 24..960, are typed in and not taken
// from the constants and the table, so a change there has to be made here as well.
std::string Usage() {
  return R"(Usage: vetrina [options]
With no option: the full-screen presentation of "1.jpg" from the working
directory, with music.

Options (--opt VALUE and --opt=VALUE are the same; the last one given counts):
  --window WxH        a window of W x H pixels instead of the whole desktop
                      (each side 1..16384, W x H at most 67108864); F11 switches
                      between it and full screen
  --headless WxH      no display and no audio, a desktop of W x H; sleeping
                      costs no time
  --frames N          end after N passes of the frame loop (headless: 500)
  --seconds S         end after S seconds of the presentation (up to three
                      decimals; headless: then no default --frames)
  --record FILE       with --headless: the frames shown and the music to a
                      video file, faster than real time; by FILE's extension
                      .mp4 (H.264 + AAC), .mkv (H.264 + FLAC), .webm (VP9 +
                      Opus); width and height even
  --quality Q         with --record: small, good (the default), high or
                      lossless (the frames exactly); an .mp4 of 30 s at
                      1280x720 takes about 28, 44, 62 or 405 MB
  --script FILE       keys and clicks, one per line: "PASS key NAME",
                      "PASS click X Y", "PASS dclick X Y"; NAME is a printable
                      character or one of esc space enter backspace f1..f12 up
                      down left right home end pgup pgdn ins del; X Y are
                      canvas pixels; "#" starts a comment
  --dump-frames DIR   every frame shown to DIR/frame-NNNNNN.png (NNNNNN the
                      pass); DIR must exist
  --dump-picture FILE at the end, the picture as it is then, as an RGB PNG
  --dump-master FILE  at the end, the picture as first prepared, likewise
                      (an empty picture writes no file and says so)
  --picture FILE      show FILE instead of "1.jpg": JPEG, PNG, BMP, GIF (the
                      first frame), WebP, TIFF or TGA, told by content; without
                      it and without a 1.jpg here: the installed picture. A
                      folder's pictures (in name order), or --picture given
                      more than once: a slideshow, Right and Left step in it
  --interval S        each picture of a slideshow stays S seconds (0.1..86400;
                      default: the show's seconds, else 20)
  --show FILE         present the show of FILE: its texts, fonts, colours,
                      pictures and music (man 5 vetrina-show); what it leaves
                      out is the built-in show's
  --print-show        write the built-in show as a show file to standard
                      output, to start one's own from
  --music FILE        play FILE (WAV, FLAC, Ogg Vorbis, Opus, MP3) in a loop
                      instead of the show's music
  --display N         cover monitor N (0 the first, the default)
  --dpi N             texts for N dots per inch, 24..960 (default: the
                      display's, scaled to a window's height; 96 headless)
  --window-id ID      draw into the existing X window ID (decimal or 0x hex),
                      as a screensaver does; XSCREENSAVER_WINDOW does the same
  --root              draw on the root window (XSCREENSAVER_WINDOW's if set)
  --mute              play no music
  --sound             in a lent window (--window-id, --root): play the music
  --help-column       in a lent window: show the keys' help column
  --fps               frames per second and the share of a core, in a corner
  --present P         on X11: "server" (the X server composes the window, the
                      default where it has RENDER) or "shm" (the frame is drawn
                      here and sent through shared memory)
  --no-config         read no options from $XDG_CONFIG_HOME/vetrina/vetrina.conf
                      ("option = value" lines, the long options' names; the
                      command line wins over them)
  -h, --help          this text
  -V, --version       the version and the licence
  --                  ends the options
  -root, -window-id ID and -fps are accepted as xscreensaver passes them.

Keys:
  Escape   ends; F11 switches a window to full screen and back
  F1       shows and hides the help column
  space    pauses and resumes (the background moves on meanwhile)
  0 1      the background rolls upwards, at the left edge or centred
  7 8 9    the background turns over: to the centre, to the right edge,
           about its middle row
  q p      the scroll restarts from the top / comes in from the bottom
  w e z    flip top to bottom, flip left to right, half turn
  r t      mirror the left half onto the right, the upper half onto the lower
  u a      two blurs;  o d f  negative, grey, black and white
  s        a band of tones to black;  i  the picture as prepared
  g h      a vertical colour fade, a horizontal fade to black
  Right Left  the next and the previous picture of a slideshow
  Effects accumulate. A left click sets the threshold of f and s: the
  further left, the higher.

Exit codes: 0 normal end (also SIGINT, SIGTERM or SIGHUP: a recording is then
finished with what it has), 1 no window could be opened, 2 usage error or a
picture that cannot be read, 3 a dump, the recording or the standard output
could not be written, 4 the window or the X display went away.
)";
}

}  // namespace vetrina
