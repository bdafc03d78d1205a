/*
 * Reads a show written in TOML into a Show, and prints a Show as the same kind of text.
 * ReadShowFile loads the bytes and ParseShow parses them; a ShowReader then copies the built-in
 * show and lays the file's values over it. The first failure is kept in the reader's error_ with
 * its file, line and column, and the half-filled show is dropped. PrintShow and PrintItem undo the
 * reader's encodings, so the word tables, the sign of the colour and the sign of the font size
 * must change on both sides together.
 */
#include "app/show_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/picture_folder.h"
#include "scroll/scroll.h"

namespace vetrina {

namespace {

namespace fs = std::filesystem;

// The keys accepted at each level. KnownKeys refuses the others and lists these in its message in
// this order, so a new key needs an entry here as well as the code that reads it.
constexpr std::string_view kTopKeys[] = {"music", "background", "item"};
constexpr std::string_view kBackgroundKeys[] = {"picture", "folder", "seconds", "type"};
constexpr std::string_view kItemKeys[] = {
    "id",     "direction", "placement", "text",  "file", "face",   "size",   "rocking", "style",
    "colour", "ramp",      "shadow",    "speed", "once", "vanish", "offset", "help"};

// A word of the file and the letter a ScrollItem stores for it. Where two words share a letter,
// WordOf prints the first, so "center" is read but comes back as "centre".
struct Word {
  std::string_view word;
  char letter;
};
constexpr Word kDirections[] = {{"left", 'l'}, {"right", 'r'}, {"up", 'u'}, {"down", 'd'}};
constexpr Word kBandPlacements[] = {
    {"top", 'a'}, {"centre", 'c'}, {"center", 'c'}, {"bottom", 'b'}};
constexpr Word kColumnPlacements[] = {
    {"left", 's'}, {"centre", 'c'}, {"center", 'c'}, {"right", 'd'}};
// The position of a style is its bit in fontStyle: bold 1, italic 2, underline 4, strike 8.
// Reordering the table would change what stored styles mean.
constexpr std::string_view kStyles[] = {"bold", "italic", "underline", "strike"};
constexpr std::int32_t kBackgroundTypes[] = {0, 1, -1, -2, -3};

// White, 0xFFFFFF, negated as a 32-bit word; a negative colour is a plain one, as in ReadColours.
constexpr std::int32_t kWhitePlain = static_cast<std::int32_t>(0xFF000001u);

// Edit distance with a swap of two neighbours as one edit, for offering a known key in place of
// a misspelt one.
std::size_t Distance(std::string_view a, std::string_view b) {
  // The cell in row i, column j of d is the distance between the first i characters of a and the
  // first j of b. "color" against "colour" ends at 1, for one insertion.
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * width] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t& here = d[i * width + j];
      here = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                       d[(i - 1) * width + j - 1] + (a[i - 1] != b[j - 1])});
      // The last two characters match crosswise: "seped" against "speed" costs 1 by this step,
      // where two replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        here = std::min(here, d[(i - 2) * width + j - 2] + 1);
    }
  }
  return d.back();
}

template <std::size_t N>
std::string Known(const std::string_view (&keys)[N]) {
  std::string list;
  for (std::string_view key : keys) (list += list.empty() ? "" : ", ") += key;
  return list;
}

// The drawing colour word (red in byte 0) of "#RRGGBB".
std::optional<std::int32_t> ParseColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return {};
  std::uint32_t rgb = 0;
  // from_chars stops at the first character that is no hexadecimal digit and still reports
  // success, so the end is checked too; without that "#12345G" would pass as 0x12345.
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, rgb, 16);
  if (error != std::errc() || end != text.data() + 7) return {};
  const std::uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // "#FF8000" splits into r FF, g 80 and b 00 and gives the word 0x000080FF.
  return static_cast<std::int32_t>(b << 16 | g << 8 | r);
}

