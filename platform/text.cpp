// Placeholder until fontconfig and FreeType text lands: every font is unknown.
#include "platform/text.h"

namespace vetrina {

struct FontBook::Impl {};

FontBook::FontBook() = default;
FontBook::~FontBook() = default;
std::uint32_t FontBook::New(const FontRequest&) { return 0; }
void FontBook::Release(std::uint32_t) {}
bool FontBook::Exists(std::uint32_t) const { return false; }
void FontBook::Measure(std::uint32_t, std::string_view, double& width, double& height) {
  width = height = 0;
}
PenMove FontBook::Draw(std::uint32_t, Canvas&, const Rect&, double, double, std::string_view,
                       std::uint32_t, std::int64_t) {
  return {};
}

}  // namespace vetrina
