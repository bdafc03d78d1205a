// ConvertPicture (and fGDIp_2hBMP of the C API), LoadPicture and PreparePicture.
#include "loader/convert.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>

#include "codecs/image_decoder.h"
#include "picture/picture.h"
#include "tests/picture/image_files.h"
#include "vetrina.h"

namespace vetrina {
namespace {

constexpr std::uint32_t A = 0x102030, B = 0x405060, C = 0x708090, D = 0xA0B0C0;

// A lossless picture file of the given pixel words (byte 3 ignored).
std::string WritePicture(const test::ScratchDir& dir, const std::string& name, std::int32_t w,
                         std::int32_t h, std::vector<std::uint32_t> words) {
  // Byte 3 is the alpha of the encoder's input, so A = 0x102030 goes in as 0xFF102030, a fully
  // opaque pixel.
  for (auto& word : words) word |= 0xFF000000;
  // The bytes are PNG whatever extension the name carries: a later test writes a "1.jpg" this way
  // and still compares exact pixel values, which a lossy format could not promise.
  test::WriteFile(dir / name, test::EncodePng({w, h, words}, PNG_COLOR_TYPE_RGB, 8, false));
  return dir / name;
}

// Copies the pixels into a vector of their own, so the result may outlive a temporary buffer such
// as the one ReadPixels returns, and a mismatch prints as a list.
std::vector<std::uint32_t> Words(const PixelBuffer& p) {
  return {p.Pixels().begin(), p.Pixels().end()};
}

TEST(FitKeepingAspect, RatiosHeldWithTwoDecimals) {
  struct Case {
    std::int64_t w, h;
    std::int32_t cw, ch;
    PlaceRect expected;
  };
  // The values follow from trying the full client width first. 1000 x 562 has h / w = 0.56, so it
  // is 560 high and starts at (1000 - 560) / 2 = 220. When that height is too great, the full
  // height is used with r2 = w / h: 800 x 1000 would be 1250 high in 600 rows, so it becomes 0.80
  // x 600 = 480 wide. Ties go to the even digit, and half a pixel of margin is dropped: (1000 -
  // 931) / 2 gives 34.
  const Case cases[] = {
      {1000, 562, 1000, 1000, {0, 220, 1000, 560}},  // 0.562 held as 0.56
      {800, 1000, 1000, 600, {260, 0, 480, 600}},
      {640, 480, 1000, 700, {34, 0, 931, 700}},  // 1.3333 held as 1.33: 931, not 933
      {300, 300, 500, 200, {150, 0, 200, 200}},
      {1, 3000000000, 10, 10, {5, 0, 0, 10}},         // ratios beyond the 32-bit range
      {1600, 920, 1000, 1000, {0, 210, 1000, 580}},   // 0.575 held as 0.58 (a double makes it 0.57)
      {1600, 1000, 1000, 625, {0, 2, 1000, 620}},     // 0.625 held as 0.62
      {300, 200, 200, 103, {23, 0, 154, 103}},        // r2 x ch = 154.5 held as 154
      {200, 250, 1000, 1000, {100, 0, 800, 1000}},    // 1.25 taller: r2 = 0.8
      {1000, 2005, 1001, 1000, {250, 0, 500, 1000}},  // r2 0.498753 held as 0.50
      {4000000000, 3, 2000000000, 2000000000, {0, 1000000000, 2000000000, 0}},  // r 0.00
      {3, 4000000000, 2000000000, 2000000000, {1000000000, 0, 0, 2000000000}},  // r2 0.00
      {1000, 1000, 0, 0, {0, 0, 0, 0}},  // an empty client area
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitKeepingAspect(c.w, c.h, c.cw, c.ch), c.expected) << c.w << " x " << c.h;
}

// Each test gets a fresh facility, so handles and the current bitmap do not carry over from one
// test to the next.
class ConvertTest : public testing::Test {
 protected:
  GraphicWindow facility;
  test::ScratchDir dir;
  // Members are initialised in the order declared, so dir has to stand before the two files
  // written into it.
  std::string quadrants = WritePicture(dir, "q.png", 2, 2, {A, B, C, D});
  std::string wide = WritePicture(dir, "w.png", 2, 1, {A, B});

