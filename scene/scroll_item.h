// vetrina: the scroll item record and the line lists of the vertical items.
//
// FixedText<N> holds exactly N single-byte characters: a longer text keeps its first N, a
// shorter one is padded with spaces. A LineList is indexed from 1 to Upper(); MakeLineList cuts a
// text at every CR LF pair, and its upper bound is the number of CR characters plus 1, so a text
// that ends with CR LF gives an empty last line and a lone CR adds an index but no cut.
// LastLine is n of the vertical renderers: the highest index whose line is not empty, 0 if none.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vetrina {

template <std::size_t N>
class FixedText {
 public:
  FixedText() { chars_.fill(' '); }
  FixedText(std::string_view text) { Assign(text); }  // NOLINT: assigned like a text
  FixedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  std::string_view View() const { return {chars_.data(), N}; }
  // Without leading and trailing spaces.
  std::string_view Trimmed() const {
    std::string_view v = View();
    v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
    v.remove_suffix(v.size() - (v.find_last_not_of(' ') + 1));
    return v;
  }
  friend bool operator==(const FixedText&, const FixedText&) = default;

 private:
  void Assign(std::string_view text) {
    chars_.fill(' ');
    text.copy(chars_.data(), N);
  }
  std::array<char, N> chars_;
};

struct ScrollItem {
  FixedText<20> id;
  std::int32_t colour = 0;
  std::int32_t shadowColour = 0;
  float offset = 0;
  std::int32_t started = 0;
  std::int32_t fontSize = 0;
  FixedText<32> fontFace;
  std::int32_t fontStyle = 0;
  float speed = 0;
  std::int32_t once = 0;
  std::int32_t vanish = 0;
  std::int32_t finished = 0;
  FixedText<1> direction;
  FixedText<1> placement;
  friend bool operator==(const ScrollItem&, const ScrollItem&) = default;
};

class LineList {
 public:
  LineList() : lines_(1) {}
  explicit LineList(std::vector<std::string> lines) : lines_(std::move(lines)) {
    if (lines_.empty()) lines_.resize(1);
  }
  std::int32_t Upper() const { return static_cast<std::int32_t>(lines_.size()); }
  // Line i, 1 <= i <= Upper().
  const std::string& operator[](std::int32_t i) const {
    return lines_[static_cast<std::size_t>(i - 1)];
  }
  friend bool operator==(const LineList&, const LineList&) = default;

 private:
  std::vector<std::string> lines_;
};

LineList MakeLineList(std::string_view text);
std::int32_t LastLine(const LineList& lines);

}  // namespace vetrina
