// vetrina: LoadPicture and PreparePicture.
#include "picture/picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/image_decoder.h"
#include "gfx/canvas_ops.h"
#include "loader/convert.h"
#include "system/console.h"

namespace vetrina {

namespace {

// One line on standard error; the presentation goes on with the black background.
// A file that is not there is named only when `missingNamed`: at start-up the program says so
// before it starts.
void ReportUnreadable(const std::string& fileName, const std::string& problem,
                      bool missingNamed = false) {
  std::string why = problem.empty() ? "not a picture of a known format" : problem;
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0 && errno == ENOENT && !missingNamed) return;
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

// A spare of w x h that no one else holds, taken out of `spares`; else a fresh block.
Canvas BlockFor(std::int32_t w, std::int32_t h, std::vector<PixelBuffer>* spares) {
  if (spares != nullptr)
    for (auto it = spares->begin(); it != spares->end(); ++it)
      if (it->Width() == w && it->Height() == h && it->Block().use_count() == 1) {
        std::shared_ptr<PixelBytes> block = it->Block();
        spares->erase(it);
        return Canvas::Sharing(std::move(block));
      }
  return Canvas::Shareable(w, h, std::nullopt);
}

// The picture scaled onto (W0 + 1) x (H0 + 1) pixels, corners (0, 0) and (W0, H0), of which the
// (W0 - 1) x (H0 - 1) block keeps the top left (H0 the picture's height at the width W0); empty
// when there is no picture or no such block.
PixelBuffer FitToWidth(const Canvas& source, std::int32_t w0,
                       std::vector<PixelBuffer>* spares = nullptr) {
  const std::int32_t pw = source.Width(), ph = source.Height();
  if (pw <= 0 || ph <= 0) return {};
  const std::int32_t h0 = RoundHalfEven(static_cast<double>(w0) / pw * ph);
  if (!CanvasSizeAllowed(w0 - 1, h0 - 1)) return {};
  // The stretch covers the whole block.
  Canvas fitted = BlockFor(w0 - 1, h0 - 1, spares);
  StretchRect(fitted, fitted.Bounds(), SpanFromCorners(0, w0), SpanFromCorners(0, h0), source,
              SpanFromCorners(0, pw - 1), SpanFromCorners(0, ph - 1));
  PixelBuffer pixels;
  pixels.ShareBlock(fitted.SharedBlock());
  return pixels;
}

// PictureBitmap reads `pixels` in place, and CurrentPixels and MasterPixels hold them too; with
// no pixels there is no bitmap and both are empty. The bitmap is current afterwards.
void ShowFitted(Scene& scene, const PixelBuffer& pixels) {
  GraphicWindow& gw = scene.window;
  scene.PictureBitmap = pixels.Empty() ? 0 : gw.AdoptBitmap(Canvas::Sharing(pixels.Block()));
  scene.CurrentPixels.ShareBlock(pixels.Block());
  scene.MasterPixels.ShareBlock(pixels.Block());
  gw.Attach(scene.PictureBitmap, true);
}

void StretchPicture(Scene& scene) {
  GraphicWindow& gw = scene.window;
  gw.Attach(scene.SourceBitmap, true);
  const Canvas* source = gw.DrawingSurface();
  ShowFitted(scene, source ? FitToWidth(*source, scene.DesktopWidth) : PixelBuffer());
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

// The same decoding and fitting as DecodePicture and PreparePictureInto, on pixels alone.
PixelBuffer FitPictureFile(const std::string& fileName, std::int32_t desktopWidth, bool nameDamage,
                           std::vector<PixelBuffer>* spares) {
  std::string problem;
  try {
    std::optional<Image> image = LoadImageFile(fileName, &problem);
    if (!image) {
      ReportUnreadable(fileName, problem, true);
      return {};
    }
    if (!problem.empty() && nameDamage) ReportDamaged(fileName, problem);
    PixelBuffer fitted = FitToWidth(std::move(*image).TakeCanvas(), desktopWidth, spares);
    if (fitted.Empty())
      ReportUnreadable(fileName, "it cannot be fitted to the width of the screen", true);
    return fitted;
  } catch (const std::bad_alloc&) {
    std::cerr << "vetrina: cannot show the picture " << Shown(fileName) << ": out of memory\n";
    return {};
  }
}

void SwapInPicture(Scene& scene, PixelBuffer& current, PixelBuffer& master) {
  Release(scene.window, scene.PictureBitmap);
  scene.PictureBitmap = scene.window.AdoptBitmap(Canvas::Sharing(current.Block()));
  std::swap(scene.CurrentPixels, current);
  std::swap(scene.MasterPixels, master);
  if (scene.BackgroundOffsetY > static_cast<float>(scene.CurrentPixels.Height()))
    scene.BackgroundOffsetY = 0;
}

}  // namespace vetrina
