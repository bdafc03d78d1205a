/*
 * Follows a script through its three stages: a key name becomes the text of a key press, script
 * text becomes events ordered by pass, and the events of one pass are posted to a sink.
 * ParseScript returns either a Script or a ScriptError, and good and bad texts have a table each.
 * Expected events are built with Key and Click, and the recording sink uses the same two, so
 * posted input can be compared with ==.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include <vector>

namespace vetrina {
namespace {

// The fields are pass, key text, click count, x and y. A key leaves the last three at zero, and a
// click leaves the text empty.
ScriptEvent Key(std::int64_t pass, std::string key) { return {pass, std::move(key), 0, 0, 0}; }
ScriptEvent Click(std::int64_t pass, std::int32_t count, std::int32_t x, std::int32_t y) {
  return {pass, "", count, x, y};
}

TEST(Script, KeyNamesGiveTheWindowsKeyTexts) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  // Function and arrow keys give two characters, a zero and a code. The explicit length 2 is
  // needed because a plain literal would end at the zero. f1 to f10 run from 0x3b to 0x44, while
  // f12 lies apart at 0x58.
  const Case cases[] = {
      {"w", "w"},
      {"Q", "Q"},
      {"7", "7"},
      {"#", "#"},
      {"esc", "\x1b"},
      {"space", " "},
      {"enter", "\r"},
      {"backspace", "\b"},
      {"f1", std::string("\0\x3b", 2)},
      {"f10", std::string("\0\x44", 2)},
      {"f12", std::string("\0\x58", 2)},
      {"up", std::string("\0\x48", 2)},
      {"del", std::string("\0\x53", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyText(c.name), c.text) << c.name;
  // Names are case-sensitive, and a single character has to be a visible one.
  for (std::string_view bad : {"", "ab", "ESC", "f13", "f0", " ", "\x7f"})
    EXPECT_EQ(KeyText(bad), std::nullopt) << bad;
}

TEST(Script, GoodScriptsGiveEventsByPass) {
  struct Case {
    std::string_view text;
    Script events;
  };
  // Events are sorted by pass, and those of the same pass keep their file order. A # in the key's
  // place is the key itself; after a complete command it starts a comment.
  const Case cases[] = {
      {"", {}},
      {"# only a comment\n\n   \n", {}},
      {"1 key w\n", {Key(1, "w")}},
      {"3 key esc # ends\n2 click 10 20\r\n2 dclick -1 0",
       {Click(2, 1, 10, 20), Click(2, 2, -1, 0), Key(3, "\x1b")}},
      {"\t5\tkey\t#\n5 key space", {Key(5, "#"), Key(5, " ")}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseScript(c.text);
    // The message is built only on failure, so std::get does not throw for a good script.
    ASSERT_TRUE(std::holds_alternative<Script>(parsed))
        << c.text << ": " << std::get<ScriptError>(parsed).message;
    EXPECT_EQ(std::get<Script>(parsed), c.events) << c.text;
  }
}

TEST(Script, BadLineIsNamed) {
  struct Case {
    std::string_view text;
    std::int64_t line;
  };
  const Case cases[] = {
      {"0 key w", 1},
      {"-1 key w", 1},
      {"x key w", 1},
      {"1", 1},
      {"1 press w", 1},
      {"1 key", 1},
      {"1 key w w", 1},
      {"1 key esc2", 1},
      {"1 click 5", 1},
      {"1 click 5 y", 1},
      {"1 dclick 1 2 3", 1},
      {"# fine\n\n2 key w\n3 key nope", 4},
      {"1 key w\r\n2 clack 1 1\n", 2},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseScript(c.text);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.text;
    EXPECT_EQ(std::get<ScriptError>(parsed).line, c.line) << c.text;
    EXPECT_FALSE(std::get<ScriptError>(parsed).message.empty());
  }
}

// The sink is not told the pass, so it records 0.
struct RecordingSink : InputSink {
  std::vector<ScriptEvent> posted;
  void PostKey(std::string key) override { posted.push_back(Key(0, std::move(key))); }
  void PostClick(std::int32_t count, std::int32_t x, std::int32_t y) override {
    posted.push_back(Click(0, count, x, y));
  }
  void PostClose() override {}
};

TEST(Script, PostsOnlyTheEventsOfThePassInFileOrder) {
  const auto script =
      std::get<Script>(ParseScript("4 key a\n2 key b\n2 click 3 4\n2 key c\n1 key d\n"));
  RecordingSink sink;
  PostScriptEvents(sink, script, 2);
  // The event of pass 1 is left out too: earlier passes are not caught up.
  EXPECT_EQ(sink.posted, (std::vector{Key(0, "b"), Click(0, 1, 3, 4), Key(0, "c")}));
  sink.posted.clear();
  PostScriptEvents(sink, script, 3);
  EXPECT_TRUE(sink.posted.empty());
}

}  // namespace
}  // namespace vetrina
