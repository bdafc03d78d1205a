// Text drawing. BM_DrawLine draws one line of 60 characters at 18 points in the face that
// "Charlemagne std" maps to onto a 1920 x 1080 canvas (font made once); BM_SdlTtfLine renders the
// same line with SDL2_ttf's TTF_RenderText_Blended from the same file at the same size and
// weight, the peer. BM_ItemFrame is the presentation's per-frame pattern for a long band: make
// the font, draw 1390 characters one call each with its own colour from an x where most fall off
// the screen, release the font; BM_ItemFrameTurned does the same with the rocking angle moving
// one step a frame. BM_BlendKernels/k blends the glyph images of that line, turned 15 degrees
// at 26 points, with blender k alone (0 AVX-512, 1 AVX2, 2 SSE2, 3 scalar).
#include <SDL2/SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "gfx/font_match.h"
#include "gfx/glyph_blend.h"
#include "gfx/glyph_cache.h"
#include "gfx/text.h"

namespace vetrina {
namespace {

const std::string kLine = "Ogni cosa ha il suo tempo, e il tempo di ogni cosa passa: 12";
constexpr std::int32_t kWidth = 1920, kHeight = 1080;

FontRequest Charlemagne(std::int32_t points, std::int32_t angle = 0) {
  FontRequest r;
  r.face = "Charlemagne std";
  r.points = points;
  r.style = kBold;
  r.angle = angle;
  return r;
}

void BM_DrawLine(benchmark::State& state) {
  FontBook book;
  Canvas canvas(kWidth, kHeight, 0x203040);
  const std::uint32_t font = book.New(Charlemagne(18));
  for (auto _ : state) {
    book.Draw(font, canvas, canvas.Bounds(), 100, 500, kLine, 0xFFFFFF);
    benchmark::ClobberMemory();
  }
  book.Release(font);
}
BENCHMARK(BM_DrawLine)->Unit(benchmark::kMicrosecond);

void BM_SdlTtfLine(benchmark::State& state) {
  const FontMatch match = FontMatcher().Match("Charlemagne std", true, false);
  if (TTF_Init() != 0) {
    state.SkipWithError("TTF_Init failed");
    return;
  }
  // 18 points at 96 dots per inch, as FontBook sizes it.
  TTF_Font* font = TTF_OpenFontIndexDPI(match.file.c_str(), 18, match.index, 96, 96);
  if (!font) {
    state.SkipWithError("TTF_OpenFont failed");
    TTF_Quit();
    return;
  }
  if (match.synthesizeBold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  for (auto _ : state) {
    SDL_Surface* s = TTF_RenderText_Blended(font, kLine.c_str(), SDL_Color{255, 255, 255, 255});
    benchmark::DoNotOptimize(s);
    SDL_FreeSurface(s);
  }
  TTF_CloseFont(font);
  TTF_Quit();
}
BENCHMARK(BM_SdlTtfLine)->Unit(benchmark::kMicrosecond);

// The prose band: 1390 characters, drawn one at a time with a colour ramp.
void ItemFrames(benchmark::State& state, bool turned) {
  FontBook book;
  Canvas canvas(kWidth, kHeight, 0x203040);
  std::string text;
  while (text.size() < 1390) text += kLine + " ";
  text.resize(1390);
  std::int32_t frame = 0;
  for (auto _ : state) {
    const std::int32_t angle = turned ? (frame++ % 200) - 100 : 0;
    const std::uint32_t font = book.New(Charlemagne(18, angle));
    double x = -8000, y = 900;
    std::uint32_t colour = 0;
    for (char c : text) {
      const PenMove m =
          book.Draw(font, canvas, canvas.Bounds(), x, y, std::string_view(&c, 1), colour);
      x += m.dx, y += m.dy;
      colour = (colour + 0x030201) & 0xFFFFFF;
    }
    book.Release(font);
    benchmark::ClobberMemory();
  }
}

void BM_ItemFrame(benchmark::State& state) { ItemFrames(state, false); }
BENCHMARK(BM_ItemFrame)->Unit(benchmark::kMicrosecond);

void BM_ItemFrameTurned(benchmark::State& state) { ItemFrames(state, true); }
BENCHMARK(BM_ItemFrameTurned)->Unit(benchmark::kMicrosecond);

// The line's glyphs at their pixel positions along a baseline turned by angle.
struct PlacedGlyph {
  std::int32_t x, y;
  CoverageImage image;
};

std::vector<PlacedGlyph> TurnedLineGlyphs(FontInstance& inst) {
  std::vector<PlacedGlyph> out;
  double x = 200, y = 700;
  for (char ch : kLine) {
    const auto byte = static_cast<std::uint8_t>(ch);
    const double fx = std::floor(x), fy = std::floor(y);
    const auto bin = [](double v) {
      return static_cast<std::int32_t>(v * FontInstance::kBins) % FontInstance::kBins;
    };
    const GlyphImage& g = inst.Glyph(byte, bin(x - fx), bin(y - fy));
    if (g.width > 0)
      out.push_back({static_cast<std::int32_t>(fx) + g.left, static_cast<std::int32_t>(fy) + g.top,
                     CoverageImage{g.coverage, g.width, g.height, g.spans}});
    x += inst.Advance(byte) * inst.Cos();
    y -= inst.Advance(byte) * inst.Sin();
  }
  return out;
}

void BM_BlendKernels(benchmark::State& state) {
  const auto kernel = static_cast<BlendKernel>(state.range(0));
  if (!HasBlendKernel(kernel)) {
    state.SkipWithError("the processor lacks this blender");
    return;
  }
  const FontMatch match = FontMatcher().Match("Charlemagne std", true, false);
  GlyphCache cache;
  const auto inst = cache.Instance(
      InstanceKey{match.file, match.index, FontEmPixels(26), 150, match.synthesizeBold, false});
  if (!inst) {
    state.SkipWithError("no font");
    return;
  }
  const std::vector<PlacedGlyph> glyphs = TurnedLineGlyphs(*inst);
  Canvas canvas(kWidth, kHeight, 0x203040);
  std::uint32_t colour = 0xF0E0C0;
  for (auto _ : state) {
    for (const PlacedGlyph& g : glyphs)
      BlendCoverage(canvas, canvas.Bounds(), g.x, g.y, g.image, colour, kernel);
    colour ^= 0xB0A080;  // the ink changes, so the canvas does not settle on one colour
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlendKernels)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
