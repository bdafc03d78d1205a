// vetrina: the background picture.
//
// LoadPicture decodes a picture file into SourceBitmap, PreparePicture fits it to the desktop
// width into PictureBitmap and fills CurrentPixels and MasterPixels, DrawBackground draws it on
// the window in every frame for the current ScrollType.
#pragma once

#include <cstdint>
#include <string>

#include "app/scene.h"

namespace vetrina {

PixelBuffer LoadPicture(Scene& scene, const std::string& fileName);
PixelBuffer PreparePicture(Scene& scene);
void DrawBackground(Scene& scene, Handle window, const PixelBuffer& pixels,
                    std::int32_t scrollType);

}  // namespace vetrina

// Decodes fileName (or, when it is empty, the clipboard's image) into a facility target of the
// process; see picture/convert.h. Exported by name from the executable.
extern "C" std::uint32_t fGDIp_2hBMP(const char* fileName, std::uint32_t target,
                                     std::int32_t keepAspect, std::int32_t backColor);
