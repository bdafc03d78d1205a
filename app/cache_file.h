// vetrina: where the program keeps what it may make again, in the user's cache.
//
// GlyphFilePath is $XDG_CACHE_HOME/vetrina/turned-glyphs, or ~/.cache/vetrina/turned-glyphs when
// XDG_CACHE_HOME is unset or not absolute (the XDG base directories); the folders are made
// (0700) when missing. Empty when neither can be told or the folder cannot be made: the run then
// keeps no glyph file.
#pragma once

#include <string>

namespace vetrina {

std::string GlyphFilePath();

}  // namespace vetrina
