// fontconfig matching for FontBook: the system configuration plus the program's own aliases.
#include "gfx/font_match.h"

#include <fontconfig/fontconfig.h>

#include <tuple>

#include "gfx/lru_cache.h"

namespace vetrina {
namespace {

// Answers font requests by turning a family, weight and slant into a substituted fontconfig
// pattern and reading the face that comes back into a FontMatch. Match asks for the single best
// face afresh on each call, while Fallback walks a sorted list of faces for one that has the
// character, behind two caches: finished answers first, then sorted lists. Both end in MatchOf, so
// they judge synthesis alike. The deleters tie fontconfig objects to unique_ptrs, and a null
// configuration or pattern leads to an empty answer.
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

constexpr std::size_t kSortedCapacity = 8;
constexpr std::size_t kFallbackCapacity = 4096;

const FcChar8* Bytes(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

// If the system configuration cannot be loaded, an empty one takes its place, so the aliases still
// have somewhere to go. They are parsed last, on top of the system's rules, and FcFalse keeps
// fontconfig from complaining about their text. The result is null when neither configuration
// could be made.
ConfigPtr LoadConfig() {
  ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) config.reset(FcConfigCreate());
  if (config) FcConfigParseAndLoadFromMemory(config.get(), Bytes(kFontAliases), FcFalse);
  return config;
}

// The string fontconfig hands out belongs to the pattern, so it is copied here and outlives it. A
// missing property gives an empty string.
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

// A non-zero xy term moves x in proportion to y, which is a slant made by the matrix and not by
// the face's design.
bool Sheared(FcPattern* p) {
  FcMatrix* m = nullptr;
  return FcPatternGetMatrix(p, FC_MATRIX, 0, &m) == FcResultMatch && m && m->xy != 0;
}

// A family name as fontconfig compares it: without blanks, in lower case.
std::string Folded(std::string_view name) {
  // Just ASCII letters are lowered and just the space is dropped: "DejaVu Sans" becomes
  // "dejavusans".
  std::string folded;
  for (char c : name)
    if (c != ' ') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return folded;
}

// The request for a family (none: fontconfig's default) in a weight and slant, substituted as
// fontconfig does before matching.
PatternPtr Request(FcConfig* config, std::string_view family, bool bold, bool italic) {
  PatternPtr request(FcPatternCreate());
  if (!config || !request) return nullptr;
  // The view need not end in a zero byte, which fontconfig's C strings require, hence the copy.
  const std::string name(family);
  if (!name.empty()) FcPatternAddString(request.get(), FC_FAMILY, Bytes(name.c_str()));
  FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(request.get(), FC_SCALABLE, FcTrue);
  // The order matters: the configuration's rules edit the request first, then the defaults fill in
  // what is still unset.
  FcConfigSubstitute(config, request.get(), FcMatchPattern);
  FcDefaultSubstitute(request.get());
  return request;
}

// The face that fontconfig prepared for a request of that weight and slant.
FontMatch MatchOf(FcPattern* found, bool bold, bool italic) {
  FontMatch m;
  m.file = StringOf(found, FC_FILE);
  m.found = !m.file.empty();
  m.index = IntOf(found, FC_INDEX, 0);
  m.family = StringOf(found, FC_FAMILY);
  // The system configuration may mark a face for emboldening or shearing (and change its weight
  // or slant to what was asked): that is a face we must synthesize too.
  m.synthesizeBold = bold && (BoolOf(found, FC_EMBOLDEN) ||
                              IntOf(found, FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD);
  // Just an upright slant counts as lacking italic, so an oblique face is taken as it is. A face
  // that states no slant counts as upright, as one without a weight counts as regular above.
  m.synthesizeItalic =
      italic && (Sheared(found) || IntOf(found, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN);
  return m;
}

// A request and the faces fontconfig sorts for it.
struct SortedFaces {
  PatternPtr request;
  FontSetPtr faces;
};

// A face that does not say whether it is scalable passes, unlike in BoolOf, where a missing
// property is false.
bool Scalable(FcPattern* face) {
  FcBool v = FcTrue;
  return FcPatternGetBool(face, FC_SCALABLE, 0, &v) != FcResultMatch || v;
}

bool HasCharacter(FcPattern* face, char32_t cp) {
  FcCharSet* chars = nullptr;
  return FcPatternGetCharSet(face, FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
         FcCharSetHasChar(chars, cp);
}

}  // namespace

struct FontMatcher::Impl {
  using StyleKey = std::tuple<std::string, bool, bool>;
  ConfigPtr config = LoadConfig();
  LruCache<StyleKey, std::shared_ptr<SortedFaces>> sorted{kSortedCapacity};
  // The value is an optional so that "no face has this character" is remembered too and the faces
  // are not searched again for it.
  LruCache<std::tuple<std::string, bool, bool, char32_t>, std::optional<FontMatch>> fallbacks{
      kFallbackCapacity};

  // The reference points into an entry held by the cache, so use it before asking for another key.
  // A failed request or sort is stored as well, with faces null.
  const SortedFaces& Sorted(const StyleKey& key) {
    if (auto* known = sorted.Find(key)) return **known;
    auto faces = std::make_shared<SortedFaces>();
    const auto& [family, bold, italic] = key;
    faces->request = Request(config.get(), family, bold, italic);
    FcResult result = FcResultNoMatch;
    if (faces->request)
      faces->faces.reset(FcFontSort(config.get(), faces->request.get(), FcTrue, nullptr, &result));
    return *sorted.Put(key, std::move(faces));
  }

  std::optional<FontMatch> FindFallback(const StyleKey& key, char32_t cp) {
    const SortedFaces& s = Sorted(key);
    if (!s.faces) return std::nullopt;
    for (int i = 0; i < s.faces->nfont; ++i) {
      FcPattern* face = s.faces->fonts[i];
      if (!Scalable(face) || !HasCharacter(face, cp)) continue;
      // Sorted faces are raw font patterns. Preparing one merges in the request and applies the
      // configuration's font rules, which is where the emboldening or matrix that MatchOf reads
      // can come from.
      PatternPtr prepared(FcFontRenderPrepare(config.get(), s.request.get(), face));
      if (!prepared) continue;
      FontMatch m = MatchOf(prepared.get(), std::get<1>(key), std::get<2>(key));
      // A prepared face without a file name is passed over and the search goes on with the next
      // one.
      if (m.found) return m;
    }
    return std::nullopt;
  }
};

FontMatcher::FontMatcher() : impl_(std::make_unique<Impl>()) {}
FontMatcher::~FontMatcher() = default;

FontMatch FontMatcher::Match(std::string_view family, bool bold, bool italic) const {
  FcConfig* config = impl_->config.get();
  PatternPtr request = Request(config, family, bold, italic);
  if (!request) return {};
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(config, request.get(), &result));
  if (!found) return {};
  return MatchOf(found.get(), bold, italic);
}

std::optional<FontMatch> FontMatcher::Fallback(std::string_view family, bool bold, bool italic,
                                               char32_t cp) const {
  std::tuple<std::string, bool, bool, char32_t> key{std::string(family), bold, italic, cp};
  // A non-null pointer means the answer is known, even when the optional behind it is empty.
  if (auto* known = impl_->fallbacks.Find(key)) return *known;
  return impl_->fallbacks.Put(key, impl_->FindFallback({std::string(family), bold, italic}, cp));
}

bool FontMatcher::Installed(std::string_view family) const {
  FcConfig* config = impl_->config.get();
  const std::string name(family);
  PatternPtr request(FcPatternCreate());
  if (!config || !request || name.empty()) return false;
  // The pattern is left without substitution: the configuration's rules could add other families
  // to it, and the list would then no longer answer for this name alone. Listing is used because
  // matching gives a nearest face even for an unknown name.
  FcPatternAddString(request.get(), FC_FAMILY, Bytes(name.c_str()));
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config, request.get(), objects.get()), FcFontSetDestroy);
  if (fonts && fonts->nfont > 0) return true;
  // One of the aliases: <family>NAME</family> ahead of its <prefer>.
  const std::string_view aliases(kFontAliases);
  // Aliases are found by this exact text, so an entry in kFontAliases with its tag written
  // differently is not seen here.
  constexpr std::string_view kOpen = "<alias binding=\"strong\">";
  for (std::size_t at = aliases.find(kOpen); at != std::string_view::npos;
       at = aliases.find(kOpen, at + 1)) {
    // The 8 is the length of "<family>", so first stands at the name's first letter.
    const std::size_t first = aliases.find("<family>", at) + 8;
    const std::size_t last = aliases.find("</family>", first);
    if (Folded(aliases.substr(first, last - first)) == Folded(name)) return true;
  }
  return false;
}

}  // namespace vetrina