std::string ColourText(std::int32_t word) {
  const auto w = static_cast<std::uint32_t>(word);
  // Swaps red and blue back, so 0x000080FF gives "#FF8000". The masks drop the top byte, which
  // keeps the text at seven characters and a NUL, just what the buffer holds.
  const std::uint32_t rgb = (w & 0xFF) << 16 | (w & 0xFF00) | (w >> 16 & 0xFF);
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

// A band's line breaks become spaces; a column's lone LF become CR LF, its line ends.
std::string ItemText(std::string_view text, bool vertical) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (vertical) {
      // "a", LF, "b" gains a CR before the LF, while an existing CR LF passes unchanged. A second
      // run therefore adds nothing, which matters because ReadItem also sends texts copied from
      // the built-in show through here.
      if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
      out += c;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The pair gives one space, not two, hence the extra step of i. A lone CR stays as it is.
      out += ' ';
      ++i;
    } else {
      out += c == '\n' ? ' ' : c;
    }
  }
  return out;
}

std::optional<std::string> ReadWhole(const fs::path& path, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  // On POSIX systems a folder can be opened for reading and fails only when read, so the stream's
  // state alone would let it through as an empty text.
  if (!in || fs::is_directory(path, error)) {
    problem = fs::is_directory(path, error) ? std::strerror(EISDIR) : std::strerror(errno);
    return {};
  }
  std::ostringstream text;
  // An empty file inserts nothing, which sets the fail bit of text but leaves its string empty.
  // The result is an empty text and not a failure.
  text << in.rdbuf();
  return std::move(text).str();
}

// Fills one Show from one parsed table. error_ is never reset, so a reader serves for a single
// file, and builtIn_ is a reference that must outlive it. But for HeightOffset, a method that
// returns an empty optional or false has already set error_; after the void readers and ReadItem
// the caller has to look at error_ itself.
class ShowReader {
 public:
  ShowReader(std::string file, const Show& builtIn)
      : file_(std::move(file)), base_(fs::path(file_).parent_path()), builtIn_(builtIn) {}

  std::optional<ShowError> Read(const toml::table& top, Show& show) {
    show = builtIn_;
    if (!KnownKeys(top, kTopKeys, "")) return error_;
    if (const toml::node* music = top.get("music")) ReadMusic(*music, show.music);
    if (error_) return error_;
    if (const toml::node* background = top.get("background")) {
      const toml::table* table = background->as_table();
      if (!table) return Fail(*background, "background", "a table, [background]");
      ReadBackground(*table, show.background);
      if (error_) return error_;
    }
    if (const toml::node* items = top.get("item")) {
      const toml::array* array = items->as_array();
      // is_array_of_tables is false for an empty array, so that case is let in apart: "item = []"
      // gives a show without items. For the rest the test guarantees that as_table below is not
      // null.
      if (!array || (!array->is_array_of_tables() && !array->empty()))
        return Fail(*items, "item", "tables, [[item]]");
      // A single [[item]] replaces the whole built-in list. A built-in item that should stay has
      // to be named again by its id.
      show.items.clear();
      for (std::size_t i = 0; i < array->size(); ++i) {
        show.items.push_back(ReadItem(*(*array)[i].as_table(), i + 1));
        if (error_) return error_;
      }
    }
    return {};
  }

 private:
  std::string Where(const toml::source_region& at) const {
    return file_ + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
  }
  ShowError Fail(const toml::node& at, std::string_view key, std::string_view expected) {
    // The place and the key come first, as in "my.toml:3:9: background.type: expected 0, 1, -1, -2
    // or -3". A second call would overwrite the first message, so callers stop or test error_
    // before reading on.
    error_ = ShowError{Where(at.source()) + ": " + std::string(key) + ": expected " +
                       std::string(expected)};
    return *error_;
  }