  // Makes a bitmap of one colour and leaves it as the current one, because the pixels are written
  // to whatever is attached.
  Handle Bitmap(std::int32_t w, std::int32_t h, std::uint32_t fill) {
    const Handle b = facility.NewBitmap(w, h);
    facility.Attach(b, true);
    PixelBuffer p(w, h);
    for (auto& word : p.Pixels()) word = fill;
    facility.WritePixels(p);
    return b;
  }
  // Attaches the bitmap before reading, which changes what is current. A check of Current()
  // therefore has to come before a call to this.
  std::vector<std::uint32_t> Read(Handle h) {
    facility.Attach(h, true);
    return Words(facility.ReadPixels());
  }
};

TEST_F(ConvertTest, NewBitmapOfThePicturesOwnSize) {
  // With target 0 the new bitmap has the picture's own size and nothing is left around it, so all
  // three pairs of aspect flag and background must give the same four pixels.
  for (auto [keepAspect, backColor] : {std::pair{0, 0}, {1, 0x0000FF}, {1, -1}}) {
    const Handle h = ConvertPicture(facility, quadrants, 0, keepAspect, backColor);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(facility.Current(), h);
    EXPECT_EQ(facility.CanvasSize().width, 2);
    EXPECT_EQ(facility.CanvasSize().height, 2);
    EXPECT_EQ(Words(facility.ReadPixels()), (std::vector<std::uint32_t>{A, B, C, D}));
  }
}

TEST_F(ConvertTest, StretchedToTheTargetWithoutKeepingAspect) {
  const Handle target = Bitmap(4, 2, 0);
  EXPECT_EQ(ConvertPicture(facility, quadrants, target, 0, 0x0000FF), target);
  EXPECT_EQ(facility.Current(), target);
  // 2 x 2 onto 4 x 2 doubles each column and keeps the rows. The picture covers the whole target,
  // so the red background passed in must not show anywhere.
  EXPECT_EQ(Words(facility.ReadPixels()), (std::vector<std::uint32_t>{A, A, B, B, C, C, D, D}));
}

TEST_F(ConvertTest, FittedAndCentredKeepingAspect) {
  constexpr std::uint32_t kOld = 0x777777;
  struct Case {
    std::int32_t backColor;
    std::uint32_t around;
  };
  // A colour of -1 selects the default background, while -2 leaves the target's old pixels around
  // the picture.
  const Case cases[] = {{0x0000FF, 0xFF0000},  // drawing colour red is pixel word 0xFF0000
                        {-1, PixelFromDrawingColour(kDefaultBackgroundColour)},
                        {-2, kOld}};
  for (const Case& c : cases) {
    const Handle target = Bitmap(4, 4, kOld);
    EXPECT_EQ(ConvertPicture(facility, wide, target, 1, c.backColor), target);
    const std::uint32_t o = c.around;
    // The 2 x 1 picture has ratio 0.50, so in a 4 x 4 target it is 4 wide and 2 high and starts at
    // row (4 - 2) / 2 = 1. Rows 0 and 3 hold the surrounding colour.
    EXPECT_EQ(Read(target), (std::vector<std::uint32_t>{o, o, o, o, A, A, B, B,  //
                                                        A, A, B, B, o, o, o, o}))
        << c.backColor;
  }
}

TEST_F(ConvertTest, FailuresReturnZeroAndDrawNothing) {
  test::WriteFile(dir / "text.jpg", {'n', 'o', 't'});
  test::Bytes jpeg = test::EncodeJpeg({16, 16, std::vector<std::uint32_t>(256, 0xFF808080)},
                                      test::JpegKind::Baseline);
  // The start of the file stays intact, so it is still recognised as a JPEG and the failure comes
  // only when the pixel data runs out.
  jpeg.resize(jpeg.size() / 2);
  test::WriteFile(dir / "cut.jpg", jpeg);
  const Handle target = Bitmap(3, 3, 0x777777);
  const auto before = Read(target);
  for (const std::string& file : {std::string(dir / "missing.jpg"), std::string(dir / "text.jpg"),
                                  std::string(dir / "cut.jpg")}) {
    // Both ways of calling are tried: 0 asks for a new bitmap, and a real target could be drawn on
    // before the failure is noticed.
    for (Handle t : {Handle{0}, target}) {
      // Attached anew on each pass, so the check of Current() below judges this call alone.
      facility.Attach(target, true);
      EXPECT_EQ(ConvertPicture(facility, file, t, 1, 0x0000FF), 0u) << file;
      EXPECT_EQ(facility.Current(), target) << file;  // no new bitmap was made current
    }
  }
  // Compared once after all six failed calls, so a background painted by any of them would show
  // here.
  EXPECT_EQ(Read(target), before);
  EXPECT_EQ(ConvertPicture(facility, quadrants, 4242, 1, 0x0000FF), 0u);  // names no target
}

TEST_F(ConvertTest, ExportedFunctionUsesTheProcessFacility) {
  const Handle h = fGDIp_2hBMP(quadrants.c_str(), 0, 0, 0);
  ASSERT_NE(h, 0u);
  GraphicWindow& process = ProcessGraphicWindow();
  EXPECT_EQ(process.Current(), h);
  EXPECT_EQ(Words(process.ReadPixels()), (std::vector<std::uint32_t>{A, B, C, D}));
  // The process facility outlives this test, unlike the fixture's own, so the bitmap is released
  // by hand.
  process.ReleaseBitmap();
  EXPECT_EQ(fGDIp_2hBMP((dir / "missing.png").c_str(), 0, 0, 0), 0u);
}

// The names that a file's dynamic symbol table defines, less version nodes.
std::vector<std::string> DefinedDynamicNames(const std::string& file) {
  // Error text is merged into the output on purpose: if nm fails, its message is parsed as
  // unexpected names and the comparison fails, instead of the cause being lost.
  const std::string command = "nm -D --defined-only '" + file + "' 2>&1";
  // Closes the pipe on every way out. If popen fails the pointer is null, pclose is not called,
  // the loop below does not run and the list comes back empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> names;
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe.get())) {
    std::string type, name;
    std::istringstream fields(line);
    std::string value;
    fields >> value >> type >> name;
    // With only two fields the type has landed in value and the name in type, so both are moved
    // one place along.
    if (name.empty()) name = type, type = value;                       // no value column
    // When there is no '@', find returns npos and substr keeps the whole name.
    if (type != "A") names.push_back(name.substr(0, name.find('@')));  // less @@VERSION
  }
  // Sorted so that the order in the file does not matter. The expected lists must be kept in the
  // same byte order when a name is added.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportedNames, LibraryExportsTheCApiAloneProgramOnlyTheConverter) {
  // The whole list is compared, so an export that is added, dropped or renamed fails here until
  // the list is changed with it.
  EXPECT_EQ(DefinedDynamicNames(VETRINA_BINARY_DIR "/capi/libvetrina.so.1"),
            (std::vector<std::string>{"fGDIp_2hBMP", "vetrina_bitmap_size", "vetrina_last_error",
                                      "vetrina_load_picture", "vetrina_make_current",
                                      "vetrina_new_bitmap", "vetrina_read_pixels",
                                      "vetrina_release_bitmap", "vetrina_version"}));
  // The program: fGDIp_2hBMP, beside the markers the linker puts in every dynamic table and the
  // standard library's template objects (typeinfo, unique statics of std::) that the linker keeps
  // visible so that one copy serves the whole process. No name of vetrina's own code.
  auto program = DefinedDynamicNames(VETRINA_BINARY_DIR "/app/vetrina");
  // The pattern has to match the entire name. _ZTVSt9exception passes as the standard library's,
  // but a name starting _ZN7vetrina has no "St" in that place, so it stays in the list and fails
  // the test.
  const std::regex kept("__bss_start|_edata|_end|_Z(T[ISV]|Z)?N?St.*|__(asan|lsan|ubsan)_.*");
  std::erase_if(program, [&](const std::string& name) { return std::regex_match(name, kept); });
  EXPECT_EQ(program, std::vector<std::string>{"fGDIp_2hBMP"});
}

