// vetrina: scripted input.
//
// A script holds keys and clicks, one per line, each posted before a given pass of the frame
// loop (passes are counted from 1):
//   PASS key NAME     NAME: one printable character, or esc space enter backspace f1..f12 up
//                     down left right home end pgup pgdn ins del
//   PASS click X Y    a click at canvas pixel (X, Y); dclick: a double click
// Fields are separated by blanks; a field that starts with "#" starts a comment (except a key
// NAME, so "3 key #" is the key "#"). Blank lines are allowed.
//
// ParseScript is pure: the events ordered by pass, in file order within a pass, or the number of
// the first bad line and what is wrong with it. PostScriptEvents posts the events of one pass of
// such a script into the facility's input, in file order: a key replaces one not taken yet, as a
// typed key does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "system/display_backend.h"

namespace vetrina {

struct ScriptEvent {
  std::int64_t pass = 0;
  std::string key;          // the key text the window would deliver; "" for a click
  std::int32_t clicks = 0;  // 1 click, 2 double click, 0 for a key
  std::int32_t x = 0, y = 0;
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

struct ScriptError {
  std::int64_t line = 0;
  std::string message;
};

using Script = std::vector<ScriptEvent>;

// The key text of a key name, as the window delivers it; nothing for an unknown name.
std::optional<std::string> KeyText(std::string_view name);
std::variant<Script, ScriptError> ParseScript(std::string_view text);
void PostScriptEvents(InputSink& input, std::span<const ScriptEvent> script, std::int64_t pass);

}  // namespace vetrina
