// vetrina: show files, a Show (scene/show.h) written as TOML.
//
// ParseShow reads the text of a show file named `file` (as the user gave it; paths inside are
// taken from the folder it is in) and gives the Show, everything it does not give taken from
// `builtIn`; ReadShowFile reads the file first. The keys (vetrina-show(5) tells them at length):
//
//   music = "song.ogg"            a file (WAV, FLAC, Ogg Vorbis, Opus, MP3); false: none;
//                                 left out: the built-in music
//   [background]
//   picture = "a.jpg"             or several, ["a.jpg", "b.png"]; folder = "DIR": its files in
//                                 name order (after picture's); left out: the program's default
//   seconds = 20                  how long each picture stays, 0.1 to 86400
//   type = 1                      the ScrollType at the start: 0, 1, -1, -2 or -3
//   [[item]]                      the items in table order, any number (no [[item]] at all: the
//                                 built-in ones; `item = []`: none)
//   id = "do1"                    up to 20 bytes; an item whose id is one of `builtIn`'s
//                                 starts from that item (its text too), any other from kNewItem
//   direction = "left"            left, right (a band), up, down (a column)
//   placement = "top"             bands: top, centre, bottom; columns: left, centre, right
//   text = "..." / file = "F"     the text (UTF-8), inline or from a file (not both); a band's line
//                                 breaks become spaces, a column's lines are its lines
//   face = "Charlemagne std"      up to 31 bytes; size = 40 (points, 1 to 1000);
//   rocking = true                the text tilts as it travels; style = ["bold", "italic",
//                                 "underline", "strike"]
//   colour = "#RRGGBB"            a plain colour; or ramp = "#RRGGBB", the colour ramp of that
//                                 word (scroll/item_text.h)
//   shadow = "#RRGGBB"            the shadow's colour; false: none (columns read only whether
//                                 there is one)
//   speed = 2.0                   pixels a frame, 0 to 1000
//   once, vanish = false          one pass only; a band that comes back only once it has left
//   offset = 0.0                  the starting offset, or "height - 100", counted from the
//                                 desktop's height
//   help = true                   the help column, which F1 hides and shows
//
// A wrong file gives a ShowError whose message is one line: "FILE:LINE:COLUMN: KEY: expected
// ..." (KEY as item[2].size), with "did you mean 'colour'?" for a key that is near a known one.
//
// PrintShow writes a show as a show file that ParseShow reads back into the same Show: every
// key of every item, the texts inline.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "scene/show.h"

namespace vetrina {

struct ShowError {
  std::string message;
};

// The item a show's [[item]] starts from when its id is none of the built-in show's.
ShowItem NewShowItem();

std::variant<Show, ShowError> ParseShow(std::string_view text, const std::string& file,
                                        const Show& builtIn);
std::variant<Show, ShowError> ReadShowFile(const std::string& file, const Show& builtIn);
std::string PrintShow(const Show& show);

}  // namespace vetrina
