// The effect keys and the effect frame on a headless facility.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/blurs.h"
#include "effects/colour.h"
#include "effects/effects.h"
#include "effects/geometric.h"
#include "reference.h"

namespace vetrina {
namespace {

// Both sides are odd, so flips have a middle row or column to keep, and the picture is smaller
// than the 800 x 600 window.
constexpr std::int32_t kWidth = 37, kHeight = 23;
constexpr float kTone = 1.2f;

// A scene as start-up leaves it: a window, the picture in PictureBitmap, CurrentPixels and
// MasterPixels read from it, then the tone step.
struct Presentation {
  // The window comes before the scene because the scene is built from it, and members are
  // initialised in the order they are declared.
  GraphicWindow gw;
  Scene scene{gw};
  int redraws = 0;

  explicit Presentation(bool withPicture = true) {
    scene.DesktopWidth = 800;
    scene.DesktopHeight = 600;
    scene.MainWindow = gw.OpenWindow("", 0, 0, 800, 600);
    // The handler holds this, so a Presentation must stay where it was built: a copy or a move
    // would leave the count going to the old object.
    gw.OnRedraw([this](const Canvas&) { ++redraws; });
    if (!withPicture) return;
    scene.PictureBitmap = gw.NewBitmap(kWidth, kHeight);
    // Writing and reading pixels work on the current target, so the bitmap has to be attached
    // before either.
    gw.Attach(scene.PictureBitmap, true);
    gw.WritePixels(reference::RandomPicture(kWidth, kHeight, true, 3));
    // Both buffers are read back from the bitmap before the tone step, which is why MasterPixels
    // keeps the untoned picture.
    scene.CurrentPixels = gw.ReadPixels();
    scene.MasterPixels = gw.ReadPixels();
    ToneAdjust(scene, kTone);
  }

