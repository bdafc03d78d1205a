// vetrina: finding font files with fontconfig.
//
// A FontMatcher owns one fontconfig configuration: the system's, with the program's own font
// aliases (kFontAliases, the text of assets/fonts.conf) loaded on top, so the presentation's faces
// look the same whatever the user has configured. Match(family, bold, italic) always gives
// fontconfig's best match while any font is installed (a family nobody has gets the nearest
// face), and says whether the matched file lacks the weight or slant that was asked for, so the
// renderer can synthesize it. found is false only when no font at all can be found.
//
// Fallback(family, bold, italic, cp) is the face for a character that the face of family lacks:
// the first of the faces that fontconfig sorts for that family and style (FcFontSort, those
// that add no characters left out) whose character set has cp, as Match would give it, its bold
// and italic to synthesize likewise; nothing when no scalable face has cp. The sorted faces and
// the answers are kept (bounded), so a character costs a look-up after its first time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vetrina {

// The font aliases: family names the presentation asks for, mapped to free faces.
extern const char kFontAliases[];

struct FontMatch {
  bool found = false;
  std::string file;
  std::int32_t index = 0;
  std::string family;             // first family name of the matched face
  bool synthesizeBold = false;    // bold was asked for, the face is not bold
  bool synthesizeItalic = false;  // italic was asked for, the face is upright
};

class FontMatcher {
 public:
  FontMatcher();
  ~FontMatcher();
  FontMatcher(const FontMatcher&) = delete;
  FontMatcher& operator=(const FontMatcher&) = delete;

  FontMatch Match(std::string_view family, bool bold, bool italic) const;
  std::optional<FontMatch> Fallback(std::string_view family, bool bold, bool italic,
                                    char32_t cp) const;
  // Whether a face of this family is installed, or the family is one of the aliases (compared
  // without regard to case or blanks, as fontconfig does); Match gives the nearest face either way.
  bool Installed(std::string_view family) const;
  // The family that fontconfig's first choice for this name has (for checks of the aliases).
  std::string MatchedFamily(std::string_view family) const {
    return Match(family, false, false).family;
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vetrina
