/*
 * Turns the config file's text into arguments like those of a command line and joins them with the
 * real ones, so that ParseCommandLine checks the values of both. ConfigArguments itself checks
 * only the names and whether a value is there, with OptionTakesValue. WithConfig then leaves out
 * what the command line replaces and puts the command line last. ConfigPath only names the file;
 * opening and reading it is left to the caller.
 */
#include "app/config_file.h"

#include <algorithm>
#include <cstdlib>

#include "app/command_line.h"
#include "system/console.h"

namespace vetrina {

namespace {

// The carriage return is among them so that a file with CRLF line ends reads like one with LF.
constexpr std::string_view kBlanks = " \t\r";
// These go as a group because ParseCommandLine refuses some of them together: a config's "window =
// 800x600" would otherwise make --root on the command line an error.
constexpr std::string_view kDisplayChoices[] = {"--window", "--headless", "--window-id", "--root"};
constexpr std::string_view kNotInConfig[] = {"--help", "--version", "--print-show", "--no-config"};

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Both positions are included, hence the + 1: for " ab " they are 1 and 2, which gives a length
  // of 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The option's name in an argument ("--window=2x2" gives "--window"); empty for none.
std::string_view OptionName(std::string_view arg) {
  if (!arg.starts_with("--")) return {};
  return arg.substr(0, arg.find('='));
}

bool ChoosesDisplay(std::string_view arg) {
  return std::ranges::find(kDisplayChoices, OptionName(arg)) != std::end(kDisplayChoices);
}

// --picture adds a picture each time it is given, so the command line's replace the config's.
bool ChoosesPicture(std::string_view arg) { return OptionName(arg) == "--picture"; }

}  // namespace

std::string ConfigPath() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    return std::string(config) + "/vetrina/vetrina.conf";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::string(home) + "/.config/vetrina/vetrina.conf";
  return {};
}

std::variant<std::vector<std::string>, std::string> ConfigArguments(std::string_view text,
                                                                    const std::string& file) {
  std::vector<std::string> args;
  std::size_t number = 0;
  while (!text.empty()) {
    // Without a newline find gives npos, and the smaller value is then the text's end, so the last
    // line needs no newline.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before the skip below, so that blank lines and comments keep the numbers in the
    // messages true to the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    const std::string name = "--" + std::string(Trimmed(line.substr(0, eq)));
    const auto where = [&] { return Shown(file) + ":" + std::to_string(number) + ": "; };
    const auto takesValue = OptionTakesValue(name);
    if (!takesValue || std::ranges::find(kNotInConfig, name) != std::end(kNotInConfig))
      return where() + "unknown option '" + Shown(name.substr(2)) + "'";
    // An "=" alone counts as a value: "mute =" is refused here, while "music =" passes as
    // "--music=" and is refused by ParseCommandLine.
    if (*takesValue != (eq != std::string_view::npos))
      return where() + "'" + name.substr(2) + "' " +
             (*takesValue ? "needs a value: " + name.substr(2) + " = VALUE" : "takes no value");
    // Name and value travel as one argument, so a value that looks like an option cannot be read
    // as one.
    args.push_back(*takesValue ? name + "=" + std::string(Trimmed(line.substr(eq + 1))) : name);
  }
  return args;
}

std::vector<std::string> WithConfig(const std::vector<std::string>& config,
                                    std::span<const std::string_view> commandLine) {
  // What follows "--" is no option and must not affect the config. Without a "--" the whole list
  // counts as options.
  const auto optionsEnd = std::ranges::find(commandLine, std::string_view("--"));
  const auto options = commandLine.subspan(0, optionsEnd - commandLine.begin());
  std::vector<std::string> args;
  if (std::ranges::find(options, kNoConfig) == options.end()) {
    const bool display = std::ranges::any_of(options, ChoosesDisplay);
    const bool picture = std::ranges::any_of(options, ChoosesPicture);
    for (const std::string& arg : config)
      if (!(display && ChoosesDisplay(arg)) && !(picture && ChoosesPicture(arg)))
        args.push_back(arg);
  }
  // A --no-config after "--" is kept, so that ParseCommandLine can report it as an unexpected
  // argument.
  for (std::size_t i = 0; i < commandLine.size(); ++i)
    if (commandLine.begin() + i >= optionsEnd || commandLine[i] != kNoConfig)
      args.emplace_back(commandLine[i]);
  return args;
}

}  // namespace vetrina
