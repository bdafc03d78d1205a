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

// Falls back to an empty configuration when the system one can't be loaded. The aliases are added
// last, and a parse failure is neither reported nor fatal: matching goes on without them.
ConfigPtr LoadConfig() {
  ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) config.reset(FcConfigCreate());
  if (config) FcConfigParseAndLoadFromMemory(config.get(), Bytes(kFontAliases), FcFalse);
  return config;
}

// Copies the text, because fontconfig's pointer belongs to the pattern and dies with it.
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

// A nonzero xy term shifts x in proportion to y, which slants upright glyphs.
bool Sheared(FcPattern* p) {
  FcMatrix* m = nullptr;
  return FcPatternGetMatrix(p, FC_MATRIX, 0, &m) == FcResultMatch && m && m->xy != 0;
}

}  // namespace

struct FontMatcher::Impl {
  ConfigPtr config = LoadConfig();
};

FontMatcher::FontMatcher() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
FontMatcher::~FontMatcher() = default;

// Returns a default FontMatch when there is no configuration, pattern or match.
FontMatch FontMatcher::Match(std::string_view family, bool bold, bool italic) const {
  FcConfig* config = impl_->config.get();
  PatternPtr request(FcPatternCreate());
  if (!config || !request) return {};
  std::string name(family);
  // With no family added, the configuration's defaults choose the face.
  if (!name.empty()) FcPatternAddString(request.get(), FC_FAMILY, Bytes(name.c_str()));
  FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);
  // Configuration rules, aliases included, must run before the defaults fill what is still unset;
  // FcFontMatch expects both steps done.
  FcConfigSubstitute(config, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(config, request.get(), &result));
  if (!found) return {};
  FontMatch m;
  m.file = StringOf(found.get(), FC_FILE);
  // A match counts only if it names a file to load.
  m.found = !m.file.empty();
  m.index = IntOf(found.get(), FC_INDEX, 0);
  m.family = StringOf(found.get(), FC_FAMILY);
  // The system configuration may mark a face for emboldening or shearing (and change its weight
  // or slant to what was asked): that is a face we must synthesize too.
  m.synthesizeBold =
      bold && (BoolOf(found.get(), FC_EMBOLDEN) ||
               IntOf(found.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD);
  // Only a roman slant needs shearing; an oblique face already passes for italic. Likewise for
  // bold above, a regular face (80) is below demibold (180) and gets emboldened, while a demibold
  // one is used as it is.
  m.synthesizeItalic = italic && (Sheared(found.get()) ||
                                  IntOf(found.get(), FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN);
  return m;
}

}  // namespace vetrina
