// DrawBackground on a 12 x 12 desktop whose window has clip margins 1, 1, 2, 2: drawing point
// (0, 0) is canvas pixel (1, 1) and drawing rows and columns 0 to 8 are visible.
#include <gtest/gtest.h>

#include <vector>

#include "picture/picture.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int32_t kDesktop = 12;
constexpr std::int32_t kVisible = 9;
constexpr std::int32_t kWidth = kDesktop - 1;  // a prepared picture is one narrower
const std::uint32_t kBorder = PixelFromDrawingColour(kDefaultBackgroundColour);

// Every pixel tells its column (red) and row (green).
std::uint32_t PictureWord(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>((x * 20 + 10) << 16 | (y * 16 + 8) << 8);
}

class BackgroundTest : public testing::Test {
 protected:
  HeadlessBackend* backend = new HeadlessBackend({kDesktop, kDesktop});
  GraphicWindow facility{std::unique_ptr<DisplayBackend>(backend)};
  Scene scene{facility};

  BackgroundTest() {
    scene.DesktopWidth = scene.DesktopHeight = kDesktop;
    scene.MainWindow = facility.OpenWindow("", 0, 0, kDesktop, kDesktop);
    facility.ClipMargins(1, 1, 2, 2);
  }

  void MakePicture(std::int32_t h) {
    scene.PictureBitmap = facility.NewBitmap(kWidth, h);
    facility.Attach(scene.PictureBitmap, true);
    PixelBuffer p(kWidth, h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x) p.At(x, y) = PictureWord(x, y);
    facility.WritePixels(p);
    scene.CurrentPixels = p;
  }

  // Draws one frame from position o and returns the window's canvas.
  PixelBuffer Draw(std::int32_t scrollType, float o) {
    scene.BackgroundOffsetY = o;
    DrawBackground(scene, scene.MainWindow, scene.CurrentPixels, scrollType);
    EXPECT_EQ(facility.Current(), scene.MainWindow);
    return facility.ReadPixels();
  }
};

// The canvas's border keeps the window's own colour: the clear and the copies stay in the clip.
void ExpectBorderUntouched(const PixelBuffer& canvas) {
  for (std::int32_t i = 0; i < kDesktop; ++i)
    for (auto [x, y] : {std::pair{0, i},
                        {i, 0},
                        {kDesktop - 1, i},
                        {kDesktop - 2, i},
                        {i, kDesktop - 1},
                        {i, kDesktop - 2}})
      ASSERT_EQ(canvas.At(x, y), kBorder) << x << "," << y;
}

std::uint32_t Visible(const PixelBuffer& canvas, std::int32_t x, std::int32_t y) {
  return canvas.At(x + 1, y + 1);
}

struct RowCase {
  std::int32_t type, height;
  float o;
  std::vector<std::int32_t> rows;  // the picture row at each visible drawing row; -1 black
};

TEST_F(BackgroundTest, RollsCopyExactRows) {
  const RowCase cases[] = {
      {0, 7, 0, {0, 1, 2, 3, 4, 5, 6, 0, -1}},
      {0, 7, 4, {4, 5, 6, 0, 1, 2, 3, 4, -1}},
      // After key p the picture comes in from the bottom edge.
      {0, 7, -12, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {0, 7, -4, {-1, -1, -1, -1, 0, 1, 2, 3, 4}},
      // Reversed second rectangle: the top rows from row 0 down, as many as fit.
      {0, 5, -2, {-1, -1, 0, 1, 2, 3, 4, 0, 1}},
      // Type 1 on a short picture: centred at yc = 2.5 -> 2, one black row before the repeat.
      {1, 7, 0, {-1, -1, 0, 1, 2, 3, 4, 5, 6}},
      {1, 7, 4, {-1, -1, 4, 5, 6, -1, 0, 1, 2}},
      {1, 7, -2, {-1, -1, -1, -1, 0, 1, 2, 3, 4}},
      // A picture taller than the desktop: types 0 and 1 look the same.
      {0, 14, 10, {10, 11, 12, 13, 0, 1, 2, 3, 4}},
      {1, 14, 10, {10, 11, 12, 13, 0, 1, 2, 3, 4}},
      {5, 7, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},  // not a type: black
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " H " << c.height << " o " << c.o);
    MakePicture(c.height);
    const PixelBuffer canvas = Draw(c.type, c.o);
    ExpectBorderUntouched(canvas);
    for (std::int32_t y = 0; y < kVisible; ++y)
      for (std::int32_t x = 0; x < kVisible; ++x) {
        const std::int32_t row = c.rows[static_cast<std::size_t>(y)];
        ASSERT_EQ(Visible(canvas, x, y), row < 0 ? 0u : PictureWord(x, row)) << x << "," << y;
      }
  }
}

