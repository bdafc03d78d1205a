// The two endless bands of the configured items ("do2" leftwards, "do3" rightwards), each with
// its own text far wider than a small window, followed frame by frame over a whole pass and
// past its wrap: in every frame where the band's copies cover the window, something is painted.
#include <gtest/gtest.h>

#include "app/start_up.h"
#include "scroll/scroll.h"
#include "stage.h"
#include "system/resources.h"

namespace vetrina {
namespace {

constexpr std::int32_t kW = 100, kH = 100;

// Whether the leading copy at `offset` and the trailing copy that follows it cover [0, W].
bool Spans(char direction, double offset, double w) {
  if (direction == 'l') return offset <= 0 && offset + 2 * w >= kW;
  return offset - w <= 0 && offset + w >= kW;
}

TEST(EndlessBand, NeverBlankWhileItsTextSpansTheWindow) {
  const auto prose = FindResource(ResourceKind::RawData, 1);
  for (const std::size_t index : {std::size_t{1}, std::size_t{2}}) {
    test::Stage stage(kW, kH);
    FillScrollItems(stage.scene, {reinterpret_cast<const char*>(prose.data()), prose.size()});
    ScrollItem& item = stage.scene.ScrollItems[index];
    const std::string& text = stage.scene.ScrollTexts[index];
    SCOPED_TRACE(item.id.Trimmed());
    const char direction = ItemLetter(item.direction.View());
    ASSERT_EQ(item.vanish, 0);
    const double w = stage.Measure(item, text).width;
    ASSERT_GT(w, 2 * kW) << "the text must be far wider than the window";
    // The first pass, the wrap (leftwards) or the shift by w (rightwards), and a stretch after.
    int wraps = 0, spanned = 0, afterWrap = 0;
    for (int frame = 0; frame < 20000 && afterWrap < 50; ++frame) {
      const float before = item.offset;
      stage.Blank();
      ScrollHorizontal(stage.scene, text, item);
      if (frame == 0) continue;  // the start value is set in this frame
      wraps += direction == 'l' ? item.offset > before : item.offset < before;
      afterWrap += wraps > 0;
      if (Spans(direction, before, w)) {
        ++spanned;
        ASSERT_TRUE(stage.Painted().painted) << "frame " << frame << ", offset " << before;
      }
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_GT(spanned, 100);
  }
}

}  // namespace
}  // namespace vetrina
