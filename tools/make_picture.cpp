// make_picture: paints vetrina's background picture and writes it as a baseline JPEG.
//
//   make_picture OUT.jpg
//
// 1600 x 900: a sunset over a lake. The sky runs from deep indigo at the top through rose to a
// bright orange horizon; the sun stands left of the middle, a lighthouse on a rocky point stands
// at the right, three ridges of hills darken towards the viewer, and the lake below mirrors it all
// with ripples and a glittering path under the sun. A grassy bank fills the lower left corner. The
// picture is lopsided on purpose, so flips and mirrors show at a glance; the gradients show fades
// and grey, the stars, ripples and grass show blurs. Everything is procedural and deterministic.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr int kHorizon = 520;  // first row of water
constexpr int kQuality = 90;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

struct Image {
  std::vector<Rgb> pixels = std::vector<Rgb>(kWidth * kHeight);
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
  // Blends c over pixel (x, y) with coverage a; points outside are ignored.
  void Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || a <= 0) return;
    Rgb& p = at(x, y);
    p = Mix(p, c, std::min(a, 1.0));
  }
};

// Value noise on an integer lattice, smoothly interpolated; Fbm sums octaves of it.
double Hash(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0;
}

double Noise(double x, double y) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * sx;
  const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

double Fbm(double x, double y, int octaves) {
  double sum = 0, amp = 0.5;
  for (int o = 0; o < octaves; ++o, x *= 2.03, y *= 2.03, amp *= 0.5) sum += amp * Noise(x, y);
  return sum;
}

constexpr Rgb kZenith{22, 14, 64};
constexpr Rgb kHigh{92, 36, 120};
constexpr Rgb kRose{214, 72, 110};
constexpr Rgb kOrange{250, 142, 52};
constexpr Rgb kGlow{255, 214, 120};
constexpr double kSunX = 560, kSunY = 410, kSunRadius = 78;

Rgb SkyAt(double y) {
  const double t = y / kHorizon;
  if (t < 0.35) return Mix(kZenith, kHigh, Smooth(0.0, 0.35, t));
  if (t < 0.7) return Mix(kHigh, kRose, Smooth(0.35, 0.7, t));
  if (t < 0.9) return Mix(kRose, kOrange, Smooth(0.7, 0.9, t));
  return Mix(kOrange, kGlow, Smooth(0.9, 1.0, t));
}

void PaintSky(Image& img) {
  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double d = std::hypot(x - kSunX, (y - kSunY) * 1.25);
      const double glow = 0.55 * std::exp(-d / 230.0) + 0.25 * std::exp(-d / 60.0);
      img.at(x, y) = Mix(SkyAt(y), Rgb{255, 236, 180}, std::min(glow, 1.0));
    }
  }
}

// Stars, thinning out towards the horizon and towards the sun.
void PaintStars(Image& img) {
  std::uint32_t seed = 20121221u;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 900; ++i) {
    const int x = static_cast<int>(next() % kWidth);
    const int y = static_cast<int>(next() % (kHorizon * 45 / 100));
    const double fade =
        1.0 - Smooth(0.0, 0.45 * kHorizon, y) - 0.9 * std::exp(-std::abs(x - kSunX) / 250.0);
    const double bright = (0.35 + 0.65 * (next() % 1000) / 1000.0) * std::max(fade, 0.0);
    img.Blend(x, y, {255, 250, 235}, bright);
    if (bright > 0.7) {  // the brightest get a small cross
      for (int k : {-1, 1}) {
        img.Blend(x + k, y, {255, 250, 235}, bright * 0.45);
        img.Blend(x, y + k, {255, 250, 235}, bright * 0.45);
      }
    }
  }
}

void PaintSun(Image& img) {
  for (int y = static_cast<int>(kSunY - kSunRadius - 2); y <= kSunY + kSunRadius + 2; ++y) {
    for (int x = static_cast<int>(kSunX - kSunRadius - 2); x <= kSunX + kSunRadius + 2; ++x) {
      const double d = std::hypot(x - kSunX, y - kSunY);
      const double cover = 1.0 - Smooth(kSunRadius - 1.0, kSunRadius + 1.0, d);
      const Rgb disc = Mix(Rgb{255, 252, 225}, Rgb{255, 190, 80},
                           Smooth(0, kSunRadius, d) * (y - kSunY + kSunRadius) / (2 * kSunRadius));
      img.Blend(x, y, disc, cover);
    }
  }
}

