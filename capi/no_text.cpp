// libvetrina draws no text: the facility's FontBook without faces, linked into the library in
// place of gfx/text.cpp, so that the library needs neither FreeType nor fontconfig. Every font
// request fails (handle 0), a text measures 0 x 0 and draws nothing; the program keeps the real
// one.
#include "gfx/text.h"

namespace vetrina {

struct FontBook::Impl {};

FontBook::FontBook() = default;
FontBook::~FontBook() = default;

std::uint32_t FontBook::New(const FontRequest&) { return 0; }
void FontBook::Release(std::uint32_t) {}
bool FontBook::Exists(std::uint32_t) const { return false; }
void FontBook::SetDpi(std::int32_t) {}
void FontBook::SetGlyphBytes(std::size_t) {}
void FontBook::KeepGlyphsIn(GlyphKeeper*) {}
void FontBook::SetCoverageWanted(bool) {}

void FontBook::Measure(std::uint32_t, std::string_view, double& width, double& height) {
  width = 0;
  height = 0;
}

PenMove FontBook::Draw(std::uint32_t, TextSink, const Rect&, double, double, std::string_view,
                       std::uint32_t, std::int64_t) {
  return {};
}

std::size_t FontBook::DrawEach(std::uint32_t, TextSink, const Rect&, double, double, double&,
                               double&, std::string_view, std::span<const std::uint32_t>) {
  return 0;
}

}  // namespace vetrina