  void Press(const std::string& keys) {
    // One call for each key. The address and length make a one-character string of k, which has no
    // terminating zero.
    for (const char k : keys) EffectCommand(scene, scene.MainWindow, scene.CurrentPixels, {&k, 1});
  }
  // Puts the earlier target back afterwards, so a test can read the bitmap or window and still
  // check which one the code under test left current.
  PixelBuffer Read(Handle target) {
    const Handle before = gw.Current();
    gw.Attach(target, true);
    PixelBuffer p = gw.ReadPixels();
    gw.Attach(before, true);
    return p;
  }
};

// Takes its picture by value, so the caller's buffer, often MasterPixels, is not changed.
PixelBuffer Toned(PixelBuffer p) {
  ToneAdjustPixels(p, kTone);
  return p;
}

TEST(EffectCommand, ToneStepChangesCurrentAndBitmapNotMaster) {
  Presentation show;
  EXPECT_EQ(show.scene.CurrentPixels, Toned(show.scene.MasterPixels));
  // Makes sure the tone step has a visible effect on this picture; otherwise the check above would
  // prove little.
  EXPECT_NE(show.scene.CurrentPixels, show.scene.MasterPixels);
  EXPECT_EQ(show.Read(show.scene.PictureBitmap), show.scene.CurrentPixels);
  EXPECT_EQ(show.gw.Current(), show.scene.PictureBitmap);
  EXPECT_EQ(show.redraws, 0);
}

struct KeysCase {
  const char* keys;
  std::function<void(PixelBuffer&)> expected;  // from MasterPixels to the expected picture
};

TEST(EffectCommand, KeysChangeThePictureAndAccumulate) {
  constexpr float kClick = 2.0f;
  const auto toned = [](PixelBuffer& p) { ToneAdjustPixels(p, kTone); };
  // The inner function copies what it captures, since the effect parameter is gone once this one
  // returns.
  const auto then = [&](void (*effect)(PixelBuffer&)) {
    return [=](PixelBuffer& p) { toned(p), effect(p); };
  };
  // Expectations start from MasterPixels, so most of them apply the tone step first. Key i brings
  // back MasterPixels and drops the tone as well: "oiw" is a flip of the untoned picture. A
  // self-inverse effect pressed twice ends at the toned picture, and the keys in "qpjkl" leave it
  // as it was.
  const std::vector<KeysCase> cases = {
      {"w", then(FlipVertical)},
      {"e", then(FlipHorizontal)},
      {"r", then(MirrorColumns)},
      {"t", then(MirrorRows)},
      {"z", then(HalfTurn)},
      {"u", then(LatticeBlur)},
      {"a", then(RowBlur)},
      {"o", then(Negative)},
      {"s", [&](PixelBuffer& p) { toned(p), BlackOnWater(p, kClick); }},
      {"d", [&](PixelBuffer& p) { toned(p), p = GreyCopy(p); }},
      {"f", [&](PixelBuffer& p) { toned(p), BlackAndWhite(p, kClick); }},
      {"g", then(ColourFade)},
      {"h", then(FadeToBlack)},
      {"ww", toned},
      {"ee", toned},
      {"zz", toned},
      {"oo", toned},
      {"qpjkl", toned},
      {"wi", [](PixelBuffer&) {}},
      {"odi", [](PixelBuffer&) {}},
      {"oiw", [](PixelBuffer& p) { FlipVertical(p); }},
      {"we", [&](PixelBuffer& p) { toned(p), HalfTurn(p); }},
  };
  for (const KeysCase& c : cases) {
    // A fresh start-up for each case keeps effects from adding up between cases.
    Presentation show;
    show.scene.ClickRatio = kClick;
    PixelBuffer expected = show.scene.MasterPixels;
    c.expected(expected);
    // Copied before the keys are pressed, to prove that effects work on CurrentPixels and leave
    // the master alone.
    const PixelBuffer master = show.scene.MasterPixels;
    show.Press(c.keys);
    EXPECT_EQ(show.scene.CurrentPixels, expected) << c.keys;
    EXPECT_EQ(show.Read(show.scene.PictureBitmap), expected) << c.keys;
    EXPECT_EQ(show.scene.MasterPixels, master) << c.keys;
    EXPECT_EQ(show.redraws, 0) << c.keys;  // nothing reaches the window
  }
}

struct TargetCase {
  const char* key;
  bool pictureCurrent;  // else the window is current afterwards
  float offsetY;        // BackgroundOffsetY afterwards, starting from 12.5
};

TEST(EffectCommand, KeysSetTargetAndScrollPosition) {
  const std::vector<TargetCase> cases = {
      {"q", false, 0.0f},   {"p", false, -600.0f}, {"j", false, 12.5f}, {"k", false, 12.5f},
      {"l", false, 12.5f},  {"i", true, 12.5f},    {"w", true, 12.5f},  {"h", true, 12.5f},
      {"iq", false, 12.5f}, {"W", false, 12.5f},   {"", false, 12.5f}};
  for (const TargetCase& c : cases) {
    Presentation show;
    // Start-up leaves the bitmap current. Attaching 0 first means that the target found afterwards
    // was chosen by the command.
    show.gw.Attach(0, false);
    // Neither 0 nor -600, the two values q and p set, so an untouched offset can be told from a
    // written one.
    show.scene.BackgroundOffsetY = 12.5f;
    // Passes the whole string as one command, unlike Press: "iq" is therefore an unknown key and
    // does not reset the offset as "q" does.
    EffectCommand(show.scene, show.scene.MainWindow, show.scene.CurrentPixels, c.key);
    EXPECT_EQ(show.gw.Current(),
              c.pictureCurrent ? show.scene.PictureBitmap : show.scene.MainWindow)
        << c.key;
    EXPECT_EQ(show.scene.BackgroundOffsetY, c.offsetY) << c.key;
  }
}

TEST(EffectCommand, UnknownNameStillWritesAndReadsBack) {
  Presentation show;
  PixelBuffer marked = show.scene.CurrentPixels;
  // The mark in byte 3 shows the round trip: it is gone only if the pixels were really written to
  // the bitmap and read back.
  for (std::uint32_t& p : marked.Pixels()) p |= 0xAB000000u;  // byte 3 does not survive a read
  show.scene.CurrentPixels = marked;
  show.gw.Attach(show.scene.PictureBitmap, true);
  // Near misses of effect names: a capital, a trailing space, the empty name and a name without
  // its number. None may be taken for an effect.
  for (const char* name : {"Verticale", "verticale ", "", "sfuoca"}) {
    show.scene.CurrentPixels = marked;
    ApplyEffect(show.scene, name);
    PixelBuffer expected = marked;
    for (std::uint32_t& p : expected.Pixels()) p &= 0xFFFFFFu;
    EXPECT_EQ(show.scene.CurrentPixels, expected) << name;
  }
}

TEST(EffectCommand, WithoutPictureNoKeyChangesAnything) {
  Presentation show(false);
  show.gw.Attach(show.scene.MainWindow, true);
  // A colour other than black, so that a stray clear or draw would show in the comparison below.
  show.gw.Clear(0x123456);
  const PixelBuffer screen = show.Read(show.scene.MainWindow);
  // Covers i, which copies the master, and the effects, all of which must cope with empty buffers
  // and no bitmap.
  show.Press("iqwertzuopasdfghjkl");
  EXPECT_EQ(show.scene.CurrentPixels, PixelBuffer());
  EXPECT_EQ(show.scene.MasterPixels, PixelBuffer());
  EXPECT_EQ(show.Read(show.scene.MainWindow), screen);
  EXPECT_EQ(show.redraws, 0);
}

}  // namespace
}  // namespace vetrina
