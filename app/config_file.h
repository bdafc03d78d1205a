// vetrina: default options from the user's config file.
//
// ConfigPath is $XDG_CONFIG_HOME/vetrina/vetrina.conf, or ~/.config/vetrina/vetrina.conf when
// XDG_CONFIG_HOME is unset or not absolute; empty when neither can be told.
//
// ConfigArguments turns the file's text into arguments for ParseCommandLine: each line is
// "name = value" ("--name=value") or "name" alone for a flag ("--name"), with the long options'
// names without their dashes; blank lines and lines starting with "#" are skipped, blanks around
// the name and the value dropped. An unknown name, a flag with a value, or an option without one
// is an error "FILE:LINE: ..." (`file` as it is to be shown). --help, --version, --print-show and
// --no-config have no place there.
//
// WithConfig puts the config's arguments before the command line's, so the command line wins
// (the last value of an option counts); the config's choice of display (--window, --headless,
// --window-id, --root) is dropped when the command line makes one, and so are its pictures
// (--picture adds one each time) when the command line gives any. --no-config on the command
// line (before "--") skips the file, and is taken out of the arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vetrina {

inline constexpr std::string_view kNoConfig = "--no-config";

std::string ConfigPath();
std::variant<std::vector<std::string>, std::string> ConfigArguments(std::string_view text,
                                                                    const std::string& file);
std::vector<std::string> WithConfig(const std::vector<std::string>& config,
                                    std::span<const std::string_view> commandLine);

}  // namespace vetrina
