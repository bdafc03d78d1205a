#include "scroll/item_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scroll/scroll.h"
#include "stage.h"

namespace vetrina {
namespace {

using test::kPlainWhite;
using test::Stage;

TEST(ColourRamp, FollowsTheGreenOfTheColourPerCharacter) {
  // Colour bytes: r = 0x11, g, b = 0x33; a character's colour has byte 0 = v, byte 1 = r,
  // byte 2 = b.
  auto colour = [](std::int32_t g) { return 0x330011 | (g << 8); };
  auto expected = [](std::int32_t v) { return 0x331100 | v; };
  struct Case {
    std::int32_t g, length, i, v;
  };
  const Case cases[] = {
      // Five characters: round(g/5), round(2g/5), round(2g/3), round(g/4), 0.
      {200, 5, 1, 40},
      {200, 5, 2, 80},
      {200, 5, 3, 133},
      {200, 5, 4, 50},
      {200, 5, 5, 0},
      {255, 5, 1, 51},
      {255, 5, 2, 102},
      {255, 5, 3, 170},
      {255, 5, 4, 64},
      {255, 5, 5, 0},
      // An even length jumps to g at the middle; halves go to the even neighbour.
      {10, 4, 1, 2},
      {10, 4, 2, 10},
      {10, 4, 3, 3},
      {10, 4, 4, 0},
      {6, 4, 3, 2},  // 6 / 3 = 2
      {255, 1, 1, 0},
      {0, 5, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RampColour(colour(c.g), c.i, c.length), expected(c.v))
        << "g " << c.g << " i " << c.i << " of " << c.length;
  }
  // Green 0x00FF00 gives red characters of varying strength and nothing else.
  EXPECT_EQ(RampColour(0x00FF00, 2, 5), 102);
  EXPECT_EQ(RampColour(0, 2, 5), 0);
}

// A run carries the rising half's quotient from character to character: each character's
// colour, from any first character and across the middle, must be the rule's real division
// rounded to nearest, halves to even.
TEST(ColourRamp, ARunGivesEachCharactersColour) {
  for (const std::int32_t g : {0, 1, 2, 127, 128, 200, 255}) {
    const std::int32_t colour = 0x330011 | (g << 8);
    for (std::int32_t length = 1; length <= 300; ++length) {
      for (const std::int32_t first : {1, 2, length / 2, length / 2 + 1, length}) {
        if (first < 1) continue;
        std::vector<std::int32_t> run(static_cast<std::size_t>(length - first + 1));
        RampColours(colour, first, length, run);
        for (std::int32_t i = first; i <= length; ++i) {
          const double di = i, dl = length;
          const double v = di < dl / 2 ? g * di / dl : g * (dl - di) / di;
          const auto expected = 0x331100 | static_cast<std::int32_t>(std::nearbyint(v));
          ASSERT_EQ(run[static_cast<std::size_t>(i - first)], expected)
              << "g " << g << " i " << i << " of " << length << " from " << first;
          ASSERT_EQ(RampColour(colour, i, length), expected) << "g " << g << " i " << i;
        }
      }
    }
  }
}

class ItemText : public ::testing::Test {
 protected:
  ItemText() : stage(200, 60) {
    item.fontSize = 20;
    item.fontFace = "DejaVu Sans";
    GraphicWindow& w = stage.Window();
    w.Attach(stage.scene.MainWindow, true);
    font = SelectItemFont(w, item);
  }
  ~ItemText() override { DropItemFont(stage.Window(), font); }
  PixelBuffer DrawOnBlack(std::int32_t colour, std::int32_t x, std::string_view text) {
    stage.Blank();
    DrawItemText(stage.Window(), colour, x, 10, text);
    return stage.Pixels();
  }

  Stage stage;
  ScrollItem item;
  Handle font = 0;
};

TEST_F(ItemText, NegativeColourIsPlain) {
  const PixelBuffer p = DrawOnBlack(kPlainWhite, 5, "HH");
  std::uint32_t brightest = 0;
  for (std::uint32_t word : p.Pixels()) {
    const ColourBytes b = SplitColour(word);
    ASSERT_TRUE(b.byte0 == b.byte1 && b.byte1 == b.byte2) << std::hex << word;  // grey levels
    brightest = std::max(brightest, word);
  }
  EXPECT_EQ(brightest, 0xFFFFFFu);
}

TEST_F(ItemText, LeadingSpacesAreNeitherDrawnNorMoveTheText) {
  const PixelBuffer plain = DrawOnBlack(kPlainWhite, 5, "Ab ");
  EXPECT_EQ(DrawOnBlack(kPlainWhite, 5, "   Ab "), plain);
  EXPECT_NE(DrawOnBlack(kPlainWhite, 6, "Ab "), plain);
  for (std::string_view nothing : {"", "    "}) {
    for (std::int32_t colour : {kPlainWhite, 0x00FF00}) {
      const PixelBuffer p = DrawOnBlack(colour, 5, nothing);
      for (std::uint32_t word : p.Pixels()) ASSERT_EQ(word, 0u);
    }
  }
}

TEST_F(ItemText, RampDrawsEachCharacterInItsOwnColourAlongTheText) {
  // Two characters of green 0xFF00: the first is full red (v = g), the second black (v = 0).
  // The ramp counts characters, not the bytes of their UTF-8.
  for (std::string_view c : {"I", "\u0416", "\u4F60"}) {
    const double advance = stage.Window().TextSize(c).width;
    const PixelBuffer p = DrawOnBlack(0x00FF00, 5, std::string(c) + std::string(c));
    std::uint32_t first = 0, second = 0;
    for (std::int32_t y = 0; y < p.Height(); ++y) {
      for (std::int32_t x = 0; x < p.Width(); ++x) {
        const std::uint32_t word = p.At(x, y);
        ASSERT_EQ(word & 0x00FFFFu, 0u) << "only red is painted";
        std::uint32_t& brightest = x < 5 + advance ? first : second;
        brightest = std::max(brightest, word);
      }
    }
    EXPECT_GT(first, 0xC00000u) << c;
    EXPECT_EQ(second, 0u) << c;
  }
  // Black through the ramp darkens a white canvas.
  stage.Window().Clear(0xFFFFFF);
  DrawItemText(stage.Window(), 0, 5, 10, "II");
  bool darkened = false;
  const PixelBuffer p2 = stage.Pixels();
  for (std::uint32_t word : p2.Pixels()) darkened |= word != 0xFFFFFFu;
  EXPECT_TRUE(darkened);
}

}  // namespace
}  // namespace vetrina