  template <std::size_t N>
  bool KnownKeys(const toml::table& table, const std::string_view (&keys)[N],
                 const std::string& prefix) {
    // Runs before any value of the table is read, so a misspelt key is reported ahead of a bad
    // value in the same table.
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      if (std::ranges::find(keys, name) != std::end(keys)) continue;
      std::string message = Where(key.source()) + ": " + prefix + std::string(name) +
                            ": unknown key; expected one of " + Known(keys);
      const auto near =
          std::ranges::min_element(keys, {}, [&](std::string_view k) { return Distance(name, k); });
      // A guess is offered when it is within a third of the known key's length, and at least one
      // edit: "direction" allows 3, "colour" 2, "id" 1. Farther off, the list of keys stands
      // alone.
      if (Distance(name, *near) <= std::max<std::size_t>(1, near->size() / 3))
        message += " (did you mean '" + std::string(*near) + "'?)";
      error_ = ShowError{message};
      return false;
    }
    return true;
  }

  std::optional<std::string> Text(const toml::node& node, const std::string& key) {
    if (const auto* s = node.as_string()) return s->get();
    Fail(node, key, "a text in quotes");
    return {};
  }
  std::optional<bool> Bool(const toml::node& node, const std::string& key) {
    if (const auto* b = node.as_boolean()) return b->get();
    Fail(node, key, "true or false");
    return {};
  }
  std::optional<double> Number(const toml::node& node, const std::string& key, double low,
                               double high) {
    std::optional<double> value;
    if (const auto* i = node.as_integer()) value = static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point()) value = f->get();
    // Both limits are included. NaN fails the comparisons, and a node that is neither an integer
    // nor a float leaves value empty, so both end in the message.
    if (value && *value >= low && *value <= high) return value;
    std::ostringstream expected;
    expected << "a number from " << low << " to " << high;
    Fail(node, key, expected.str());
    return {};
  }
  std::optional<std::int32_t> Colour(const toml::node& node, const std::string& key) {
    if (const auto* s = node.as_string())
      if (const auto word = ParseColour(s->get())) return word;
    Fail(node, key, "a colour \"#RRGGBB\" (six hexadecimal digits)");
    return {};
  }
  std::string Path(std::string_view text) const {
    const fs::path path(text);
    // A relative path counts from the folder of the show file, not from the working directory:
    // "a.jpg" in shows/my.toml becomes shows/a.jpg. A show file named without a folder leaves
    // base_ empty and the path as written.
    return path.is_absolute() || base_.empty() ? path.string() : (base_ / path).string();
  }

  void ReadMusic(const toml::node& node, ShowMusic& music) {
    if (const auto* b = node.as_boolean()) {
      // true is accepted too and selects the built-in music, although the message below offers
      // just a file or false.
      music = {b->get() ? MusicSource::BuiltIn : MusicSource::None, {}};
    } else if (const auto* s = node.as_string(); s && !s->get().empty()) {
      music = {MusicSource::File, Path(s->get())};
    } else {
      Fail(node, "music", "a file in quotes, or false for none");
    }
  }

  void ReadPictures(const toml::node& node, std::vector<std::string>& pictures) {
    if (const auto* s = node.as_string(); s && !s->get().empty()) {
      pictures.push_back(Path(s->get()));
      return;
    }
    const auto* array = node.as_array();
    // An empty list is refused like an empty name, so a picture key that passes adds at least one
    // file.
    if (array && !array->empty()) {
      for (const toml::node& entry : *array) {
        const auto* s = entry.as_string();
        if (!s || s->get().empty()) {
          Fail(entry, "background.picture", "a file in quotes");
          return;
        }
        pictures.push_back(Path(s->get()));
      }
      return;
    }
    Fail(node, "background.picture", "a file in quotes, or a list of them");
  }

  void ReadFolder(const toml::node& node, std::vector<std::string>& pictures) {
    const auto text = Text(node, "background.folder");
    if (!text) return;
    std::error_code error;
    // The folder is listed while the show is being read, so pictures added to it later are not in
    // the show.
    const std::vector<std::string> files = PicturesInFolder(Path(*text), error);
    if (error) {
      Fail(node, "background.folder", "a folder that can be read (" + error.message() + ")");
      return;
    }
    if (files.empty()) {
      Fail(node, "background.folder", "a folder with pictures in it");
      return;
    }
    pictures.insert(pictures.end(), files.begin(), files.end());
  }

  void ReadBackground(const toml::table& table, ShowBackground& background) {
    if (!KnownKeys(table, kBackgroundKeys, "background.")) return;
    const toml::node* picture = table.get("picture");
    const toml::node* folder = table.get("folder");
    // Either key drops the built-in pictures; with neither they stay. With both, the files of
    // picture come first and those of the folder follow.
    if (picture || folder) background.pictures.clear();
    if (picture) ReadPictures(*picture, background.pictures);
    if (folder && !error_) ReadFolder(*folder, background.pictures);
    // The tests of error_ here and below keep a failure in the pictures from being overwritten by
    // a later one.
    if (const toml::node* seconds = table.get("seconds"); seconds && !error_)
      if (const auto s = Number(*seconds, "background.seconds", 0.1, 86400))
        background.seconds = *s;
    if (const toml::node* type = table.get("type"); type && !error_) {
      const auto* i = type->as_integer();
      // Just integers count, so 1.0 is refused. The search compares the full 64-bit value, before
      // the cast below narrows it.
      if (!i || std::ranges::find(kBackgroundTypes, i->get()) == std::end(kBackgroundTypes)) {
        Fail(*type, "background.type", "0, 1, -1, -2 or -3");
        return;
      }
      background.type = static_cast<std::int32_t>(i->get());
    }
  }

  // The letter of a word of `words`, or nothing after the message.
  template <std::size_t N>
  std::optional<char> Letter(const toml::node& node, const std::string& key,
                             const Word (&words)[N]) {
    if (const auto* s = node.as_string())
      for (const Word& w : words)
        if (w.word == s->get()) return w.letter;
    // "center" is accepted above but left out of the message, which would otherwise offer the same
    // place twice.
    std::string expected;
    for (const Word& w : words)
      if (w.word != "center") (expected += expected.empty() ? "" : ", ") += w.word;
    Fail(node, key, "one of " + expected);
    return {};
  }

  ShowItem ReadItem(const toml::table& table, std::size_t number) {
    const std::string prefix = "item[" + std::to_string(number) + "].";
    const auto key = [&](std::string_view name) { return prefix + std::string(name); };
    if (!KnownKeys(table, kItemKeys, prefix)) return {};
    // The file's values are laid over a new item or, when the id is a built-in one, over a copy of
    // that item with its text. The id must be read before the other keys, because the copy
    // replaces the whole entry.
    ShowItem entry = NewShowItem();
    entry.item.id = "item" + std::to_string(number);
    if (const toml::node* id = table.get("id")) {
      const auto text = Text(*id, key("id"));
      if (!text) return {};
      // The limit is in bytes, not characters: an accented letter such as é takes two in UTF-8.
      if (text->empty() || text->size() > 20) {
        Fail(*id, key("id"), "a name of 1 to 20 bytes of UTF-8");
        return {};
      }
      const auto known = std::ranges::find_if(
          builtIn_.items, [&](const ShowItem& i) { return i.item.id.Trimmed() == *text; });
      if (known != builtIn_.items.end()) entry = *known;
      entry.item.id = *text;
    }
    const bool wasVertical = VerticalItem(entry.item);
    if (const toml::node* n = table.get("direction")) {
      const auto letter = Letter(*n, key("direction"), kDirections);
      if (!letter) return {};
      entry.item.direction = std::string_view(&*letter, 1);
    }
    const bool vertical = VerticalItem(entry.item);
    // Bands store a, c or b and columns s, c or d, so when the direction turns one into the other
    // the old letter may mean nothing. The centre is valid for both. This is why direction is read
    // before placement, which may still override it.
    if (vertical != wasVertical) entry.item.placement = "c";
    if (const toml::node* n = table.get("placement")) {
      const auto letter = vertical ? Letter(*n, key("placement"), kColumnPlacements)
                                   : Letter(*n, key("placement"), kBandPlacements);
      if (!letter) return {};
      entry.item.placement = std::string_view(&*letter, 1);
    }
    if (!ReadItemText(table, entry, key)) return {};
    // Done after the direction is settled and for inherited texts too: a built-in column turned
    // into a band gets spaces for its line ends.
    entry.text = ItemText(entry.text, vertical);
    if (!ReadFont(table, entry.item, key) || !ReadColours(table, entry.item, key) ||
        !ReadMotion(table, entry, key))
      return {};
    if (const toml::node* n = table.get("help")) {
      const auto help = Bool(*n, key("help"));
      if (!help) return {};
      entry.help = *help;
    }
    return entry;
  }

  template <typename Key>
  bool ReadItemText(const toml::table& table, ShowItem& entry, const Key& key) {
    const toml::node* text = table.get("text");
    const toml::node* file = table.get("file");
    if (text && file) {
      Fail(*file, key("file"), "either text or file, not both");
      return false;
    }
    if (text) {
      const auto t = Text(*text, key("text"));
      if (!t) return false;
      entry.text = *t;
    }
    if (file) {
      const auto name = Text(*file, key("file"));
      if (!name) return false;
      std::string problem;
      auto read = ReadWhole(Path(*name), problem);
      if (!read) {
        Fail(*file, key("file"), "a text file that can be read (" + problem + ")");
        return false;
      }
      entry.text = std::move(*read);
    }
    return true;
  }

  template <typename Key>
  bool ReadFont(const toml::table& table, ScrollItem& item, const Key& key) {
    if (const toml::node* n = table.get("face")) {
      const auto face = Text(*n, key("face"));
      if (!face) return false;
      if (face->empty() || face->size() > 31) {
        Fail(*n, key("face"), "a font's name of 1 to 31 bytes of UTF-8");
        return false;
      }
      item.fontFace = *face;
    }
    // fontSize carries two values: its size in points and, by a negative sign, rocking. They are
    // taken apart here so that either key can change alone: size 24 over an inherited -18 gives
    // -24. The lower limit of 1 keeps the sign from being lost on a zero.
    bool rocking = item.fontSize < 0;
    std::int32_t points = std::abs(item.fontSize);
    if (const toml::node* n = table.get("size")) {
      const auto* i = n->as_integer();
      if (!i || i->get() < 1 || i->get() > 1000) {
        Fail(*n, key("size"), "a whole number of points from 1 to 1000");
        return false;
      }
      points = static_cast<std::int32_t>(i->get());
    }
    if (const toml::node* n = table.get("rocking")) {
      const auto b = Bool(*n, key("rocking"));
      if (!b) return false;
      rocking = *b;
    }
    item.fontSize = rocking ? -points : points;
    if (const toml::node* n = table.get("style")) {
      const auto* array = n->as_array();
      // The list replaces the inherited style and is not added to it, so an empty list clears it.
      // ["bold", "underline"] gives 1 | 4 = 5, and a name given twice changes nothing.
      std::int32_t style = 0;
      for (std::size_t i = 0; array && i < array->size(); ++i) {
        const auto* s = (*array)[i].as_string();
        const auto* at = s ? std::ranges::find(kStyles, s->get()) : std::end(kStyles);
        if (at == std::end(kStyles)) {
          Fail((*array)[i], key("style"), "a list of bold, italic, underline, strike");
          return false;
        }
        style |= 1 << (at - std::begin(kStyles));
      }
      if (!array) {
        Fail(*n, key("style"), "a list of bold, italic, underline, strike: [\"bold\"]");
        return false;
      }
      item.fontStyle = style;
    }
    return true;
  }

  template <typename Key>
  bool ReadColours(const toml::table& table, ScrollItem& item, const Key& key) {
    // Both keys set item.colour and differ by sign: "#FF0000" is the word 255, stored as -255 for
    // colour and 255 for ramp. With both present one would silently win, so that is an error.
    const toml::node* colour = table.get("colour");
    const toml::node* ramp = table.get("ramp");
    if (colour && ramp) {
      Fail(*ramp, key("ramp"), "either colour or ramp, not both");
      return false;
    }
    if (colour) {
      const auto word = Colour(*colour, key("colour"));
      if (!word) return false;
      item.colour = -*word;  // black, 0, draws black through the ramp as well
    }
    if (ramp) {
      const auto word = Colour(*ramp, key("ramp"));
      if (!word) return false;
      item.colour = *word;
    }
    if (const toml::node* n = table.get("shadow")) {
      // Colour words run from 0 to 0xFFFFFF, which leaves -1 free to mean no shadow. The value
      // true names no colour and is refused below.
      if (const auto* b = n->as_boolean(); b && !b->get()) {
        item.shadowColour = -1;
      } else {
        const auto word = n->as_boolean() ? std::nullopt : ParseColour(n->value_or(""));
        if (!word) {
          Fail(*n, key("shadow"), "a colour \"#RRGGBB\", or false for none");
          return false;
        }
        item.shadowColour = *word;
      }
    }
    return true;
  }

  template <typename Key>
  bool ReadMotion(const toml::table& table, ShowItem& entry, const Key& key) {
    ScrollItem& item = entry.item;
    if (const toml::node* n = table.get("speed")) {
      const auto speed = Number(*n, key("speed"), 0, 1000);
      if (!speed) return false;
      item.speed = static_cast<float>(*speed);
    }
    // The pointers to members let one body read both switches, which the item stores as 1 or 0.
    for (auto [name, field] :
         {std::pair{"once", &ScrollItem::once}, {"vanish", &ScrollItem::vanish}})
      if (const toml::node* n = table.get(name)) {
        const auto b = Bool(*n, key(name));
        if (!b) return false;
        item.*field = *b ? 1 : 0;
      }
    if (const toml::node* n = table.get("offset")) {
      constexpr double kFar = 1e7;
      if (const auto* s = n->as_string()) {
        const auto offset = HeightOffset(s->get());
        if (!offset) {
          Fail(*n, key("offset"), "pixels, or \"height\", \"height - N\", \"height + N\"");
          return false;
        }
        entry.offsetFromHeight = true;
        item.offset = *offset;
      } else {
        const auto offset = Number(*n, key("offset"), -kFar, kFar);
        if (!offset) return false;
        // An item copied from the built-in show may count its offset from the height, as dv3 does.
        // Without this reset "offset = 50" on it would mean 50 pixels past the height.
        entry.offsetFromHeight = false;
        item.offset = static_cast<float>(*offset);
      }
    }
    return true;
  }

  // "height", "height - N", "height + N" (N pixels): the offset from the height.
  static std::optional<float> HeightOffset(std::string_view text) {
    std::string compact;
    // Blanks are dropped first, so "height - 100" and "height-100" both leave "-100" after the
    // word and give -100. "height" alone gives 0.
    for (char c : text)
      if (c != ' ') compact += c;
    if (!compact.starts_with("height")) return {};
    std::string_view rest = std::string_view(compact).substr(6);
    if (rest.empty()) return 0.0f;
    const char sign = rest[0];
    if (sign != '-' && sign != '+') return {};
    rest.remove_prefix(1);
    float n = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // from_chars takes a minus sign of its own and words such as "inf", so the sign and finiteness
    // are tested: "height--5" is refused, as are trailing characters. The upper limit equals kFar
    // in ReadMotion.
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size() ||
        !std::isfinite(n) || n < 0 || n > 1e7f)
      return {};
    return sign == '-' ? -n : n;
  }

  std::string file_;
  fs::path base_;
  const Show& builtIn_;
  std::optional<ShowError> error_;
};

