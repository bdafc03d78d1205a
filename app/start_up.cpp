#include "app/start_up.h"

#include <malloc.h>

#include <optional>

#include "app/show.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "scroll/scroll.h"
#include "system/audio.h"
#include "system/resources.h"

namespace vetrina {

namespace {

std::string_view ProseResource() {
  const auto bytes = FindResource(ResourceKind::RawData, 1);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool OpenMainWindow(Scene& scene) {
  const DesktopSize desktop = scene.window.Desktop();
  scene.DesktopWidth = desktop.width;
  scene.DesktopHeight = desktop.height;
  scene.MainWindow = scene.window.OpenWindow("", 0, 0, desktop.width, desktop.height);
  // Current, as the first target made is: the picture decoded before it was.
  if (scene.MainWindow != 0) scene.window.Attach(scene.MainWindow, false);
  return scene.MainWindow != 0;
}

// The decoded picture is read only by the preparation; its memory goes back once it is done.
void ReleaseSourcePicture(Scene& scene) {
  if (scene.SourceBitmap == 0) return;
  scene.window.Attach(scene.SourceBitmap, true);
  scene.window.ReleaseBitmap();
  scene.SourceBitmap = 0;
}

// The picture decoded by DecodePicture is fitted to the opened window.
void PreparePictureState(Scene& scene) {
  scene.window.ClipMargins(1, 1, 2, 2);
  scene.ScrollType = 1;
  PreparePictureInto(scene);  // after DecodePicture: LoadPicture and PreparePicture, no copies
  ReleaseSourcePicture(scene);
  scene.BackgroundMode.assign(1, 'a');
  ToneAdjust(scene, 1.2f);
}

}  // namespace

void FillScrollItems(Scene& scene, std::string_view prose) {
  FillScrollItems(scene, BuiltInShow(prose));
}

bool RunPresentation(Scene& scene, const StartUp& how, const LoopHooks& hooks) {
  // Blocks of 128 KB and more (the pictures and their copies) are always mapped and given back
  // whole when freed. Left to glibc, the threshold rises to the size of the first such block
  // freed, and later picture-sized blocks then leave holes of megabytes in the heap that a long
  // run keeps resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The file is decoded while the display's video comes up on the back-end's own thread.
  DecodePicture(scene, how.picture);
  if (!OpenMainWindow(scene)) return false;
  PreparePictureState(scene);
  std::optional<LoopingMusic> music;
  const MusicSource source = how.show ? how.show->music.source : MusicSource::BuiltIn;
  const auto wave = source == MusicSource::BuiltIn ? FindResource(ResourceKind::Wave, 2)
                    : source == MusicSource::File  ? how.musicFile
                                                   : std::span<const std::uint8_t>();
  if (how.music && !wave.empty()) music.emplace(PlayLoopingWave(wave, WaveBytes::kKept));
  if (how.musicStarted) how.musicStarted(wave);
  if (how.show != nullptr) {
    scene.ScrollType = how.show->background.type;
    FillScrollItems(scene, *how.show);
  } else {
    FillScrollItems(scene, ProseResource());
  }
  FrameLoop(scene, hooks);
  return true;
}

}  // namespace vetrina
