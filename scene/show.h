// vetrina: a show, everything the presentation shows and plays.
//
// A Show is the scroll items with their texts, the background pictures and the music. Start-up
// turns it into the scene (app/show.h); the built-in show is one Show among others, and a show
// file (app/show_file.h) is read into one.
//
// ShowItem: `item` holds every field of the scroll item record as start-up sets it; its offset is
// the starting offset, counted from the desktop's height when offsetFromHeight is set (the
// built-in help column starts at height - 100). `text` is what the item shows: a horizontal item
// one line, a vertical one lines cut at CR LF (scene/scroll_item.h). `help` marks the help column,
// the item that F1 hides and shows again.
//
// ShowBackground: the pictures in the order shown (none: the program's own default picture),
// seconds each one stays, and the ScrollType the background starts with.
//
// ShowMusic: the built-in music, none, or a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/scroll_item.h"

namespace vetrina {

struct ShowItem {
  ScrollItem item;
  bool offsetFromHeight = false;
  std::string text;
  bool help = false;
  friend bool operator==(const ShowItem&, const ShowItem&) = default;
};

struct ShowBackground {
  std::vector<std::string> pictures;
  double seconds = 20;
  std::int32_t type = 1;
  friend bool operator==(const ShowBackground&, const ShowBackground&) = default;
};

enum class MusicSource { BuiltIn, None, File };

struct ShowMusic {
  MusicSource source = MusicSource::BuiltIn;
  std::string file;
  friend bool operator==(const ShowMusic&, const ShowMusic&) = default;
};

struct Show {
  std::vector<ShowItem> items;
  ShowBackground background;
  ShowMusic music;
  friend bool operator==(const Show&, const Show&) = default;
};

}  // namespace vetrina
