/*
 * Builds the strings for the scrolling items from the header's constants and the prose passed in,
 * each returned as a new string.
 */
#include "app/texts.h"

#include <algorithm>

namespace vetrina {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A lost trailing blank would run two fragments together in PoemText; these sizes stop the build
// instead.
static_assert(kPoemFragments[0].size() == 15 && kPoemFragments[1].size() == 24 &&
              kPoemFragments[2].size() == 26 && kPoemFragments[3].size() == 17 &&
              kPoemFragments[4].size() == 12);

}  // namespace

std::string PoemText() {
  std::string poem(kPoemTitle);
  for (std::string_view fragment : kPoemFragments) poem += fragment;
  return poem;
}

std::string ProseLine(std::string_view prose) {
  std::string line;
  line.reserve(prose.size());
  for (std::size_t at = 0; at < prose.size(); ++at) {
    // Only the full pair is replaced, and a lone CR or LF is copied: "a\r\nb-c" ends as "a bc".
    if (prose.substr(at, 2) == kLineEnd) {
      line += ' ';
      ++at;
    } else {
      line += prose[at];
    }
  }
  std::erase(line, '-');
  return line;
}

std::string CreditText() {
  std::string text(kWebAddress);
  text += kLineEnd;
  text += kYear;
  return text;
}

std::string HelpText() {
  std::string text(kHelpTitle);
  text += kLineEnd;
  for (std::string_view line : kDigitHelp) (text += line) += kLineEnd;
  text += kLineEnd;
  for (std::string_view line : kLetterHelp) (text += line) += kLineEnd;
  return text;
}

}  // namespace vetrina
