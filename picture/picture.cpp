// vetrina: LoadPicture and PreparePicture.
#include "picture/picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "codecs/image_decoder.h"
#include "loader/convert.h"
#include "system/console.h"

namespace vetrina {

namespace {

// One line on standard error; the presentation goes on with the black background.
// A file that is not there is not named here: the program says so before it starts.
void ReportUnreadable(const std::string& fileName) {
  std::string why = "not a picture of a known format, damaged, or larger than 256 MiB of pixels";
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 && errno == ENOENT) return;
  if (::stat(fileName.c_str(), &info) != 0)
    why = std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    why = "not a regular file";
  else if (::access(fileName.c_str(), R_OK) != 0)
    why = std::strerror(errno);
  std::cerr << "vetrina: cannot read the picture " << Shown(fileName) << ": " << why << "\n";
}

}  // namespace

// SourceBitmap decoded from the file, the current target afterwards; false when the decoder did
// not start (CurrentPixels is then emptied, as LoadPicture's result).
bool DecodePicture(Scene& scene, const std::string& fileName) {
  const DecoderStartInput input;  // version 1, no callback, nothing suppressed
  DecoderToken token = 0;
  if (DecoderStart(input, token) != 0) {
    WriteConsoleLine("No GDI+");
    scene.CurrentPixels = {};
    return false;
  }
  scene.SourceBitmap = ConvertPicture(scene.window, fileName, scene.SourceBitmap, 0, 0);
  if (scene.SourceBitmap == 0 && !fileName.empty()) ReportUnreadable(fileName);
  DecoderStop(token);
  return true;
}

PixelBuffer LoadPicture(Scene& scene, const std::string& fileName) {
  LoadPictureInto(scene, fileName);
  return scene.CurrentPixels;
}

void LoadPictureInto(Scene& scene, const std::string& fileName) {
  if (DecodePicture(scene, fileName)) scene.window.ReadPixels(scene.CurrentPixels);
}

// PreparePictureInto fills CurrentPixels whatever the source was, so the loaded picture is not
// read into it first.
void LoadAndPreparePicture(Scene& scene, const std::string& fileName) {
  DecodePicture(scene, fileName);
  PreparePictureInto(scene);
}

PixelBuffer PreparePicture(Scene& scene) {
  PreparePictureInto(scene);
  return scene.CurrentPixels;
}

// SourceBitmap stretched to the desktop width: the picture is scaled onto (W0 + 1) x (H0 + 1)
// pixels, corners (0, 0) and (W0, H0), of which the (W0 - 1) x (H0 - 1) bitmap keeps the top left.
void PreparePictureInto(Scene& scene) {
  GraphicWindow& gw = scene.window;
  gw.Attach(scene.SourceBitmap, true);
  const DesktopSize source = gw.CanvasSize();
  const std::int32_t pw = source.width, ph = source.height;
  const std::int32_t w0 = scene.DesktopWidth;
  const std::int32_t h0 = RoundHalfEven(static_cast<double>(w0) / pw * ph);
  // The stretch below covers the whole bitmap when there is a source to stretch.
  scene.PictureBitmap =
      pw > 0 && ph > 0 ? gw.NewUnsetBitmap(w0 - 1, h0 - 1) : gw.NewBitmap(w0 - 1, h0 - 1);
  gw.Attach(scene.PictureBitmap, true);
  gw.Stretch(scene.SourceBitmap, 0, 0, pw - 1, ph - 1, 0, 0, w0, h0, kPlainCopy, kHalftone);
  gw.ReadPixels(scene.CurrentPixels);
  gw.ReadPixels(scene.MasterPixels);
}

}  // namespace vetrina
