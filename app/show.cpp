/*
 * Builds the built-in presentation and lays a show out as the parallel lists a scene scrolls from.
 * The ids and texts of the built-in items sit in two arrays matched by position, so both must keep
 * the same order and length. FillScrollItems empties the scene's lists before filling them, so it
 * can run again on the same scene.
 */
#include "app/show.h"

#include <cmath>

#include "app/texts.h"
#include "scroll/scroll.h"
#include "system/resources.h"

namespace vetrina {

Show BuiltInShow(std::string_view prose) {
  const std::string texts[] = {
      std::string(kMotto),         PoemText(),         ProseLine(prose), std::string(kOnceCaption),
      std::string(kVanishCaption), std::string(prose), CreditText(),     HelpText()};
  constexpr std::string_view kIds[] = {"do1", "do2", "do3", "do4", "do5", "dv1", "dv2", "dv3"};
  Show show;
  for (std::size_t i = 0; i < std::size(kIds); ++i) {
    ShowItem& entry = show.items.emplace_back();
    FillScrollItem(entry.item, kIds[i]);
    entry.text = texts[i];
  }
  // The help column is the last id, dv3, so an id added after it would make back() pick the wrong
  // item.
  ShowItem& help = show.items.back();
  help.help = true;
  help.offsetFromHeight = true;
  help.item.offset = -100;
  return show;
}

Show BuiltInShow() {
  const auto bytes = FindResource(ResourceKind::RawData, 1);
  return BuiltInShow({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void FillScrollItems(Scene& scene, const Show& show, double layoutScale) {
  scene.ScrollTexts.clear();
  scene.ScrollLines.clear();
  scene.ScrollItems.clear();
  scene.HelpItem.reset();
  for (const ShowItem& entry : show.items) {
    ScrollItem& item = scene.ScrollItems.emplace_back(entry.item);
    if (entry.offsetFromHeight) {
      const double fromHeight = layoutScale == 1.0
                                    ? double{entry.item.offset}
                                    : std::nearbyint(entry.item.offset * layoutScale);
      item.offset = static_cast<float>(static_cast<double>(scene.DesktopHeight) + fromHeight);
    }
    // The second vertical item owns ScrollLines[1], whatever its own index in ScrollItems.
    if (VerticalItem(item)) {
      scene.ScrollLines.push_back(MakeLineList(entry.text));
    } else {
      scene.ScrollTexts.push_back(entry.text);
    }
    if (entry.help && !scene.HelpItem) scene.HelpItem = scene.ScrollItems.size() - 1;
  }
}

}  // namespace vetrina
