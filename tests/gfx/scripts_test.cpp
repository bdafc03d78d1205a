// Texts in other scripts: UTF-8 read character by character, and the characters a face lacks
// drawn from a face that has them, as FreeType itself renders them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/font_match.h"
#include "gfx/text.h"
#include "system/utf8.h"
#include "tests/gfx/text_fixtures.h"

namespace vetrina {
namespace {

using namespace test;

TEST(Utf8, ValidSequencesAreCodePointsAndOtherBytesWindows1252) {
  struct Case {
    std::string text;
    std::u32string characters;
  };
  const Case cases[] = {
      {"a\xCE\xA9\xD0\xB6\xE4\xBD\xA0\xF0\x9F\x98\x80", U"a\u03A9\u0436\u4F60\U0001F600"},
      {"\x80\x9F", U"\u20AC\u0178"},                      // lone bytes: the code page
      {"\xE9t\xE9", U"\u00E9t\u00E9"},                    // a Latin-1 text stays readable
      {"\xE4\xBD", U"\u00E4\u00BD"},                      // a cut sequence
      {"\xC0\xAF", U"\u00C0\u00AF"},                      // overlong
      {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\u00F4\u0090\u20AC\u20AC"},  // past U+10FFFF
      {"\xE2\x82\xAC!", U"\u20AC!"},
      {"0123456789abcdef\xCE\xA9 0123456789\x80", U"0123456789abcdef\u03A9 0123456789\u20AC"},
  };
  for (const Case& c : cases) {
    std::u32string read;
    for (std::size_t at = 0; at < c.text.size();) read += NextCharacter(c.text, at);
    EXPECT_EQ(read, c.characters) << c.text;
    EXPECT_EQ(CountCharacters(c.text), c.characters.size()) << c.text;
  }
}

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// A face file opened by FreeType at an em, on a library of its own.
class ReferenceFace {
 public:
  ReferenceFace(const FontMatch& m, std::int32_t em) {
    FT_Library l = nullptr;
    FT_Face f = nullptr;
    if (FT_Init_FreeType(&l) != 0) return;
    library_.reset(l);
    if (FT_New_Face(l, m.file.c_str(), m.index, &f) != 0) return;
    face_.reset(f);
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em));
  }
  FT_Face get() const { return face_.get(); }
  std::int32_t Ascent() const {
    return static_cast<std::int32_t>((face_->size->metrics.ascender + 63) >> 6);
  }
  // Blends the glyph of cp in white with its pen at (pen, baseline); returns its advance.
  std::int32_t Draw(Canvas& c, std::int32_t pen, std::int32_t baseline, char32_t cp) const {
    FT_Face f = face_.get();
    EXPECT_NE(FT_Get_Char_Index(f, cp), 0u)
        << "the reference face lacks " << std::hex << static_cast<std::uint32_t>(cp);
    if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) return 0;
    const FT_Bitmap& b = f->glyph->bitmap;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(b.rows); ++y) {
      for (std::int32_t x = 0; x < static_cast<std::int32_t>(b.width); ++x) {
        const std::int32_t cx = pen + f->glyph->bitmap_left + x;
        const std::int32_t cy = baseline - f->glyph->bitmap_top + y;
        const std::int32_t a = b.buffer[y * b.pitch + x];
        if (cx >= 0 && cy >= 0 && cx < c.Width() && cy < c.Height())
          c.At(cx, cy) = Over(c.At(cx, cy), kInk, a);
      }
    }
    return static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
  }

 private:
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library_;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face_;
};

// Each piece of a text with the family whose face should draw it.
struct Piece {
  std::string text;
  std::string family;
};