// --- printing

std::string Quoted(std::string_view text, bool multiLine) {
  // TOML drops a line break that directly follows the opening three quotes, so this one does not
  // become part of the text.
  std::string out = multiLine ? "\"\"\"\n" : "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A CR LF is written as a real line break, which ItemText turns back into CR LF when the
    // column is read. A lone CR or LF is escaped below instead.
    if (multiLine && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      // Quotes are escaped in both forms, so three in a row within the text cannot end the string
      // early.
      ++i;
    } else if (c == '"' || c == '\\') {
      (out += '\\') += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Other control characters have to be escaped in TOML. Bytes from 0x80 up pass unchanged as
      // UTF-8; c is unsigned so that they do not compare as less than 0x20.
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (multiLine ? "\"\"\"" : "\"");
}

template <typename Real>
std::string RealText(Real value) {
  char text[64];
  // to_chars writes the shortest digits that read back as the same value of this type, which is
  // why this is a template: a float 0.1 prints as 0.1, where its value as a double would need many
  // more digits.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string out(text, end);
  // A whole number gets ".0" so that TOML reads it as a float: 2 becomes "2.0". A result with an
  // exponent is a float already.
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

std::string WordOf(char letter, std::span<const Word> words) {
  for (const Word& w : words)
    if (w.letter == letter) return std::string(w.word);
  return std::string(1, letter);
}

void PrintItem(std::ostream& out, const ShowItem& entry) {
  const ScrollItem& item = entry.item;
  const bool vertical = VerticalItem(item);
  // The word tables hold small letters, so a capital is lowered first. A letter that is in no
  // table is printed as it stands.
  const char direction = static_cast<char>(std::tolower(item.direction.View()[0]));
  const char placement = static_cast<char>(std::tolower(item.placement.View()[0]));
  out << "\n[[item]]\n"
      << "id = " << Quoted(item.id.Trimmed(), false) << "\n"
      << "direction = \"" << WordOf(direction, kDirections) << "\"\n"
      << "placement = \""
      << WordOf(placement, vertical ? std::span<const Word>(kColumnPlacements)
                                    : std::span<const Word>(kBandPlacements))
      << "\"\n"
      << "face = " << Quoted(item.fontFace.Trimmed(), false) << "\n"
      << "size = " << std::abs(item.fontSize) << "\n"
      << "rocking = " << (item.fontSize < 0 ? "true" : "false") << "\n"
      << "style = [";
  // The mask picks the styles below this bit, and a comma is needed when one of them was printed.
  // With 5, underline (4) finds 5 & 3 = 1 and is written after a comma.
  for (std::size_t bit = 0; bit < std::size(kStyles); ++bit)
    if (item.fontStyle & (1 << bit))
      out << (item.fontStyle & ((1 << bit) - 1) ? ", \"" : "\"") << kStyles[bit] << "\"";
  out << "]\n";
  // Negative is a plain colour, zero or more a ramp. Black given as colour is stored as 0 and
  // comes back as a ramp, which reads to the same 0. The negation is done unsigned because
  // negating the lowest int32 would overflow.
  if (item.colour < 0) {
    out << "colour = \""
        << ColourText(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(item.colour)))
        << "\"\n";
  } else {
    out << "ramp = \"" << ColourText(item.colour) << "\"\n";
  }
  if (item.shadowColour < 0) {
    out << "shadow = false\n";
  } else {
    out << "shadow = \"" << ColourText(item.shadowColour) << "\"\n";
  }
  out << "speed = " << RealText(item.speed) << "\n"
      << "once = " << (item.once ? "true" : "false") << "\n"
      << "vanish = " << (item.vanish ? "true" : "false") << "\n";
  // The sign goes into the words and the number is printed without it: -100 gives "height -
  // 100.0", a form HeightOffset reads.
  if (entry.offsetFromHeight) {
    const float n = std::abs(item.offset);
    out << "offset = \"height " << (item.offset < 0 ? "- " : "+ ") << RealText(n) << "\"\n";
  } else {
    out << "offset = " << RealText(item.offset) << "\n";
  }
  if (entry.help) out << "help = true\n";
  // Three-quoted strings are kept for columns with line breaks; a band's text stays on one line.
  out << "text = " << Quoted(entry.text, vertical && entry.text.find('\n') != std::string::npos)
      << "\n";
}

}  // namespace