// Thin bands of rose and gold cloud, brighter on the side that faces the sun.
void PaintClouds(Image& img) {
  for (int y = 60; y < kHorizon - 40; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double n = Fbm(x / 260.0, y / 26.0, 5);
      const double band = 0.5 + 0.5 * std::sin(y / 23.0 + 2.0 * Noise(x / 400.0, 3.7));
      const double a = Smooth(0.52, 0.75, n * band + 0.18) * 0.8;
      const double lit = std::exp(-std::hypot(x - kSunX, y - kSunY) / 500.0);
      img.Blend(x, y, Mix(Rgb{150, 60, 120}, Rgb{255, 190, 150}, lit), a);
    }
  }
}

struct Ridge {
  double base;   // mean height above the horizon, in pixels
  double rise;   // extra height towards the right edge
  double rough;  // height of the noise
  double scale;  // horizontal size of the noise
  double seed;
  Rgb colour;
};

double RidgeTop(const Ridge& r, int x) {
  const double u = static_cast<double>(x) / kWidth;
  return kHorizon - r.base - r.rise * u * u - r.rough * Fbm(x / r.scale, r.seed, 6);
}

void PaintRidge(Image& img, const Ridge& r) {
  for (int x = 0; x < kWidth; ++x) {
    const double top = RidgeTop(r, x);
    for (int y = std::max(0, static_cast<int>(top) - 1); y < kHorizon; ++y) {
      const double cover = Smooth(top - 0.5, top + 0.5, y);
      const double haze = Smooth(kHorizon - 60.0, kHorizon, y) * 0.35;
      const double grain = 0.9 + 0.2 * Fbm(x / 7.0, y / 7.0 + r.seed, 3);
      img.Blend(x, y, Mix(Scale(r.colour, grain), kOrange, haze), cover);
    }
  }
}

void PaintHills(Image& img) {
  PaintRidge(img, {40, 90, 90, 300, 1.5, {150, 70, 120}});
  PaintRidge(img, {10, 150, 70, 170, 7.25, {92, 38, 92}});
  PaintRidge(img, {-30, 210, 60, 90, 13.5, {40, 18, 50}});
}

// A white lighthouse with red bands on a dark point at the right, its lamp lit.
void PaintLighthouse(Image& img) {
  constexpr double cx = 1330, foot = kHorizon, height = 260;
  for (int y = static_cast<int>(foot - height - 40); y < kHorizon; ++y) {
    for (int x = 1230; x < 1440; ++x) {
      const double h = foot - y;  // height above the water
      const double rock = 34.0 - std::abs(x - cx) * 0.34 + 6.0 * Fbm(x / 9.0, 40.0, 4);
      if (h < rock) {
        img.Blend(x, y, Scale(Rgb{46, 30, 44}, 0.8 + 0.4 * Fbm(x / 4.0, y / 4.0, 3)), 1.0);
        continue;
      }
      const double half = 22.0 - 10.0 * h / height;  // the tower narrows upwards
      const double edge = 1.0 - Smooth(half - 0.7, half + 0.7, std::abs(x - cx));
      if (h < height && edge > 0) {
        const bool red = static_cast<int>((h - 20.0) / 38.0) % 2 == 1;
        const double shade = 0.55 + 0.45 * Smooth(-half, half, cx - x + half * 0.3);
        img.Blend(x, y, Scale(red ? Rgb{200, 40, 40} : Rgb{245, 236, 228}, shade), edge);
      }
      const double roof = h - height - 18.0;  // a dark cap over the lamp
      if (roof > 0 && roof < 16.0)
        img.Blend(x, y, {50, 26, 36}, 1.0 - Smooth(-0.7, 0.7, std::abs(x - cx) - 15.0 + roof));
      const double lamp = std::hypot(x - cx, (h - height - 9.0) * 1.1);
      img.Blend(x, y, {255, 244, 190}, 1.0 - Smooth(9.0, 11.0, lamp));
      img.Blend(x, y, {255, 230, 160}, 0.6 * std::exp(-lamp / 22.0));
    }
  }
}

// The lake mirrors the rows above the horizon, rippled, darkened and tinted towards blue.
void PaintLake(Image& img) {
  for (int y = kHorizon; y < kHeight; ++y) {
    const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
    for (int x = 0; x < kWidth; ++x) {
      const double wave = std::sin(y * 0.9 + 6.0 * Noise(x / 80.0, y / 6.0)) * (1.5 + 10.0 * depth);
      const int sx = std::clamp(static_cast<int>(x + wave * 0.6), 0, kWidth - 1);
      const int sy =
          std::clamp(2 * kHorizon - 1 - y + static_cast<int>(wave * 0.5), 0, kHorizon - 1);
      const Rgb mirrored = img.at(sx, sy);
      img.at(x, y) =
          Mix(Scale(mirrored, 0.82 - 0.25 * depth), Rgb{20, 40, 90}, 0.15 + 0.45 * depth);
    }
  }
}

