// vetrina: the background picture.
//
// LoadPicture decodes a picture file into SourceBitmap and reads it into CurrentPixels,
// PreparePicture fits it to the desktop width into PictureBitmap and fills CurrentPixels and
// MasterPixels; each returns a copy of CurrentPixels. LoadPictureInto and PreparePictureInto do
// the same work without that copy. DecodePicture only decodes the file into SourceBitmap (false
// when the decoder did not start, CurrentPixels then emptied): start-up calls it, then
// PreparePictureInto, so the loaded picture never reaches CurrentPixels, which PreparePictureInto
// fills anyway (LoadAndPreparePicture is the two in a row).
// ReleaseSourcePicture gives back SourceBitmap's memory once the picture is prepared.
// A picture that cannot be read is named in one line on standard error (so is a damaged one that
// is shown as far as it goes), and memory running out while loading or preparing it gives one line
// and the black background; nothing is thrown.
// FitPictureFile and SwapInPicture are the same preparation in two halves, for a picture that is
// to replace the one shown (a slideshow's next): FitPictureFile decodes the file and fits it to
// the desktop width into a pixel buffer of its own, giving the very pixels PreparePicture would,
// without the facility or the scene, so it may run on any thread; a picture that cannot be read
// (a missing file too) or fitted is named in one line and gives the empty buffer, and a damaged
// one is named too unless `nameDamage` is false (it was named before). The result takes the
// memory of one of `spares` of its size that no one else holds, when there is one (a slideshow's
// pictures shown before: no memory is given back and mapped again). SwapInPicture,
// on the main thread, makes `current` the shown picture (PictureBitmap reads its block in place,
// CurrentPixels holds it) and `master` the original (MasterPixels), releases the previous bitmap
// and hands the scene's previous pixels back in the two arguments, so that the caller may free
// them elsewhere; BackgroundOffsetY starts again from 0 when it lies past the new picture.
// DrawBackground draws the picture on the window in every frame for the current ScrollType.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene.h"

namespace vetrina {

PixelBuffer LoadPicture(Scene& scene, const std::string& fileName);
PixelBuffer PreparePicture(Scene& scene);
void LoadPictureInto(Scene& scene, const std::string& fileName);
void PreparePictureInto(Scene& scene);
bool DecodePicture(Scene& scene, const std::string& fileName);
void LoadAndPreparePicture(Scene& scene, const std::string& fileName);
void ReleaseSourcePicture(Scene& scene);
PixelBuffer FitPictureFile(const std::string& fileName, std::int32_t desktopWidth,
                           bool nameDamage = true, std::vector<PixelBuffer>* spares = nullptr);
void SwapInPicture(Scene& scene, PixelBuffer& current, PixelBuffer& master);
void DrawBackground(Scene& scene, Handle window, const PixelBuffer& pixels,
                    std::int32_t scrollType);

}  // namespace vetrina
