/*
 * Follows a config file from its text to a run of the program. ConfigArguments turns lines into
 * long options or gives a message with the place of the wrong one; WithConfig sets those options
 * before the command line's, where a later option wins, and drops the ones that would clash or add
 * up. The last test runs the program with a config file on disk.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>

#include "run_vetrina.h"

namespace vetrina {
namespace {

using namespace vetrina::testing;
using Args = std::vector<std::string>;

TEST(ConfigFile, LinesBecomeLongOptions) {
  const auto read = ConfigArguments(
      "# defaults\n\n  mute\nwindow = 800x600\r\ndpi=144\n  # indented comment\nshow = my "
      "show.toml\n",
      "c.conf");
  ASSERT_TRUE(std::holds_alternative<Args>(read)) << std::get<std::string>(read);
  // Space around the name and the "=" goes, as does the "\r" of a DOS line end; the space inside
  // `my show.toml` stays.
  EXPECT_EQ(std::get<Args>(read),
            (Args{"--mute", "--window=800x600", "--dpi=144", "--show=my show.toml"}));
}

TEST(ConfigFile, WrongLinesNameTheirPlace) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"mute\nbogus = 1\n", "c.conf:2: unknown option 'bogus'"},
      {"mute = yes\n", "c.conf:1: 'mute' takes no value"},
      {"\nwindow\n", "c.conf:2: 'window' needs a value: window = VALUE"},
      {"help\n", "c.conf:1: unknown option 'help'"},
      {"no-config\n", "c.conf:1: unknown option 'no-config'"},
  };
  for (const Case& c : cases) {
    const auto read = ConfigArguments(c.text, "c.conf");
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
    EXPECT_EQ(std::get<std::string>(read), c.message);
  }
}

TEST(ConfigFile, TheCommandLineWins) {
  struct Case {
    std::vector<std::string_view> commandLine;
    Args args;
  };
  const Args config = {"--window=800x600", "--mute", "--dpi=144", "--picture=a.jpg"};
  // --headless and --root push out the config's --window, while --dpi is merely appended. After
  // "--", --no-config is a plain argument and the config stays.
  const Case cases[] = {
      {{"--dpi", "96"},
       {"--window=800x600", "--mute", "--dpi=144", "--picture=a.jpg", "--dpi", "96"}},
      {{"--headless=64x36"}, {"--mute", "--dpi=144", "--picture=a.jpg", "--headless=64x36"}},
      {{"--root"}, {"--mute", "--dpi=144", "--picture=a.jpg", "--root"}},
      {{"--no-config", "--fps"}, {"--fps"}},
      {{"--", "--no-config"},
       {"--window=800x600", "--mute", "--dpi=144", "--picture=a.jpg", "--", "--no-config"}},
      // Pictures add up, so the command line's replace the config's.
      {{"--picture", "b.jpg", "--picture=c.jpg"},
       {"--window=800x600", "--mute", "--dpi=144", "--picture", "b.jpg", "--picture=c.jpg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WithConfig(config, c.commandLine), c.args);
}

TEST(ConfigFile, TheProgramReadsItFromTheConfigHome) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder.path / "config/vetrina");
  folder.Write("config/vetrina/vetrina.conf", "headless = 64x36\nframes = 2\n");
  std::filesystem::create_directory(folder.path / "f");
  // Without a display to open, a run succeeds only if the config's --headless reached it.
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" +
                          Quoted((folder.path / "config").string());
  Outcome o = RunVetrina(folder, {"--frames", "3", "--dump-frames", "f"}, env);
  EXPECT_EQ(o.code, 0) << o.err;
  // The third frame exists because the command line's 3 beat the config's 2.
  EXPECT_TRUE(std::filesystem::exists(folder.path / "f/frame-000003.png"));
  o = RunVetrina(folder, {"--no-config"}, env);
  EXPECT_EQ(o.code, 1) << o.err;  // no display: the config's --headless was skipped
  folder.Write("config/vetrina/vetrina.conf", "headles = 64x36\n");
  o = RunVetrina(folder, {}, env);
  // A wrong config line exits with 2, apart from the 1 of a missing display.
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.err.find("vetrina.conf:1: unknown option 'headles'"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace vetrina