// --- LoadPicture and PreparePicture

class PictureTest : public testing::Test {
 protected:
  GraphicWindow facility;
  // The scene is built on the facility, which must therefore be declared first.
  Scene scene{facility};
  test::ScratchDir dir;

  // The window is as large as the desktop recorded in the scene, so pixels read from it can be
  // told by their width.
  void OpenWindow(std::int32_t w, std::int32_t h) {
    scene.DesktopWidth = w, scene.DesktopHeight = h;
    scene.MainWindow = facility.OpenWindow("", 0, 0, w, h);
    facility.ClipMargins(1, 1, 2, 2);
  }
};

TEST_F(PictureTest, LoadsThePictureAtItsOwnSize) {
  OpenWindow(8, 6);
  const std::string file = WritePicture(dir, "1.jpg", 2, 2, {A, B, C, D});
  const PixelBuffer got = LoadPicture(scene, file);
  EXPECT_NE(scene.SourceBitmap, 0u);
  EXPECT_EQ(facility.Current(), scene.SourceBitmap);
  // The pixels are both returned and kept in the scene, and the two must agree.
  EXPECT_EQ(got, scene.CurrentPixels);
  EXPECT_EQ(got.Width(), 2);
  EXPECT_EQ(Words(got), (std::vector<std::uint32_t>{A, B, C, D}));
}

