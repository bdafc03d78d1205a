// vetrina: the background picture.
//
// LoadPicture decodes a picture file into SourceBitmap and reads it into CurrentPixels,
// PreparePicture fits it to the desktop width into PictureBitmap and fills CurrentPixels and
// MasterPixels; each returns a copy of CurrentPixels. LoadPictureInto and PreparePictureInto do
// the same work without that copy: start-up stores the first in CurrentPixels, which already
// holds it, and ignores the second, so it need not make them (two full pictures at start-up).
// DrawBackground draws the picture on the window in every frame for the current ScrollType.
#pragma once

#include <cstdint>
#include <string>

#include "scene/scene.h"

namespace vetrina {

PixelBuffer LoadPicture(Scene& scene, const std::string& fileName);
PixelBuffer PreparePicture(Scene& scene);
void LoadPictureInto(Scene& scene, const std::string& fileName);
void PreparePictureInto(Scene& scene);
void DrawBackground(Scene& scene, Handle window, const PixelBuffer& pixels,
                    std::int32_t scrollType);

}  // namespace vetrina