struct Source {
  std::int32_t column, row;
  friend bool operator==(const Source&, const Source&) = default;
};

// The picture pixel a stretched pixel comes from (to the nearest, whatever the averaging).
Source Nearest(std::uint32_t word) {
  const auto [blue, green, red] = SplitColour(word);
  return {RoundHalfEven((red - 10) / 20.0), RoundHalfEven((green - 8) / 16.0)};
}

struct StretchCase {
  std::int32_t type, height;
  float o;
  std::vector<std::pair<Point, Source>> pixels;  // drawing point -> picture pixel
};

TEST_F(BackgroundTest, TurnOversStretchTheBand) {
  const StretchCase cases[] = {
      {-1, 7, 0, {{{0, 0}, {0, 0}}, {{0, 7}, {0, 4}}}},
      {-1, 7, 6, {{{0, 0}, {0, 5}}, {{0, 7}, {0, 3}}}},  // past H / 2: upside down
      {-2, 7, 2, {{{0, 0}, {2, 2}}}},                    // the left edge moves in by o
      {-2, 14, 8, {{{0, 0}, {8, 7}}}},
      {-3, 14, 8, {{{0, 0}, {7, 7}}, {{8, 0}, {5, 7}}}},  // past W / 2: left to right too
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " H " << c.height << " o " << c.o);
    MakePicture(c.height);
    const PixelBuffer canvas = Draw(c.type, c.o);
    ExpectBorderUntouched(canvas);
    for (const auto& [at, from] : c.pixels) {
      EXPECT_EQ(Nearest(Visible(canvas, at.x, at.y)), from) << at.x << "," << at.y;
    }
  }
}

TEST_F(BackgroundTest, BlackWhenThereIsNothingToDraw) {
  MakePicture(7);
  for (std::int32_t type : {-1, -2, -3}) {
    const PixelBuffer canvas = Draw(type, 4);  // H - 2o + 1 = 0: a band of no rows
    ExpectBorderUntouched(canvas);
    for (std::int32_t y = 0; y < kVisible; ++y)
      for (std::int32_t x = 0; x < kVisible; ++x) ASSERT_EQ(Visible(canvas, x, y), 0u) << type;
  }
  scene.PictureBitmap = 0;  // no picture at all
  scene.CurrentPixels = PixelBuffer();
  for (std::int32_t type : {0, 1, -1}) {
    const PixelBuffer canvas = Draw(type, 0);
    for (std::int32_t y = 0; y < kVisible; ++y)
      for (std::int32_t x = 0; x < kVisible; ++x) ASSERT_EQ(Visible(canvas, x, y), 0u) << type;
    EXPECT_EQ(scene.BackgroundOffsetY, 0.0f);
  }
}

TEST_F(BackgroundTest, PositionAdvancesByTwoAndWraps) {
  struct Case {
    std::int32_t height;
    float start;
    std::vector<float> after;
  };
  const Case cases[] = {
      {7, 0, {2, 4, 6, 0, 2}},
      {14, 10, {12, 14, 0}},                           // an even H is reached before the wrap
      {7, -12, {-10, -8, -6, -4, -2, 0, 2, 4, 6, 0}},  // key p on a 12-row desktop
  };
  for (const Case& c : cases) {
    MakePicture(c.height);
    scene.BackgroundOffsetY = c.start;
    std::vector<float> got;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      const std::int64_t before = backend->Now();
      // The type does not matter: the position moves the same for all of them.
      DrawBackground(scene, scene.MainWindow, scene.CurrentPixels,
                     static_cast<std::int32_t>(i % 3) - 1);
      EXPECT_EQ(backend->Now() - before, 10);  // the pause of every frame
      got.push_back(scene.BackgroundOffsetY);
    }
    EXPECT_EQ(got, c.after) << "H " << c.height << " from " << c.start;
  }
}

}  // namespace
}  // namespace vetrina
