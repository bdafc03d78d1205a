// vetrina: the frame steps that every scroll renderer shares, and the renderers themselves.
//
// A renderer runs, in this order: EnterItem (false: a finished one-pass item, return at once,
// nothing drawn, no font made, no key read); AttachItemTarget (the main window in deferred mode,
// its client size read anew every frame); SelectItemFont (ItemFont, made anew every frame);
// its own measuring, drawing and move; CloseItem (default font back, ItemFont released, the
// pending key taken: Escape sets the scene's QuitRequest, any other key goes to the scene's
// PendingKey, where the frame loop's next tick acts on it).
//
// ItemFont: the face is fontFace without leading and trailing spaces, at most 31 characters;
// points |fontSize| (0 means 8); style fontStyle; character set, pitch and family 0; escapement
// and orientation RockingAngle: 100 x sin(offset / 100) tenths of a degree, rounded half to even,
// when fontSize < 0, else 0.
//
// Horizontal items: BandTop is the top y of the band for a lower-cased placement letter ('a':
// h, 'c': (H - h) / 2 rounded, 'b': H - 2h, any other: 0). DrawLeadingCopy draws the text at
// x = offset with its shadow (when shadowColour >= 0) one pixel right and down; DrawTrailingCopy
// draws it at x2 with its shadow one pixel down only. x values are rounded half to even.
// OpenBand does a horizontal frame's shared steps after the entry step: the drawing target,
// ItemFont, the text's width w and the band's top y, with the client width W.
//
// Vertical items: HeightColours gives c1 and c2 of a line whose top is at y on a client height
// H, from t = 2 y / H in single precision: c1 bytes (round(1 - t), round(255 (1 - t)) twice),
// c2 all three bytes round(255 (t - 1)), each clamped to 0..255. PlaceLine gives the x of a line
// of width wi and of its shadow for a lower-cased placement letter ('s': 10 and 11; 'c':
// xc = (round(W) - round(wi)) / 2 cut towards zero, and xc + 1; 'd': W - wi and W + 1 - wi,
// rounded; any other: not drawn). DrawLineColumn lays out lines 1 to n with line i's top at
// (H - offset) + (i - 1) x h, h the height every line measures (the font's cell): it stops at
// the first line whose top is at or below H, skips lines with top <= -h, and draws the others
// where PlaceLine puts them, the shadow in c2 first when shadowColour >= 0; c1 is the item's
// own colour when that is negative and plainAllowed. Only the lines drawn are measured. It
// returns h (0 when n < 1).
//
// ItemLetter lower-cases a one-character direction or placement field ('\0' for none).
// ScrollLeft, ScrollRight (one text) and ScrollUp, ScrollDown (a line list) move and draw one
// item for one frame; placement is the item's placement field, lower-cased by the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/scene.h"
#include "scene/scroll_item.h"

namespace vetrina {

bool EnterItem(ScrollItem& item);
RealSize AttachItemTarget(Scene& scene);

std::int32_t RockingAngle(const ScrollItem& item);
FontRequest ItemFontRequest(const ScrollItem& item);
Handle SelectItemFont(GraphicWindow& window, const ScrollItem& item);
// The default font selected again and font released (also the early end of a one-pass item).
void DropItemFont(GraphicWindow& window, Handle font);
void CloseItem(Scene& scene, Handle font);

char ItemLetter(std::string_view field);

struct LineColours {
  std::int32_t c1 = 0, c2 = 0;
};
LineColours HeightColours(double y, double H);
struct ColumnPlace {
  bool drawn = false;
  std::int32_t x = 0, shadowX = 0;
};
ColumnPlace PlaceLine(char placement, double W, double wi);
double DrawLineColumn(GraphicWindow& window, const LineList& lines, std::int32_t n, char placement,
                      const ScrollItem& item, RealSize client, bool plainAllowed);

std::int32_t BandTop(char placement, std::int32_t h, std::int32_t H);
struct BandFrame {
  Handle font = 0;
  double W = 0, w = 0;
  std::int32_t y = 0;
};
BandFrame OpenBand(Scene& scene, std::string_view text, std::string_view placement,
                   const ScrollItem& item);
void DrawLeadingCopy(GraphicWindow& window, const ScrollItem& item, std::string_view text,
                     std::int32_t y);
void DrawTrailingCopy(GraphicWindow& window, const ScrollItem& item, std::string_view text,
                      double x2, std::int32_t y);

void ScrollLeft(Scene& scene, const std::string& text, std::string_view placement,
                ScrollItem& item);
void ScrollRight(Scene& scene, const std::string& text, std::string_view placement,
                 ScrollItem& item);
void ScrollUp(Scene& scene, const LineList& lines, std::string_view placement, ScrollItem& item);
void ScrollDown(Scene& scene, const LineList& lines, std::string_view placement, ScrollItem& item);

}  // namespace vetrina
