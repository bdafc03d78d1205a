// vetrina: picture effects.
//
// EffectCommand acts on one effect key; ApplyEffect runs one named effect on CurrentPixels,
// writes it into the current target (PictureBitmap), asks for a redraw and reads it back into
// CurrentPixels (the outcome of working on a private copy, without holding one); ToneAdjust is the
// start-up tone step.
#pragma once

#include <string_view>

#include "scene/scene.h"

namespace vetrina {

// The tone factor of the start-up step: each picture is shown first so adjusted.
inline constexpr float kPreparedTone = 1.2f;

void EffectCommand(Scene& scene, Handle window, PixelBuffer& pixels, std::string_view key);
void ApplyEffect(Scene& scene, std::string_view name);
void ToneAdjust(Scene& scene, float factor);

}  // namespace vetrina