// The starting values of an item whose id is not a built-in one: a band moving left at the centre,
// 18 points without rocking, plain white, no shadow. ReadItem overwrites what the file gives.
ShowItem NewShowItem() {
  ShowItem entry;
  ScrollItem& item = entry.item;
  item.direction = "l";
  item.placement = "c";
  item.fontFace = "Charlemagne std";
  item.fontSize = 18;
  item.colour = kWhitePlain;
  item.shadowColour = -1;
  item.speed = 2.0f;
  return entry;
}

std::variant<Show, ShowError> ParseShow(std::string_view text, const std::string& file,
                                        const Show& builtIn) {
  toml::table top;
  try {
    // The name is used for messages and, in ShowReader, for the folder that relative paths start
    // from; the file itself is not opened here.
    top = toml::parse(text, file);
  } catch (const toml::parse_error& error) {
    const auto& at = error.source().begin;
    return ShowError{file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                     std::string(error.description())};
  }
  Show show;
  // The reader is a temporary, so builtIn has to live just until Read returns. On an error the
  // partly filled show is discarded.
  if (auto error = ShowReader(file, builtIn).Read(top, show)) return *error;
  return show;
}

std::variant<Show, ShowError> ReadShowFile(const std::string& file, const Show& builtIn) {
  std::string problem;
  const auto text = ReadWhole(file, problem);
  if (!text) return ShowError{"cannot read the show " + file + ": " + problem};
  return ParseShow(*text, file, builtIn);
}

