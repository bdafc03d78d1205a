/*
 * Keeps the configured items in a constant table and fills a caller's record from the row whose id
 * matches exactly.
 */
#include <array>

#include "scroll/scroll.h"

namespace vetrina {
namespace {

// One row of the configured table; direction and placement are the words start-up assigns,
// of which the one-character fields keep the first letter.
struct ItemValues {
  std::string_view id, direction, placement, fontFace;
  std::int32_t fontSize, fontStyle, colour, shadowColour;
  float speed;
  std::int32_t once, vanish;
};

// As a signed number this is -16777215, so DrawItemText negates it to plain 0xFFFFFF; a positive
// 0xFFFFFF would select the ramp.
constexpr std::int32_t kWhitePlain = static_cast<std::int32_t>(0xFF000001u);

// With speed 0, dv3 gains nothing when ScrollUp adds speed to its offset.
constexpr std::array<ItemValues, 8> kScrollItems{{
    {"do1", "l", "alto", "Charlemagne std", -40, 1, 0xFFFFFF, -1, 2.0f, 0, 1},
    {"do2", "l", "centro", "Lithos Pro Regular", 62, 1, 0x00FF00, 0, 3.0f, 0, 0},
    {"do3", "r", "basso", "Charlemagne std", 18, 1, 0x60A4F4, 0, 4.0f, 0, 0},
    {"do4", "r", "basso", "Lithos Pro Regular", 62, 1, 0xAACD66, 0, 3.0f, 1, 1},
    {"do5", "r", "alto", "Lithos Pro Regular", -62, 1, 0x71B33C, 0, 3.0f, 0, 1},
    {"dv1", "u", "centro", "Charlemagne std", -26, 1, 0x000000, 0xFFFFFF, 1.0f, 1, 1},
    {"dv2", "d", "centro", "Charlemagne std", -64, 1, 0x000000, 0xFFFFFF, 2.0f, 0, 0},
    {"dv3", "u", "sinistra", "Lucida console", 10, 0, kWhitePlain, 0x0000FF, 0.0f, 0, 0},
}};

}  // namespace

void FillScrollItem(ScrollItem& item, std::string_view id) {
  for (const ItemValues& v : kScrollItems) {
    if (v.id != id) continue;
    // Resets the fields the table lacks, such as offset and started, so dv3's offset has to be set
    // after this call.
    item = ScrollItem{};
    // Taken from the row, so an id that views the record just reset is not read again.
    item.id = v.id;
    item.colour = v.colour;
    item.shadowColour = v.shadowColour;
    item.fontSize = v.fontSize;
    item.fontFace = v.fontFace;
    item.fontStyle = v.fontStyle;
    item.speed = v.speed;
    item.once = v.once;
    item.vanish = v.vanish;
    item.direction = v.direction;
    item.placement = v.placement;
    return;
  }
}

}  // namespace vetrina
