// fontconfig matching for FontBook: the system configuration plus the program's own aliases.
#include "gfx/font_match.h"

#include <fontconfig/fontconfig.h>

namespace vetrina {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* Bytes(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

ConfigPtr LoadConfig() {
  ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) config.reset(FcConfigCreate());
  if (config) FcConfigParseAndLoadFromMemory(config.get(), Bytes(kFontAliases), FcFalse);
  return config;
}

std::string StringOf(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

int IntOf(FcPattern* p, const char* object, int fallback) {
  int v = fallback;
  if (FcPatternGetInteger(p, object, 0, &v) != FcResultMatch) return fallback;
  return v;
}

bool BoolOf(FcPattern* p, const char* object) {
  FcBool v = FcFalse;
  return FcPatternGetBool(p, object, 0, &v) == FcResultMatch && v;
}

bool Sheared(FcPattern* p) {
  FcMatrix* m = nullptr;
  return FcPatternGetMatrix(p, FC_MATRIX, 0, &m) == FcResultMatch && m && m->xy != 0;
}

// A family name as fontconfig compares it: without blanks, in lower case.
std::string Folded(std::string_view name) {
  std::string folded;
  for (char c : name)
    if (c != ' ') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return folded;
}

}  // namespace

struct FontMatcher::Impl {
  ConfigPtr config = LoadConfig();
};

FontMatcher::FontMatcher() : impl_(std::make_unique<Impl>()) {}
FontMatcher::~FontMatcher() = default;

FontMatch FontMatcher::Match(std::string_view family, bool bold, bool italic) const {
  FcConfig* config = impl_->config.get();
  PatternPtr request(FcPatternCreate());
  if (!config || !request) return {};
  std::string name(family);
  if (!name.empty()) FcPatternAddString(request.get(), FC_FAMILY, Bytes(name.c_str()));
  FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(config, request.get(), &result));
  if (!found) return {};
  FontMatch m;
  m.file = StringOf(found.get(), FC_FILE);
  m.found = !m.file.empty();
  m.index = IntOf(found.get(), FC_INDEX, 0);
  m.family = StringOf(found.get(), FC_FAMILY);
  // The system configuration may mark a face for emboldening or shearing (and change its weight
  // or slant to what was asked): that is a face we must synthesize too.
  m.synthesizeBold =
      bold && (BoolOf(found.get(), FC_EMBOLDEN) ||
               IntOf(found.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD);
  m.synthesizeItalic = italic && (Sheared(found.get()) ||
                                  IntOf(found.get(), FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN);
  return m;
}

bool FontMatcher::Installed(std::string_view family) const {
  FcConfig* config = impl_->config.get();
  const std::string name(family);
  PatternPtr request(FcPatternCreate());
  if (!config || !request || name.empty()) return false;
  FcPatternAddString(request.get(), FC_FAMILY, Bytes(name.c_str()));
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config, request.get(), objects.get()), FcFontSetDestroy);
  if (fonts && fonts->nfont > 0) return true;
  // One of the aliases: <family>NAME</family> ahead of its <prefer>.
  const std::string_view aliases(kFontAliases);
  constexpr std::string_view kOpen = "<alias binding=\"strong\">";
  for (std::size_t at = aliases.find(kOpen); at != std::string_view::npos;
       at = aliases.find(kOpen, at + 1)) {
    const std::size_t first = aliases.find("<family>", at) + 8;
    const std::size_t last = aliases.find("</family>", first);
    if (Folded(aliases.substr(first, last - first)) == Folded(name)) return true;
  }
  return false;
}

}  // namespace vetrina
