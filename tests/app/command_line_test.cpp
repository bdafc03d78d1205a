/*
 * Puts argument lists through ParseCommandLine and checks what comes out. One table holds lists
 * that must give Options, each with a function that looks at the fields the row is about; the
 * other holds lists that must give a UsageError, each with a piece of its message. The result is a
 * variant, so both loops assert which alternative it holds before they read it. A last test
 * measures the lines of the text from Usage.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vetrina {
namespace {

// Lets a row's vector stand for the command line. The program's name is not part of it: an empty
// list is a run without arguments.
std::variant<Options, UsageError> Parse(std::vector<std::string_view> args) {
  return ParseCommandLine(args);
}

TEST(CommandLine, GoodArguments) {
  struct Case {
    std::vector<std::string_view> args;
    // Looks at some of the options, not all: a row says nothing of a field its function leaves
    // out.
    std::function<void(const Options&)> check;
  };
  const Case cases[] = {
      {{},
       [](const Options& o) {
         EXPECT_EQ(o.display, DisplayMode::Desktop);
         // No pass count was asked for. `--frames 0` is refused in the table of bad arguments, so
         // 0 cannot be a count the user gave.
         EXPECT_EQ(o.frames, 0);
         EXPECT_TRUE(o.pictures.empty());
         EXPECT_FALSE(o.help || o.version);
       }},
      {{"--headless", "1280x720"},
       [](const Options& o) {
         EXPECT_EQ(o.display, DisplayMode::Headless);
         EXPECT_EQ(o.size.width, 1280);
         EXPECT_EQ(o.size.height, 720);
         // The count that --headless brings when neither --frames nor --seconds is given.
         EXPECT_EQ(o.frames, 500);
       }},
      {{"--frames", "7", "--headless", "1x16384"},
       [](const Options& o) {
         // --frames comes before --headless here, and the 7 must outlive the headless default of
         // 500: the default may not simply be written when --headless is met.
         EXPECT_EQ(o.frames, 7);
         // The longest side accepted; 16385 is refused below.
         EXPECT_EQ(o.size.height, 16384);
       }},
      {{"--window", "640x480", "--frames", "3"},
       [](const Options& o) {
         EXPECT_EQ(o.display, DisplayMode::Window);
         EXPECT_EQ(o.size.width, 640);
         EXPECT_EQ(o.frames, 3);
       }},
      {{"--script", "s.txt", "--dump-frames", "out", "--dump-picture", "p.png", "--dump-master",
        "m.png", "--picture", "other.png"},
       [](const Options& o) {
         EXPECT_EQ(o.script, "s.txt");
         EXPECT_EQ(o.dumpFrames, "out");
         EXPECT_EQ(o.dumpPicture, "p.png");
         EXPECT_EQ(o.dumpMaster, "m.png");
         // The value of --dump-picture stays out of this list, though both options take a
         // picture's path.
         EXPECT_EQ(o.pictures, std::vector<std::string>{"other.png"});
       }},
      // --picture adds a picture each time; --interval in milliseconds.
      {{"--picture", "a.jpg", "--picture=b.jpg", "--interval", "2.5"},
       [](const Options& o) {
         // Both ways of giving a value add to the same list, in the order of the command line.
         EXPECT_EQ(o.pictures, (std::vector<std::string>{"a.jpg", "b.jpg"}));
         EXPECT_EQ(o.interval, 2500);
       }},
      {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"-V"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      // GNU forms: --opt=value, "--" ending the options, an empty value after "=".
      {{"--window=800x600", "--frames=9", "--script=a=b.txt", "--"},
       [](const Options& o) {
         EXPECT_EQ(o.display, DisplayMode::Window);
         EXPECT_EQ(o.size.width, 800);
         EXPECT_EQ(o.frames, 9);
         // The first "=" parts name from value, so `--script=a=b.txt` keeps the second one in its
         // path. The closing "--" leaves no argument behind.
         EXPECT_EQ(o.script, "a=b.txt");
       }},
      {{"--frames", "2", "--frames=5", "--headless", "9x9", "--headless", "8x7"},
       [](const Options& o) {
         // The last one given wins: 5 over 2, and 8x7 over 9x9. The same display option twice is
         // no conflict, whereas --headless with --window is.
         EXPECT_EQ(o.frames, 5);
         EXPECT_EQ(o.size.width, 8);
         EXPECT_EQ(o.size.height, 7);
       }},
      {{"--picture", "-"},
       [](const Options& o) { EXPECT_EQ(o.pictures, std::vector<std::string>{"-"}); }},
      // --seconds in milliseconds; it lifts the headless default of passes.
      {{"--headless", "8x8", "--seconds", "2.05", "--record", "a.mp4"},
       [](const Options& o) {
         EXPECT_EQ(o.seconds, 2050);
         EXPECT_EQ(o.frames, 0);
         EXPECT_EQ(o.record, "a.mp4");
         // The quality of a recording when --quality is not given.
         EXPECT_EQ(o.quality, RecordingQuality::Good);
       }},
      {{"--headless", "8x8", "--quality", "lossless", "--record", "a.mkv", "--quality=small"},
       [](const Options& o) { EXPECT_EQ(o.quality, RecordingQuality::Small); }},
      {{}, [](const Options& o) { EXPECT_EQ(o.present, PresentPath::kAuto); }},
      {{"--present", "server", "--present=shm"},
       [](const Options& o) { EXPECT_EQ(o.present, PresentPath::kShm); }},
      {{"--present", "server"},
       [](const Options& o) { EXPECT_EQ(o.present, PresentPath::kServer); }},
      {{"--headless", "8x8", "--seconds=0.001", "--frames", "4"},
       [](const Options& o) {
         // The shortest time there is, 0.001 s being one millisecond. A frame count beside it is
         // kept, so both bounds can hold at once.
         EXPECT_EQ(o.seconds, 1);
         EXPECT_EQ(o.frames, 4);
       }},
      // The largest canvases: 2^26 pixels.
      {{"--headless", "16384x4096"}, [](const Options& o) { EXPECT_EQ(o.size.height, 4096); }},
      {{"--window", "8192x8192"}, [](const Options& o) { EXPECT_EQ(o.size.width, 8192); }},
      // A lent window's music and help column; xscreensaver's single-dash forms.
      {{"--sound", "--help-column"},
       [](const Options& o) {
         EXPECT_TRUE(o.sound);
         EXPECT_TRUE(o.helpColumn);
       }},
      {{"-root", "-fps", "-window-id", "0x2a", "--mute"},
       [](const Options& o) {
         EXPECT_TRUE(o.root && o.fps && o.mute);
         EXPECT_FALSE(o.sound || o.helpColumn);
         // 0x2a is 42: the id is read as hexadecimal with the 0x prefix, and as decimal without
         // it, as the next row shows.
         EXPECT_EQ(o.windowId, 0x2Au);
       }},
      {{"-window-id=42"}, [](const Options& o) { EXPECT_EQ(o.windowId, 42u); }},
      // --seconds ends a window's run as well as a headless one.
      {{"--window", "64x36", "--seconds", "1.5"},
       [](const Options& o) {
         EXPECT_EQ(o.seconds, 1500);
         // The default of 500 passes belongs to --headless; a window gets none.
         EXPECT_EQ(o.frames, 0);
       }},
      {{"--display", "1", "--dpi=192"},
       [](const Options& o) {
         EXPECT_EQ(o.monitor, 1);
         EXPECT_EQ(o.dpi, 192);
       }},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.args);
    // The streamed message is evaluated only when the assertion fails. On a good row
    // std::get<UsageError> would throw, so it must stay behind the << and not move into a variable
    // before it.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed))
        << (c.args.empty() ? "" : c.args[0]) << ": " << std::get<UsageError>(parsed).message;
    c.check(std::get<Options>(parsed));
  }
}

TEST(CommandLine, BadArgumentsNameTheProblem) {
  struct Case {
    std::vector<std::string_view> args;
    // A part of the message, found anywhere in it, so the words around it may change without
    // touching the row.
    std::string_view mentions;
  };
  // Many rows sit just past a bound. 16384x4097 is 67125248 pixels, over 2^26 = 67108864 though
  // both sides are allowed, so the product needs its own check. 2147483648 frames is one more than
  // a signed 32-bit number holds; 2147484 seconds is within it, but its 2147484000 milliseconds
  // are not. 1.0005 seconds is 1000.5 milliseconds, no whole number. An unknown option is named as
  // typed, without its value, while `-root=1` is reported under its long name.
  const Case cases[] = {
      {{"--fullscreen"}, "unrecognized option '--fullscreen'"},
      {{"--fullscreen=1"}, "unrecognized option '--fullscreen'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"-hV"}, "unrecognized option '-hV'"},
      {{"1.jpg"}, "unexpected argument '1.jpg'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "1.jpg"}, "unexpected argument '1.jpg'"},
      {{"--help=yes"}, "'--help' takes no value"},
      {{"--headless"}, "missing value"},
      {{"--headless="}, "WxH"},
      {{"--picture="}, "path"},
      {{"--display", "-1"}, "from 0 to 63"},
      {{"--display", "64"}, "from 0 to 63"},
      {{"--dpi", "23"}, "from 24 to 960"},
      {{"--dpi", "96.5"}, "from 24 to 960"},
      {{"--headless", "1280"}, "WxH"},
      {{"--headless", "0x720"}, "WxH"},
      {{"--headless", "1280x-1"}, "WxH"},
      {{"--headless", "16385x10"}, "WxH"},
      {{"--headless", "16384x4097"}, "at most 67108864 pixels"},
      {{"--window", "8193x8192"}, "at most 67108864 pixels"},
      // Control bytes of the input never reach the terminal.
      {{"--\x1b]0;owned\x07"}, "unrecognized option '--\\x1b]0;owned\\x07'"},
      {{"a\nb\tc\x7f\xc2\x9b"}, "unexpected argument 'a\\nb\\tc\\x7f\\xc2\\x9b'"},
      {{"--window", "12x12x12"}, "WxH"},
      {{"--window", " 12x12"}, "WxH"},
      {{"--window", "12x12px"}, "WxH"},
      {{"--window", "x12"}, "WxH"},
      {{"--window", "99999999999999999999x1"}, "WxH"},
      {{"--frames", "0"}, "positive"},
      {{"--frames", "-3"}, "positive"},
      {{"--frames", "2.5"}, "positive"},
      {{"--frames", "2147483648"}, "positive"},
      {{"--script", ""}, "path"},
      {{"--window", "10x10", "--headless", "10x10"}, "exclude"},
      {{"--headless", "10x10", "--window", "10x10"}, "exclude"},
      {{"--headless", "8x8", "--seconds", "0"}, "seconds"},
      {{"--headless", "8x8", "--seconds", "1.0005"}, "seconds"},
      {{"--headless", "8x8", "--seconds", "1."}, "seconds"},
      {{"--headless", "8x8", "--seconds", "-1"}, "seconds"},
      {{"--headless", "8x8", "--seconds", "2147484"}, "seconds"},
      {{"--interval", "0.05"}, "seconds from 0.1 to 86400"},
      {{"--interval", "86400.001"}, "seconds from 0.1 to 86400"},
      {{"--picture", ""}, "path"},
      {{"--window", "8x8", "--record", "a.mp4"}, "--record needs --headless"},
      {{"--record", "a.mp4"}, "--record needs --headless"},
      {{"--headless", "8x8", "--record", "a.mp4", "--quality", "best"},
       "expected one of 'small', 'good', 'high', 'lossless'"},
      {{"--headless", "8x8", "--quality", "high"}, "--quality needs --record"},
      {{"--present", "gl"}, "expected shm or server"},
      // Single dashes only for the screensaver's own forms.
      {{"-mute"}, "unrecognized option '-mute'"},
      {{"-root=1"}, "'--root' takes no value"},
      {{"-window-id", "none"}, "window id"},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.args);
    // Ends the test at the first row that parses, since reading the error below would throw.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.args[0];
    EXPECT_NE(std::get<UsageError>(parsed).message.find(c.mentions), std::string::npos)
        << std::get<UsageError>(parsed).message;
  }
}

// --help fits a terminal of 80 columns.
TEST(CommandLine, UsageFitsEightyColumns) {
  const std::string usage = Usage();
  // `start` is where the current line begins; `line` counts from 1 for the failure message alone.
  std::size_t start = 0, line = 1;
  // `end` is the newline's own index, so end - start is the length without it and a line of
  // exactly 80 passes. Lengths are in bytes, which are columns as long as the text is ASCII.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << "line " << line << ": " << usage.substr(start, end - start);
    ++line;
  }
}

}  // namespace
}  // namespace vetrina
