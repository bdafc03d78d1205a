/*
 * Turns script text into a list of events ordered by pass and hands them to the input sink one
 * pass at a time. ParseScript cuts the text into lines, Fields splits each one, and ParseEvent
 * builds an event or a message, which ends the parse at the first bad line. PostScriptEvents finds
 * its pass by binary search, so it relies on the order that ParseScript leaves.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "system/console.h"

namespace vetrina {

namespace {

// Keys that type nothing: a zero byte and the PC scan code.
constexpr std::pair<std::string_view, char> kScanCodes[] = {
    {"f1", 0x3B},   {"f2", 0x3C},   {"f3", 0x3D},   {"f4", 0x3E},    {"f5", 0x3F},   {"f6", 0x40},
    {"f7", 0x41},   {"f8", 0x42},   {"f9", 0x43},   {"f10", 0x44},   {"f11", 0x57},  {"f12", 0x58},
    {"up", 0x48},   {"down", 0x50}, {"left", 0x4B}, {"right", 0x4D}, {"home", 0x47}, {"end", 0x4F},
    {"pgup", 0x49}, {"pgdn", 0x51}, {"ins", 0x52},  {"del", 0x53},
};

// Blanks separate fields, so the space key can only be written by its name.
constexpr std::pair<std::string_view, char> kTypedKeys[] = {
    {"esc", 27}, {"space", ' '}, {"enter", '\r'}, {"backspace", '\b'}};

// The fields are views into the text behind `line`, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  constexpr std::string_view kBlanks = " \t\r";
  for (std::size_t at = line.find_first_not_of(kBlanks); at != std::string_view::npos;
       at = line.find_first_not_of(kBlanks, at)) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    const std::string_view field = line.substr(at, end - at);
    // In "3 key #" two fields are already held when "#" comes up, so it is kept as the name; in "3
    // key a #b" three are held and the comment starts.
    if (field.front() == '#' && !(fields.size() == 2 && fields[1] == "key")) break;
    fields.push_back(field);
    at = end;
  }
  return fields;
}

template <typename Int>
std::optional<Int> Number(std::string_view text) {
  Int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end test is what refuses "12x";
  // a value too large for Int comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// One event from the fields of a line that is not empty; an error message otherwise.
std::variant<ScriptEvent, std::string> ParseEvent(const std::vector<std::string_view>& f) {
  ScriptEvent event;
  const auto pass = Number<std::int64_t>(f[0]);
  if (!pass || *pass < 1) return "the pass must be a whole number from 1 on";
  event.pass = *pass;
  if (f.size() < 2) return "expected \"key\", \"click\" or \"dclick\" after the pass";
  if (f[1] == "key") {
    if (f.size() != 3) return "expected one key name after \"key\"";
    auto key = KeyText(f[2]);
    if (!key) return "unknown key name \"" + Shown(f[2]) + "\"";
    event.key = std::move(*key);
    return event;
  }
  if (f[1] != "click" && f[1] != "dclick")
    return "unknown event \"" + Shown(f[1]) + "\"; expected key, click or dclick";
  if (f.size() != 4) return "expected X and Y after \"" + std::string(f[1]) + "\"";
  const auto x = Number<std::int32_t>(f[2]), y = Number<std::int32_t>(f[3]);
  if (!x || !y) return "X and Y must be whole numbers";
  // A key event leaves clicks at 0, which is how PostScriptEvents tells the two kinds apart.
  event.clicks = f[1] == "click" ? 1 : 2;
  event.x = *x;
  event.y = *y;
  return event;
}

}  // namespace

std::optional<std::string> KeyText(std::string_view name) {
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return std::string(name);
  for (const auto& [known, code] : kTypedKeys)
    if (name == known) return std::string(1, code);
  // The braces make a string of two bytes, so "up" gives 0 and 0x48; built from a C string it
  // would end at the zero.
  for (const auto& [known, code] : kScanCodes)
    if (name == known) return std::string{'\0', code};
  return {};
}

std::variant<Script, ScriptError> ParseScript(std::string_view text) {
  Script script;
  std::int64_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const auto fields = Fields(text.substr(0, end));
    // A last line without a newline has end == text.size(), and the clamp keeps the removal within
    // the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines count too, so an error carries the line's number in the file.
    ++number;
    if (fields.empty()) continue;
    auto event = ParseEvent(fields);
    if (auto* message = std::get_if<std::string>(&event))
      return ScriptError{number, std::move(*message)};
    script.push_back(std::move(std::get<ScriptEvent>(event)));
  }
  // The sort must be stable to keep events of one pass in file order.
  std::ranges::stable_sort(script, {}, &ScriptEvent::pass);
  return script;
}

void PostScriptEvents(InputSink& input, std::span<const ScriptEvent> script, std::int64_t pass) {
  const auto before = [](const ScriptEvent& event, std::int64_t p) { return event.pass < p; };
  for (auto event = std::lower_bound(script.begin(), script.end(), pass, before);
       event != script.end() && event->pass == pass; ++event) {
    if (event->clicks == 0)
      input.PostKey(event->key);
    else
      input.PostClick(event->clicks, event->x, event->y);
  }
}

}  // namespace vetrina
