// UTF-8 decoding, with Windows-1252 for the bytes that begin no sequence.
#include "system/utf8.h"

#include <cstring>

namespace vetrina {
namespace {

// Indexed by byte minus 0x80: 0x80 gives U+20AC and 0x9F, the last entry, U+0178.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t UnicodeOfCp1252(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

char32_t NextCodePoint(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  // The leading one bits of the first byte tell the length; a continuation byte (10xxxxxx) or 0xF8
  // and above gives 0.
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  if (length == 1) return ++at, lead;
  // Checked before the loop below, which reads up to s[at + length - 1].
  if (length == 0 || s.size() - at < length) return ++at, kNoCodePoint;
  // The mask keeps the lead's payload bits: 0xE2 has length 3, so 0x0F leaves 2, and the bytes
  // 0x82 0xAC then make it 0x20AC.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    // Only the lead is passed over, so the byte that broke the sequence is decoded afresh.
    if ((next & 0xC0) != 0x80) return ++at, kNoCodePoint;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The least code point each length may hold: 0xC0 0x80 decodes to 0, below 0x80, and is refused.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (cp < kShortest[length] || cp > 0x10FFFF || surrogate) return ++at, kNoCodePoint;
  at += length;
  return cp;
}

char32_t NextCharacterPastAscii(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  const char32_t cp = NextCodePoint(s, at);
  if (cp != kNoCodePoint) return cp;
  at = from + 1;
  return UnicodeOfCp1252(static_cast<std::uint8_t>(s[from]));
}

// Runs of ASCII, where every byte is a character, are passed over eight bytes at a time.
std::size_t CountCharacters(std::string_view s) {
  std::size_t at = 0;
  for (std::uint64_t word; s.size() - at >= sizeof word; at += sizeof word) {
    std::memcpy(&word, s.data() + at, sizeof word);
    // at stays at the start of this word, and the loop below steps through it by character.
    if ((word & 0x8080808080808080u) != 0) break;
  }
  std::size_t count = at;
  for (; at < s.size(); ++count) NextCharacter(s, at);
  return count;
}

}  // namespace vetrina
