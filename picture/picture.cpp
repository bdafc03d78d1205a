// vetrina: LoadPicture and PreparePicture.
#include "picture/picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "codecs/image_decoder.h"
#include "loader/convert.h"
#include "system/console.h"

namespace vetrina {

namespace {

// One line on standard error; the presentation goes on with the black background.
// A file that is not there is not named here: the program says so before it starts.
void ReportUnreadable(const std::string& fileName, const std::string& problem) {
  std::string why = problem.empty() ? "not a picture of a known format" : problem;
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

// One line for a picture shown although damaged (as far as it could be read).
void ReportDamaged(const std::string& fileName, const std::string& problem) {
  std::cerr << "vetrina: the picture " << Shown(fileName) << " is " << problem << "\n";
}

void Release(GraphicWindow& window, Handle& bitmap) {
  if (bitmap == 0) return;
  window.Attach(bitmap, true);
  window.ReleaseBitmap();
  bitmap = 0;
}

void StretchPicture(Scene& scene) {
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
  std::string problem;
  scene.SourceBitmap = ConvertPicture(scene.window, fileName, scene.SourceBitmap, 0, 0, &problem);
  if (scene.SourceBitmap == 0 && !fileName.empty()) ReportUnreadable(fileName, problem);
  if (scene.SourceBitmap != 0 && !problem.empty()) ReportDamaged(fileName, problem);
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

void ReleaseSourcePicture(Scene& scene) { Release(scene.window, scene.SourceBitmap); }

PixelBuffer PreparePicture(Scene& scene) {
  PreparePictureInto(scene);
  return scene.CurrentPixels;
}

// SourceBitmap stretched to the desktop width: the picture is scaled onto (W0 + 1) x (H0 + 1)
// pixels, corners (0, 0) and (W0, H0), of which the (W0 - 1) x (H0 - 1) bitmap keeps the top left.
// When memory runs out on the way, the picture is given up, with one line, for the black
// background.
void PreparePictureInto(Scene& scene) {
  try {
    StretchPicture(scene);
  } catch (const std::bad_alloc&) {
    std::cerr << "vetrina: cannot show the picture: out of memory\n";
    ReleaseSourcePicture(scene);
    Release(scene.window, scene.PictureBitmap);
    scene.CurrentPixels = {};
    scene.MasterPixels = {};
    StretchPicture(scene);
  }
}

}  // namespace vetrina