std::string PrintShow(const Show& show) {
  std::ostringstream out;
  out << "# A vetrina show: load it with `vetrina --show FILE`; vetrina-show(5) tells every key.\n"
         "# Anything left out takes the built-in show's value.\n\n";
  // The built-in music is written as a comment: a key left out keeps the built-in value on
  // reading.
  switch (show.music.source) {
    case MusicSource::BuiltIn:
      out << "# music = \"song.ogg\"   # a file; false: none; left out: the built-in music\n";
      break;
    case MusicSource::None:
      out << "music = false\n";
      break;
    case MusicSource::File:
      out << "music = " << Quoted(show.music.file, false) << "\n";
      break;
  }
  // Has to come before [background], since a TOML key after a table header belongs to that table.
  // Without the line a show with no items would read back with the built-in ones.
  if (show.items.empty()) out << "item = []\n";
  out << "\n[background]\n";
  // No pictures means no key, because the reader refuses an empty list.
  if (show.background.pictures.empty()) {
    out << "# picture = \"1.jpg\"   # or [\"a.jpg\", \"b.png\"]; or folder = \"pictures\"\n";
  } else {
    out << "picture = [";
    for (std::size_t i = 0; i < show.background.pictures.size(); ++i)
      out << (i ? ", " : "") << Quoted(show.background.pictures[i], false);
    out << "]\n";
  }
  out << "seconds = " << RealText(show.background.seconds) << "\n"
      << "type = " << show.background.type << "\n";
  for (const ShowItem& entry : show.items) PrintItem(out, entry);
  return std::move(out).str();
}

}  // namespace vetrina