TEST_F(PictureTest, MissingPictureLeavesEverythingEmpty) {
  OpenWindow(8, 6);
  LoadPicture(scene, dir / "missing.jpg");
  EXPECT_EQ(scene.SourceBitmap, 0u);
  EXPECT_EQ(scene.CurrentPixels.Width(), 8);  // what was current: the window
  // Without a source bitmap there is nothing to stretch, so the window pixels kept by the failed
  // load must give way to empty buffers, not pass for a picture.
  PreparePicture(scene);
  EXPECT_EQ(scene.PictureBitmap, 0u);
  EXPECT_TRUE(scene.CurrentPixels.Empty());
  EXPECT_TRUE(scene.MasterPixels.Empty());
}

// Start-up's one step leaves the scene as the two calls in a row do, missing picture included.
TEST_F(PictureTest, LoadAndPrepareIsLoadThenPrepare) {
  const std::string names[] = {WritePicture(dir, "1.jpg", 3, 2, {A, B, C, D, A, B}),
                               dir / "missing.jpg"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // One facility for each scene, so the bitmaps and the current selection of one run cannot
    // influence the other.
    GraphicWindow facilities[2];
    Scene together{facilities[0]}, apart{facilities[1]};
    for (Scene* s : {&together, &apart}) {
      s->DesktopWidth = 8, s->DesktopHeight = 6;
      s->MainWindow = s->window.OpenWindow("", 0, 0, 8, 6);
      s->window.ClipMargins(1, 1, 2, 2);
    }
    LoadAndPreparePicture(together, name);
    LoadPicture(apart, name);
    PreparePicture(apart);
    EXPECT_EQ(together.CurrentPixels, apart.CurrentPixels);
    EXPECT_EQ(together.MasterPixels, apart.MasterPixels);
    // Only whether a bitmap exists is compared; the handle numbers of two facilities need not be
    // equal.
    EXPECT_EQ(together.PictureBitmap != 0, apart.PictureBitmap != 0);
  }
}

TEST_F(PictureTest, PreparedToTheDesktopWidth) {
  struct Case {
    std::int32_t desktopWidth, pw, ph, w, h;
  };
  // The height is scaled by desktop width / picture width, and the bitmap is one pixel smaller
  // each way: 900 x 1920 / 1600 = 1080 gives 1919 x 1079. A width of 0 in the table means that no
  // bitmap is expected.
  const Case cases[] = {
      {1920, 1600, 900, 1919, 1079},
      {1920, 1024, 768, 1919, 1439},
      {1366, 1024, 768, 1365, 1023},  // 1024.5 rounds to the even 1024
      {1920, 1, 1, 1919, 1919},
      {1920, 1, 4000, 0, 0},  // 7.68 million rows: no bitmap of that size is made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << " x " << c.ph << " on " << c.desktopWidth);
    scene.DesktopWidth = c.desktopWidth;
    // The source is set directly, without LoadPicture, since only its size matters here. Its
    // pixels are not checked.
    scene.SourceBitmap = facility.NewBitmap(c.pw, c.ph);
    const PixelBuffer got = PreparePicture(scene);
    EXPECT_EQ(scene.PictureBitmap != 0, c.w != 0);
    EXPECT_EQ(got.Width(), c.w);
    EXPECT_EQ(got.Height(), c.h);
    EXPECT_EQ(scene.MasterPixels, scene.CurrentPixels);
  }
}

TEST_F(PictureTest, StretchReachesOnePixelPastTheBitmap) {
  // 2 x 2 onto corners (0, 0)-(4, 4): 5 x 5 pixels, of which the 3 x 3 bitmap keeps the top
  // left; its last pixel straddles the picture's centre.
  scene.DesktopWidth = 4;
  scene.SourceBitmap = facility.NewBitmap(2, 2);
  facility.Attach(scene.SourceBitmap, true);
  PixelBuffer source(2, 2);
  // Three of the four pixels carry 100 (0x64) in one channel each and the top left is black, so
  // each channel of a blend shows the share of one source pixel.
  const std::uint32_t words[4] = {0x000000, 0x640000, 0x006400, 0x000064};
  std::copy_n(words, 4, source.Words());
  facility.WritePixels(source);
  const PixelBuffer got = PreparePicture(scene);
  ASSERT_EQ(got.Width(), 3);
  ASSERT_EQ(got.Height(), 3);
  EXPECT_EQ(got.At(0, 0), 0u);
  EXPECT_EQ(got.At(1, 1), 0u);
  // Each target pixel covers 2 / 5 = 0.4 of a source pixel. Pixel 1 spans 0.4 to 0.8 and stays
  // within the black one, but pixel 2 spans 0.8 to 1.2 both ways and takes a quarter of each
  // source pixel: 100 / 4 = 25, give or take rounding.
  const auto [b, g, r] = SplitColour(got.At(2, 2));
  for (std::int32_t c : {b, g, r}) EXPECT_NEAR(c, 25, 1);
}

}  // namespace
}  // namespace vetrina
