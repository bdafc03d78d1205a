#include "app/start_up.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/show.h"
#include "effects/effects.h"
#include "gfx/glyph_cache.h"
#include "picture/picture.h"
#include "scroll/scroll.h"
#include "system/audio.h"
#include "system/quiet_libraries.h"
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

// The picture decoded by DecodePicture is fitted to the opened window.
void PreparePictureState(Scene& scene) {
  scene.window.ClipMargins(1, 1, 2, 2);
  scene.ScrollType = 1;
  PreparePictureInto(scene);  // after DecodePicture: LoadPicture and PreparePicture, no copies
  ReleaseSourcePicture(scene);
  scene.BackgroundMode.assign(1, 'a');
  ToneAdjust(scene, kPreparedTone);
}

// The hooks with a look at the music before each pass until its output is up or found missing.
LoopHooks WatchMusic(const LoopingMusic& music, const std::function<void()>& missing,
                     const LoopHooks& hooks) {
  LoopHooks watched = hooks;
  watched.beforeTick = [&music, missing, known = false, hooks](std::int64_t pass) mutable {
    if (!known) {
      const std::optional<bool> playing = music.PlayingYet();
      known = playing.has_value();
      if (playing == false) missing();
    }
    if (hooks.beforeTick) hooks.beforeTick(pass);
  };
  return watched;
}

// The hooks with the slideshow's turn before each pass.
LoopHooks WithSlideshow(Scene& scene, Slideshow& slideshow, const LoopHooks& hooks) {
  LoopHooks turned = hooks;
  turned.beforeTick = [&scene, &slideshow, hooks](std::int64_t pass) {
    slideshow.BeforePass(scene);
    if (hooks.beforeTick) hooks.beforeTick(pass);
  };
  return turned;
}

// The glyph cache's bound grows with the show: the built-in eight items' 10 MB for each eight
// items, so a show of many items keeps as many of its glyphs as the built-in one does. A show of
// 30 items at 1920 x 1080 ran its passes at 3.6 times the built-in show's time with 10 MB, 2.7
// times with its own 38 MB.
std::size_t GlyphBytesFor(const Show& show) {
  constexpr std::size_t kBuiltInItems = 8;
  return std::max(kGlyphCacheBytes, kGlyphCacheBytes * show.items.size() / kBuiltInItems);
}

// The show's items at the window's layout scale, the help column hidden unless asked for.
void FillShowItems(Scene& scene, const Show& show, const StartUp& how) {
  FillScrollItems(scene, show, how.layoutScale ? how.layoutScale() : 1.0);
  scene.window.SetGlyphBytes(GlyphBytesFor(show));
  scene.HelpHidden = how.helpColumn ? 0 : 1;
}

}  // namespace

void FillScrollItems(Scene& scene, std::string_view prose, const StartUp& how) {
  FillShowItems(scene, BuiltInShow(prose), how);
}

bool RunPresentation(Scene& scene, const StartUp& how, const LoopHooks& hooks) {
  // Blocks of 128 KB and more (the pictures and their copies) are always mapped and given back
  // whole when freed. Left to glibc, the threshold rises to the size of the first such block
  // freed, and later picture-sized blocks then leave holes of megabytes in the heap that a long
  // run keeps resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  if (!how.glyphFile.empty()) scene.window.UseGlyphFile(how.glyphFile);
  // The file is decoded while the display's video comes up on the back-end's own thread.
  DecodePicture(scene, how.picture);
  if (!OpenMainWindow(scene)) return false;
  PreparePictureState(scene);
  std::optional<LoopingMusic> music;
  const MusicSource source = how.show ? how.show->music.source : MusicSource::BuiltIn;
  const auto wave = source == MusicSource::BuiltIn ? FindResource(ResourceKind::Wave, 2)
                    : source == MusicSource::File  ? how.musicFile
                                                   : std::span<const std::uint8_t>();
  if (how.music && !wave.empty()) {
    SilenceAlsa();
    music.emplace(PlayLoopingWave(wave, WaveBytes::kKept));
  }
  if (how.musicStarted) how.musicStarted(wave);
  if (how.show != nullptr) {
    scene.ScrollType = how.show->background.type;
    FillShowItems(scene, *how.show, how);
  } else {
    FillScrollItems(scene, ProseResource(), how);
  }
  LoopHooks watched =
      music && how.musicMissing ? WatchMusic(*music, how.musicMissing, hooks) : hooks;
  std::optional<Slideshow> slideshow;
  if (how.slideshow.pictures.size() > 1) {
    slideshow.emplace(how.slideshow, scene.DesktopWidth, !scene.CurrentPixels.Empty());
    watched = WithSlideshow(scene, *slideshow, watched);
  }
  FrameLoop(scene, watched);
  return true;
}

}  // namespace vetrina
