/*
 * Cuts a text into the lines of a vertical item and finds the last one with content.
 */
#include <algorithm>

#include "scene/scroll_item.h"

namespace vetrina {

LineList MakeLineList(std::string_view text) {
  const auto upper = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1;
  // Each cut uses up one CR, so index stays below upper; "a\r\nb\rc" gives "a", "b\rc" and an
  // empty line.
  std::vector<std::string> lines(upper);
  std::size_t index = 0;
  for (std::size_t cut; (cut = text.find("\r\n")) != std::string_view::npos;) {
    lines[index++] = text.substr(0, cut);
    text.remove_prefix(cut + 2);
  }
  lines[index] = text;
  return LineList(std::move(lines));
}

std::int32_t LastLine(const LineList& lines) {
  std::int32_t n = lines.Upper();
  while (n > 0 && lines[n].empty()) --n;
  return n;
}

}  // namespace vetrina