TEST(OtherScripts, EachCharacterIsFreeTypesGlyphFromAFaceThatHasIt) {
  // DejaVu has Greek and Cyrillic; the CJK characters come from the CJK face (WenQuanYi), which
  // has Greek too but no Armenian, which DejaVu has. The cell is the asked face's.
  struct Case {
    std::string face;
    std::int32_t points;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"DejaVu Sans",
       20,
       {{"Καλημέρα ", "DejaVu Sans"},
        {"Добрый вечер ", "DejaVu Sans"},
        {"你好，世界", "WenQuanYi Micro Hei"},
        {" ok", "DejaVu Sans"}}},
      {"Linux Libertine O", 16, {{"Ναι ", "Linux Libertine O"}, {"日本語", "WenQuanYi Micro Hei"}}},
      {"WenQuanYi Micro Hei", 14, {{"漢字 ψ ", "WenQuanYi Micro Hei"}, {"Բարև", "DejaVu Sans"}}},
  };
  FontMatcher matcher;
  for (const Case& c : cases) {
    const std::int32_t em = FontEmPixels(c.points);
    const ReferenceFace asked(matcher.Match(c.face, false, false), em);
    ASSERT_TRUE(asked.get()) << c.face;
    Canvas want(640, 60, 0), got(640, 60, 0);
    std::string text;
    std::int32_t pen = 5;
    for (const Piece& p : c.pieces) {
      const FontMatch m = matcher.Match(p.family, false, false);
      ASSERT_EQ(m.family, p.family) << "installed?";
      const ReferenceFace face(m, em);
      for (std::size_t at = 0; at < p.text.size();)
        pen += face.Draw(want, pen, 10 + asked.Ascent(), NextCharacter(p.text, at));
      text += p.text;
    }
    ScopedFont f(Request(c.face, c.points));
    Book().Draw(f.handle, got, got.Bounds(), 5, 10, text, kInk);
    EXPECT_GT(InkOf(got, got.Bounds()).count, 200) << text;
    EXPECT_TRUE(std::equal(got.Data(), got.Data() + 640 * 60, want.Data())) << text;
    EXPECT_EQ(Measure(f.handle, text).width, pen - 5) << text;
  }
}

TEST(OtherScripts, AFallbackFaceKeepsTheStyleAndTheAngle) {
  // Bold DejaVu's CJK characters are WenQuanYi's synthesized bold; turned a quarter, they are the
  // same pixels as WenQuanYi's own bold font turned so, once the two cells' ascents are allowed
  // for (along x, at this angle).
  const std::string cjk = "你好";
  ScopedFont dejaVu(Request("DejaVu Sans", 18, kBold, 900));
  ScopedFont wqy(Request("WenQuanYi Micro Hei", 18, kBold, 900));
  ScopedFont plain(Request("DejaVu Sans", 18, 0, 900));
  EXPECT_EQ(Measure(dejaVu.handle, cjk).width, Measure(wqy.handle, cjk).width);
  EXPECT_GT(Measure(dejaVu.handle, cjk).width, Measure(plain.handle, cjk).width);
  FontMatcher matcher;
  const std::int32_t em = FontEmPixels(18);
  const std::int32_t shift =
      ReferenceFace(matcher.Match("DejaVu Sans", true, false), em).Ascent() -
      ReferenceFace(matcher.Match("WenQuanYi Micro Hei", true, false), em).Ascent();
  Canvas a(100, 120, kPaper), b(100, 120, kPaper);
  Book().Draw(dejaVu.handle, a, a.Bounds(), 20, 100, cjk, kInk);
  Book().Draw(wqy.handle, b, b.Bounds(), 20 + shift, 100, cjk, kInk);
  EXPECT_GT(InkOf(a, a.Bounds()).count, 100);
  EXPECT_TRUE(std::equal(a.Data(), a.Data() + 100 * 120, b.Data()));
}

TEST(OtherScripts, ACharacterNoFaceHasIsTheMissingGlyph) {
  // U+0378 and U+0379 are unassigned: both draw the face's own missing glyph, and take its width.
  ScopedFont f(Request("DejaVu Sans", 20));
  Canvas a(60, 60, kPaper), b(60, 60, kPaper);
  Book().Draw(f.handle, a, a.Bounds(), 5, 5, "\u0378", kInk);
  Book().Draw(f.handle, b, b.Bounds(), 5, 5, "\u0379", kInk);
  EXPECT_GT(InkOf(a, a.Bounds()).count, 20);
  EXPECT_TRUE(std::equal(a.Data(), a.Data() + 60 * 60, b.Data()));
  EXPECT_GT(Measure(f.handle, "\u0378").width, 0);
}

}  // namespace
}  // namespace vetrina