// Broken horizontal glints under the sun and under the lamp.
void PaintGlitter(Image& img, double cx, double spread, double strength) {
  for (int y = kHorizon + 2; y < kHeight; ++y) {
    const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
    const double width = spread * (0.4 + 1.6 * depth);
    for (int x = static_cast<int>(cx - 3 * width); x < cx + 3 * width; ++x) {
      const double fall = std::exp(-std::pow((x - cx) / width, 2.0));
      const double spark = Smooth(0.62, 0.8, Noise(x / (6.0 + 20.0 * depth), y / 1.6));
      img.Blend(x, y, {255, 240, 190}, strength * fall * spark);
    }
  }
}

// A grassy bank in the lower left corner, with blades against the water.
void PaintBank(Image& img) {
  for (int x = 0; x < 700; ++x) {
    const double u = x / 700.0;
    const double top = kHeight - 150.0 * (1.0 - u * u) - 14.0 * Fbm(x / 30.0, 2.0, 4);
    for (int y = std::max(0, static_cast<int>(top) - 1); y < kHeight; ++y)
      img.Blend(x, y, Scale(Rgb{24, 36, 22}, 0.8 + 0.4 * Fbm(x / 5.0, y / 5.0, 3)),
                Smooth(top - 0.5, top + 0.5, y));
  }
  std::uint32_t seed = 1429u;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 1400; ++i) {
    const double x0 = next() % 720;
    const double u = x0 / 700.0;
    const double y0 = kHeight - 150.0 * (1.0 - u * u) + 6.0;
    const double len = 20.0 + (next() % 70) * (1.0 - u * 0.7);
    const double lean = ((next() % 200) / 100.0 - 0.8) * 0.5;
    const Rgb colour = Mix(Rgb{30, 50, 26}, Rgb{120, 110, 50}, (next() % 100) / 250.0);
    for (double s = 0; s < len; s += 0.5) {
      const double t = s / len;
      const double x = x0 + lean * s * t * 1.5;
      img.Blend(static_cast<int>(x), static_cast<int>(y0 - s), colour, 1.0 - 0.4 * t);
      img.Blend(static_cast<int>(x) + 1, static_cast<int>(y0 - s), colour, (1.0 - t) * 0.5);
    }
  }
}

Image Paint() {
  Image img;
  PaintSky(img);
  PaintStars(img);
  PaintClouds(img);
  PaintSun(img);
  PaintHills(img);
  PaintLighthouse(img);
  PaintLake(img);
  PaintGlitter(img, kSunX, 40.0, 0.9);
  PaintGlitter(img, 1330.0, 8.0, 0.6);
  PaintBank(img);
  return img;
}

std::vector<JSAMPLE> RgbBytes(const Image& img) {
  std::vector<JSAMPLE> bytes;
  bytes.reserve(img.pixels.size() * 3);
  for (const Rgb& p : img.pixels)
    for (double v : {p.r, p.g, p.b})
      bytes.push_back(static_cast<JSAMPLE>(std::clamp(std::lround(v), 0L, 255L)));
  return bytes;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A libjpeg compressor that is destroyed with its owner.
struct Compressor {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  Compressor() {
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
  }
  ~Compressor() { jpeg_destroy_compress(&info); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

bool WriteJpeg(const char* path, const Image& img) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "wb"));
  if (!file) return false;
  std::vector<JSAMPLE> bytes = RgbBytes(img);
  Compressor c;
  jpeg_stdio_dest(&c.info, file.get());
  c.info.image_width = kWidth;
  c.info.image_height = kHeight;
  c.info.input_components = 3;
  c.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, kQuality, TRUE);
  c.info.optimize_coding = TRUE;
  jpeg_start_compress(&c.info, TRUE);
  while (c.info.next_scanline < c.info.image_height) {
    JSAMPROW row = &bytes[static_cast<std::size_t>(c.info.next_scanline) * kWidth * 3];
    jpeg_write_scanlines(&c.info, &row, 1);
  }
  jpeg_finish_compress(&c.info);
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture OUT.jpg\n");
    return 2;
  }
  if (!WriteJpeg(argv[1], Paint())) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
