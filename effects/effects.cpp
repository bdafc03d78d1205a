/*
 * Defines the three effect entry points with empty bodies: calls change nothing.
 */
#include "effects/effects.h"

namespace vetrina {

void EffectCommand(Scene&, Handle, PixelBuffer&, std::string_view) {}
void ApplyEffect(Scene&, std::string_view) {}
void ToneAdjust(Scene&, float) {}

}  // namespace vetrina
