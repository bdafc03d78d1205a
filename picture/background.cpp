// vetrina: DrawBackground, the picture behind every frame.
//
// The window is cleared to black within its clip, then PictureBitmap is copied or stretched onto
// it for the ScrollType, driven by the position o = BackgroundOffsetY (W x H: the picture's size
// from the pixel buffer, dw x dh: the desktop, xc = (dw - W) / 2, yc = (dh - H) / 2):
//    0      copy (0, o)-(W, dh + o) to (0, 0), then (0, 0)-(W, o) to (0, H - o)
//    1      the same at (xc, 0) and (xc, H - o) when H > dh; otherwise at (xc, yc) and
//           (xc, yc + H + 1 - o), one black row between the picture's end and its repeated top
//   -1      stretch (0, o)-(W, H - o) onto (0, 0)-(dw, dh)
//   -2      stretch (o, o)-(W, H - o) likewise
//   -3      stretch (o, o)-(W - o, H - o) likewise
// Corners are inclusive; floating coordinates are rounded half to even. A reversed rectangle
// copies rows from its first corner downwards, and a reversed band is stretched mirrored; both
// follow from the facility's Copy and Stretch. The position then moves on by 2 and goes back to 0
// once it passes H, in every frame, whatever the type.
#include "picture/picture.h"

namespace vetrina {

namespace {

std::int32_t R(double v) { return RoundHalfEven(v); }

void DrawPicture(GraphicWindow& gw, Handle picture, std::int32_t scrollType, double o, double w,
                 double h, double dw, double dh) {
  const double xc = (dw - w) / 2, yc = (dh - h) / 2;
  const auto band = [&](double left, double right) {
    gw.Stretch(picture, R(left), R(o), R(right), R(h - o), 0, 0, R(dw), R(dh), kPlainCopy,
               kHalftone);
  };
  switch (scrollType) {
    case 0:
      gw.Copy(picture, 0, R(o), R(w), R(dh + o), 0, 0);
      gw.Copy(picture, 0, 0, R(w), R(o), 0, R(h - o));
      break;
    case 1:
      if (h > dh) {
        gw.Copy(picture, 0, R(o), R(w), R(dh + o), R(xc), 0);
        gw.Copy(picture, 0, 0, R(w), R(o), R(xc), R(h - o));
      } else {
        gw.Copy(picture, 0, R(o), R(w), R(dh + o), R(xc), R(yc));
        gw.Copy(picture, 0, 0, R(w), R(o), R(xc), R(yc + h + 1 - o));
      }
      break;
    case -1:
      band(0, w);
      break;
    case -2:
      band(o, w);
      break;
    case -3:
      band(o, w - o);
      break;
    default:
      break;
  }
}

}  // namespace

void DrawBackground(Scene& scene, Handle window, const PixelBuffer& pixels,
                    std::int32_t scrollType) {
  const std::int32_t w = pixels.Width(), h = pixels.Height();
  GraphicWindow& gw = scene.window;
  gw.Attach(window, true);
  gw.Clear(0);
  gw.Sleep(10);
  const float o = scene.BackgroundOffsetY;
  DrawPicture(gw, scene.PictureBitmap, scrollType, o, w, h, scene.DesktopWidth,
              scene.DesktopHeight);
  scene.BackgroundOffsetY = o + 2;
  if (static_cast<float>(h) < scene.BackgroundOffsetY) scene.BackgroundOffsetY = 0;
}

}  // namespace vetrina
