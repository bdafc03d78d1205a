/*
 * Turns an effect key into a change of the picture or of the background offset. EffectCommand
 * looks the key up in kKeys; an effect row leads by name through ApplyEffect into kEffects, whose
 * function edits scene.CurrentPixels in place. Pixel writes go to whatever bitmap scene.window has
 * attached, so attaching must come before writing. ToneAdjust skips both tables and the redraw.
 */
#include <array>
#include <string_view>

#include "effects/blurs.h"
#include "effects/colour.h"
#include "effects/effects.h"
#include "effects/geometric.h"

namespace vetrina {

namespace {

using Algorithm = void (*)(PixelBuffer& pixels, float clickRatio);

struct Effect {
  std::string_view name;
  Algorithm run;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. Only nerosuacqua and biancoenero use the click ratio.
constexpr std::array<Effect, 13> kEffects{{
    {"specchio_o", [](PixelBuffer& p, float) { MirrorColumns(p); }},
    {"specchio_v", [](PixelBuffer& p, float) { MirrorRows(p); }},
    {"sfuoca1", [](PixelBuffer& p, float) { LatticeBlur(p); }},
    {"sfuoca2", [](PixelBuffer& p, float) { RowBlur(p); }},
    {"180", [](PixelBuffer& p, float) { HalfTurn(p); }},
    {"verticale", [](PixelBuffer& p, float) { FlipVertical(p); }},
    {"orizzontale", [](PixelBuffer& p, float) { FlipHorizontal(p); }},
    {"negativo", [](PixelBuffer& p, float) { Negative(p); }},
    {"nerosuacqua", [](PixelBuffer& p, float ratio) { BlackOnWater(p, ratio); }},
    {"grigio", [](PixelBuffer& p, float) { Grey(p); }},  // B replaced by GreyCopy(B)
    {"colorgrigio", [](PixelBuffer& p, float) { ColourFade(p); }},
    {"colorstop", [](PixelBuffer& p, float) { FadeToBlack(p); }},
    {"biancoenero", [](PixelBuffer& p, float ratio) { BlackAndWhite(p, ratio); }},
}};

// What a key does besides making the window current.
enum class KeyAction { kNothing, kRestore, kScrollToTop, kScrollToBottom, kEffect };

// effect is read only when action is kEffect, and must then spell a kEffects name exactly.
struct KeyCommand {
  std::string_view key;
  KeyAction action;
  std::string_view effect;
};

constexpr std::array<KeyCommand, 19> kKeys{{
    {"i", KeyAction::kRestore, ""},           {"q", KeyAction::kScrollToTop, ""},
    {"w", KeyAction::kEffect, "verticale"},   {"e", KeyAction::kEffect, "orizzontale"},
    {"r", KeyAction::kEffect, "specchio_o"},  {"t", KeyAction::kEffect, "specchio_v"},
    {"z", KeyAction::kEffect, "180"},         {"u", KeyAction::kEffect, "sfuoca1"},
    {"a", KeyAction::kEffect, "sfuoca2"},     {"o", KeyAction::kEffect, "negativo"},
    {"p", KeyAction::kScrollToBottom, ""},    {"s", KeyAction::kEffect, "nerosuacqua"},
    {"d", KeyAction::kEffect, "grigio"},      {"f", KeyAction::kEffect, "biancoenero"},
    {"g", KeyAction::kEffect, "colorgrigio"}, {"h", KeyAction::kEffect, "colorstop"},
    {"j", KeyAction::kNothing, ""},           {"k", KeyAction::kNothing, ""},
    {"l", KeyAction::kNothing, ""},
}};

// Linear search by exact, case-sensitive comparison: "W" doesn't find the row "w". The first match
// wins, and the pointer stays valid because both tables are static.
template <typename Row>
const Row* FindRow(const auto& table, std::string_view name, std::string_view Row::*field) {
  for (const Row& row : table) {
    if (row.*field == name) return &row;
  }
  return nullptr;
}

// Refills the caller's buffer from MasterPixels, which stays unchanged, so the picture can be
// restored again after further effects.
void RestoreMaster(Scene& scene, PixelBuffer& pixels) {
  scene.window.Attach(scene.PictureBitmap, true);
  pixels = scene.MasterPixels;
  scene.window.WritePixels(pixels);
}

}  // namespace

void EffectCommand(Scene& scene, Handle window, PixelBuffer& pixels, std::string_view key) {
  // Comes before the lookup, so even an unknown key or a kNothing key makes the window current.
  scene.window.Attach(window, true);
  const KeyCommand* command = FindRow(kKeys, key, &KeyCommand::key);
  if (command == nullptr) return;
  switch (command->action) {
    case KeyAction::kNothing:
      break;
    case KeyAction::kRestore:
      RestoreMaster(scene, pixels);
      break;
    case KeyAction::kScrollToTop:
      scene.BackgroundOffsetY = 0.0f;
      break;
    case KeyAction::kScrollToBottom:
      // The offset is negative: a DesktopHeight of 600 gives -600, against 0 for the top.
      scene.BackgroundOffsetY = -static_cast<float>(scene.DesktopHeight);
      break;
    case KeyAction::kEffect:
      // ApplyEffect attaches nothing itself; without this its write would land in the window
      // attached above.
      scene.window.Attach(scene.PictureBitmap, true);
      ApplyEffect(scene, command->effect);
      break;
  }
}

// The effect works on CurrentPixels itself rather than on a copy: what the bitmap holds afterwards
// replaces CurrentPixels anyway, so a key press holds no second picture.
void ApplyEffect(Scene& scene, std::string_view name) {
  PixelBuffer& pixels = scene.CurrentPixels;
  // An unknown name skips only the effect: the pixels are still written, redrawn and read back.
  if (const Effect* effect = FindRow(kEffects, name, &Effect::name)) {
    effect->run(pixels, scene.ClickRatio);
  }
  scene.window.WritePixels(pixels);
  scene.window.Redraw();
  scene.window.ReadPixels(pixels);
}

void ToneAdjust(Scene& scene, float factor) {
  ToneAdjustPixels(scene.CurrentPixels, factor);
  scene.window.Attach(scene.PictureBitmap, true);
  scene.window.WritePixels(scene.CurrentPixels);
}

}  // namespace vetrina
