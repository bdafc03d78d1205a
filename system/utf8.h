// vetrina: the characters of a text.
//
// Texts are UTF-8. NextCodePoint decodes one sequence strictly: an overlong form, a surrogate,
// a code point past U+10FFFF, a stray continuation byte or a cut sequence is kNoCodePoint, and
// moves on by one byte. NextCharacter is how texts are drawn: a valid sequence gives its code
// point, and a byte that begins none is read as its Windows-1252 character (UnicodeOfCp1252), so
// a text written in that code page still shows what it says. CountCharacters counts what
// NextCharacter steps over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vetrina {

inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// The code point of a Windows-1252 byte; the five bytes the code page leaves undefined map to
// themselves, as the other bytes below 0x100 do.
char32_t UnicodeOfCp1252(std::uint8_t byte);

// The code point of the sequence at s[at] (at < s.size()), at moved past it.
char32_t NextCodePoint(std::string_view s, std::size_t& at);

char32_t NextCharacterPastAscii(std::string_view s, std::size_t& at);

// The character at s[at] (at < s.size()), at moved past it.
inline char32_t NextCharacter(std::string_view s, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(s[at]);
  if (byte < 0x80) return ++at, byte;
  return NextCharacterPastAscii(s, at);
}

std::size_t CountCharacters(std::string_view s);

}  // namespace vetrina
