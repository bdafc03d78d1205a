/*
 * Checks filling, copying and stretching on canvases, together with the span and size rules they
 * rest on. Small cases spell out the expected words, with a filler colour showing which pixels
 * were left alone. Larger stretches take pseudo-random sources from fixed seeds and are held
 * against Reference, a slow area average in doubles, within a tolerance. The vector kernels are
 * instead held word for word against the scalar ones, so a change in scalar rounding has to be
 * made in the vector kernels as well.
 */
#include "gfx/canvas_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vetrina {
namespace {

using Words = std::vector<std::uint32_t>;
// Destinations are filled with this before drawing, so a pixel that still holds it counts as not
// drawn. Its byte 3 is 0, like that of the drawn results.
constexpr std::uint32_t kUntouched = 0xEEEEEE;

// Takes the words row by row from the top left. There must be no more than w * h of them, since
// the loop writes through Data() without a check.
Canvas MakeCanvas(std::int32_t w, std::int32_t h, const Words& words) {
  Canvas c(w, h);
  for (std::size_t i = 0; i < words.size(); ++i) c.Data()[i] = words[i];
  return c;
}

Words WordsOf(const Canvas& c) {
  // Reads the canvas as one unbroken run of rows. The width is widened before multiplying so that
  // the product is formed in size_t.
  return Words(c.Data(), c.Data() + static_cast<std::size_t>(c.Width()) * c.Height());
}

// Repeats v in the three low bytes, so Grey(10) is 0x0A0A0A; v must stay below 256 or it spills
// into the next channel.
constexpr std::uint32_t Grey(std::uint32_t v) { return v * 0x010101u; }

TEST(Fill, PaintsOnlyTheClipCutToTheCanvas) {
  Canvas c(4, 3, kUntouched);
  // The right and bottom edges of a Rect are exclusive: this one covers row 1 only, and its
  // columns 1 to 8 are cut to 1 to 3, which are words 5 to 7.
  Fill(c, {1, 1, 9, 2}, 0x123456);
  const std::uint32_t u = kUntouched, f = 0x123456;
  EXPECT_EQ(WordsOf(c), (Words{u, u, u, u, u, f, f, f, u, u, u, u}));
  Fill(c, {-5, -5, 0, 9}, 0);  // nothing of it lies on the canvas
  EXPECT_EQ(c.At(0, 0), kUntouched);
}

TEST(CopyRect, CutsToSourceAndClip) {
  const Canvas src = MakeCanvas(3, 2, {1, 2, 3, 4, 5, 6});
  // dx, dy is where the copy lands, and sx, sy where it is read. Cutting the left or top of one
  // side must move the other along: with the clip {2, 1, 3, 3} the only pixel drawn is (2, 1), and
  // it takes source pixel (2, 1), the 6. The far away case uses 2 to the power 40, whose low 32
  // bits are 0, so a coordinate narrowed to 32 bits would draw the source at the left edge.
  struct Case {
    std::string name;
    Rect clip;
    std::int64_t dx, dy, sx, sy, w, h;
    Words expected;  // a 4 x 3 destination
  };
  const std::uint32_t u = kUntouched;
  const std::vector<Case> cases = {
      {"whole source", {0, 0, 4, 3}, 1, 1, 0, 0, 3, 2, {u, u, u, u, u, 1, 2, 3, u, 4, 5, 6}},
      {"source left of its canvas brings nothing",
       {0, 0, 4, 3},
       0,
       0,
       -2,
       0,
       4,
       1,
       {u, u, 1, 2, u, u, u, u, u, u, u, u}},
      {"rows below the source bring nothing",
       {0, 0, 4, 3},
       0,
       0,
       0,
       1,
       3,
       5,
       {4, 5, 6, u, u, u, u, u, u, u, u, u}},
      {"clip cuts and moves the source along",
       {2, 1, 3, 3},
       0,
       0,
       0,
       0,
       3,
       2,
       {u, u, u, u, u, u, 6, u, u, u, u, u}},
      {"clip inside the copy",
       {1, 1, 3, 2},
       0,
       0,
       0,
       0,
       3,
       2,
       {u, u, u, u, u, 5, 6, u, u, u, u, u}},
      {"far away", {0, 0, 4, 3}, 1LL << 40, 0, 0, 0, 3, 2, {u, u, u, u, u, u, u, u, u, u, u, u}},
  };
  for (const Case& c : cases) {
    Canvas dst(4, 3, kUntouched);
    CopyRect(dst, c.clip, c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(WordsOf(dst), c.expected) << c.name;
  }
}

TEST(CopyRect, OverlappingCopyWithinOneCanvasReadsTheOriginal) {
  // The directions differ in sign because a plain loop that is right for a move down or right
  // overwrites its source on a move up or left, and the reverse. Moves by 2 also push one row or
  // column off the canvas.
  for (const auto& [dx, dy] : {std::pair{1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {0, 2}, {2, 0}}) {
    Words words(5 * 5);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i);
    Canvas c = MakeCanvas(5, 5, words);
    Canvas expected = c;
    // The expected picture is read from this separate copy, where source and destination cannot
    // overlap.
    const Canvas before = c;
    CopyRect(expected, c.Bounds(), 1 + dx, 1 + dy, before, 1, 1, 3, 3);
    CopyRect(c, c.Bounds(), 1 + dx, 1 + dy, c, 1, 1, 3, 3);
    EXPECT_EQ(WordsOf(c), WordsOf(expected)) << dx << "," << dy;
  }
}

// Corners are inclusive and a Span is half open, so the length is last - first + 1. When that is
// negative the span runs back from the first corner: 538 - 541 + 1 = -2 gives [539, 541),
// reversed, without row 541 or 538. Corners 540 and 539 give length 0.
TEST(SpanFromCorners, ExtentRule) {
  EXPECT_EQ(SpanFromCorners(0, 1079), (Span{0, 1080, false}));
  EXPECT_EQ(SpanFromCorners(541, 538), (Span{539, 541, true}));  // rows 539 and 540, mirrored
  EXPECT_EQ(SpanFromCorners(540, 539).Length(), 0);
  // The full 32-bit range has 2 to the power 32 values, so the length needs 64 bits.
  EXPECT_EQ(SpanFromCorners(-2147483648LL, 2147483647LL).Length(), 1LL << 32);
}

TEST(StretchRect, SmallCases) {
  // The spans set the scale and may reach beyond their canvases; what lies outside is cut without
  // changing the scale. In the last case the destination [-2, 2) is four wide, so each source
  // pixel covers two columns, and the visible columns 0 and 1 both show the second. In the
  // mirrored case beyond the canvas, columns 0 and 1 would come from source columns 3 and 2, which
  // do not exist, and stay untouched.
  struct Case {
    std::string name;
    std::int32_t sw, sh;
    Words src;
    Span sx, sy;
    std::int32_t dw, dh;
    Span dx, dy;
    Words expected;
  };
  const std::uint32_t u = kUntouched;
  // Pairs average to 15 and 40. The uneven last step makes a wrong grouping of pixels show.
  const Words grey4 = {Grey(10), Grey(20), Grey(30), Grey(50)};
  const std::vector<Case> cases = {
      {"4 x 1 onto 2 x 1 gives the means",
       4,
       1,
       grey4,
       {0, 4},
       {0, 1},
       2,
       1,
       {0, 2},
       {0, 1},
       {Grey(15), Grey(40)}},
      {"channels average on their own",
       2,
       1,
       {0x102030, 0x405060},
       {0, 2},
       {0, 1},
       1,
       1,
       {0, 1},
       {0, 1},
       {0x283848}},
      {"2 x 2 onto 4 x 4 replicates",
       2,
       2,
       {1, 2, 3, 4},
       {0, 2},
       {0, 2},
       4,
       4,
       {0, 4},
       {0, 4},
       {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      {"reversed source mirrors in x",
       3,
       1,
       {1, 2, 3},
       {0, 3, true},
       {0, 1},
       3,
       1,
       {0, 3},
       {0, 1},
       {3, 2, 1}},
      {"reversed destination mirrors in y",
       1,
       3,
       {1, 2, 3},
       {0, 1},
       {0, 3},
       1,
       3,
       {0, 1},
       {0, 3, true},
       {3, 2, 1}},
      {"both reversed do not mirror",
       3,
       1,
       {1, 2, 3},
       {0, 3, true},
       {0, 1},
       3,
       1,
       {0, 3, true},
       {0, 1},
       {1, 2, 3}},
      {"mirrored magnification",
       2,
       1,
       {1, 2},
       {0, 2, true},
       {0, 1},
       4,
       1,
       {0, 4},
       {0, 1},
       {2, 2, 1, 1}},
      {"source left of its canvas leaves the destination",
       2,
       1,
       {1, 2},
       {-2, 2},
       {0, 1},
       4,
       1,
       {0, 4},
       {0, 1},
       {u, u, 1, 2}},
      {"mirrored source beyond its canvas leaves the other end",
       2,
       1,
       {1, 2},
       {0, 4, true},
       {0, 1},
       4,
       1,
       {0, 4},
       {0, 1},
       {u, u, 2, 1}},
      {"an empty source span draws nothing",
       2,
       1,
       {1, 2},
       {1, 1},
       {0, 1},
       2,
       1,
       {0, 2},
       {0, 1},
       {u, u}},
      {"an empty destination span draws nothing",
       2,
       1,
       {1, 2},
       {0, 2},
       {0, 1},
       2,
       1,
       {0, 2},
       {0, 0},
       {u, u}},
      {"destination cut by the canvas",
       2,
       1,
       {1, 2},
       {0, 2},
       {0, 1},
       2,
       1,
       {-2, 2},
       {0, 1},
       {2, 2}},
  };
  for (const Case& c : cases) {
    const Canvas src = MakeCanvas(c.sw, c.sh, c.src);
    Canvas dst(c.dw, c.dh, kUntouched);
    StretchRect(dst, dst.Bounds(), c.dx, c.dy, src, c.sx, c.sy);
    EXPECT_EQ(WordsOf(dst), c.expected) << c.name;
  }
}

// The exact area average of channel `shift` over the source area under one output pixel.
double Reference(const Canvas& src, Span sx, Span sy, Span dx, Span dy, std::int32_t x,
                 std::int32_t y, int shift) {
  // Maps output pixel o to the source interval [lo, hi) it covers. With 4 source pixels onto 2,
  // the scale is 2 and o = 1 covers [2, 4).
  auto range = [](Span s, Span d, std::int32_t o, double& lo, double& hi) {
    const double scale = static_cast<double>(s.Length()) / static_cast<double>(d.Length());
    double j = static_cast<double>(o - d.begin);
    // Mirroring needs exactly one reversed span, as two reversals cancel. In the same example o =
    // 1 then becomes j = 0 and covers [0, 2).
    if (s.reversed != d.reversed) j = static_cast<double>(d.Length()) - 1 - j;
    lo = static_cast<double>(s.begin) + j * scale;
    hi = lo + scale;
  };
  double x0, x1, y0, y1;
  range(sx, dx, x, x0, x1);
  range(sy, dy, y, y0, y1);
  double sum = 0, area = 0;
  // Starts at the first row touched, even partly. The bound on Height() also stops a y1 that
  // rounding has put just past the last row; nothing guards against a negative start, so callers
  // pass spans that begin on the canvas.
  for (std::int32_t r = static_cast<std::int32_t>(std::floor(y0)); r < y1 && r < src.Height();
       ++r) {
    // The share of row r inside the interval: for [0.5, 2) row 0 weighs 0.5 and row 1 weighs 1.
    const double wy = std::min<double>(r + 1, y1) - std::max<double>(r, y0);
    for (std::int32_t q = static_cast<std::int32_t>(std::floor(x0)); q < x1 && q < src.Width();
         ++q) {
      const double wx = std::min<double>(q + 1, x1) - std::max<double>(q, x0);
      sum += wx * wy * ((src.At(q, r) >> shift) & 0xFF);
      area += wx * wy;
    }
  }
  // Dividing by the area gathered keeps a cut interval a true mean. An interval wholly off the
  // canvas would give 0 / 0.
  return sum / area;
}

TEST(StretchRect, MatchesTheExactAreaAverage) {
  struct Case {
    std::int32_t sw, sh, dw, dh;
    bool mirror_x, mirror_y;
  };
  for (const Case c : {Case{7, 5, 9, 6, false, false},
                       {9, 7, 7, 5, false, true},
                       {5, 3, 13, 11, true, false},
                       {13, 11, 2, 3, true, true},
                       {19, 11, 21, 13, false, false},
                       {3, 40, 50, 120, false, false}}) {
    Canvas src(c.sw, c.sh);
    // The seed is fixed, so a failure repeats with the same picture. The unsigned arithmetic wraps
    // by definition.
    std::uint32_t seed = 12345;
    for (std::int32_t i = 0; i < c.sw * c.sh; ++i) {
      seed = seed * 1103515245u + 12345u;
      src.Data()[i] = (seed >> 8) & 0xFFFFFFu;
    }
    const Span sx{0, c.sw, c.mirror_x}, sy{0, c.sh, c.mirror_y};
    const Span dx{0, c.dw}, dy{0, c.dh};
    Canvas dst(c.dw, c.dh);
    StretchRect(dst, dst.Bounds(), dx, dy, src, sx, sy);
    for (std::int32_t y = 0; y < c.dh; ++y)
      for (std::int32_t x = 0; x < c.dw; ++x) {
        EXPECT_EQ(dst.At(x, y) >> 24, 0u);
        for (int shift : {0, 8, 16}) {
          const double want = Reference(src, sx, sy, dx, dy, x, y, shift);
          const double got = (dst.At(x, y) >> shift) & 0xFF;
          // One step of a channel is allowed here. ASSERT ends the test at the first wrong pixel
          // instead of reporting thousands.
          ASSERT_NEAR(got, want, 1.0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                                      << " at " << x << "," << y << " shift " << shift;
        }
      }
  }
}

// Spans inside larger canvases, up to their right and bottom edges, at the scales the
// presentation uses (near 1:1, a thin band magnified, mirrored) and at widths whose pixels do not
// fill whole groups of eight; the clip starts at odd places. Results stay within just over half a
// channel of the exact area average.
TEST(StretchRect, SpansInsideLargerCanvasesMatchTheExactAreaAverage) {
  struct Case {
    // Unlike the cases above, spans here need not start at 0, so an offset lost on either side
    // shows up as a shifted picture.
    Span sx, sy, dx, dy;
    Rect clip;
  };
  const std::int32_t sw = 83, sh = 47, dw = 90, dh = 60;
  for (const Case& c : {
           Case{{0, 83}, {0, 47}, {0, 84}, {0, 48}, {1, 1, 82, 46}},      // near 1:1
           {{3, 83}, {0, 47, true}, {1, 90}, {0, 60}, {0, 0, 90, 60}},    // mirrored in y
           {{0, 83, true}, {20, 27}, {0, 90}, {0, 60}, {5, 3, 77, 59}},   // band of 7 rows
           {{60, 83}, {44, 47}, {0, 90}, {0, 60, true}, {0, 0, 90, 60}},  // right-hand corner
           {{75, 83}, {46, 47}, {0, 90}, {0, 60}, {0, 0, 90, 60}},        // corner pixels, 11x
           {{1, 81}, {2, 46}, {7, 47}, {0, 22}, {0, 0, 90, 60}},          // halved
           {{3, 83}, {2, 47}, {0, 72}, {0, 40}, {0, 0, 90, 60}},          // shrunk by a ninth
           {{0, 83}, {0, 47}, {0, 61}, {0, 37}, {0, 0, 90, 60}},          // shrunk
           {{10, 11}, {9, 10}, {0, 90}, {0, 60, true}, {0, 0, 90, 60}},   // one pixel
       }) {
    Canvas src(sw, sh);
    std::uint32_t seed = 99;
    for (std::int32_t i = 0; i < sw * sh; ++i) {
      seed = seed * 1103515245u + 12345u;
      src.Data()[i] = (seed >> 8) & 0xFFFFFFu;
    }
    Canvas dst(dw, dh, kUntouched);
    StretchRect(dst, c.clip, c.dx, c.dy, src, c.sx, c.sy);
    for (std::int32_t y = 0; y < dh; ++y)
      for (std::int32_t x = 0; x < dw; ++x) {
        // A pixel may change only where the destination span and the clip overlap; the filler must
        // survive everywhere else.
        const bool inside = x >= std::max<std::int64_t>(c.dx.begin, c.clip.left) &&
                            x < std::min<std::int64_t>(c.dx.end, c.clip.right) &&
                            y >= std::max<std::int64_t>(c.dy.begin, c.clip.top) &&
                            y < std::min<std::int64_t>(c.dy.end, c.clip.bottom);
        if (!inside) {
          ASSERT_EQ(dst.At(x, y), kUntouched) << x << "," << y;
          continue;
        }
        ASSERT_EQ(dst.At(x, y) >> 24, 0u);
        for (int shift : {0, 8, 16}) {
          const double want = Reference(src, c.sx, c.sy, c.dx, c.dy, x, y, shift);
          // Rounding to a whole channel value alone can cost 0.5, which leaves 0.02 for the
          // arithmetic before it.
          ASSERT_NEAR((dst.At(x, y) >> shift) & 0xFF, want, 0.52)
              << c.dx.Length() << "x" << c.dy.Length() << " at " << x << "," << y << " shift "
              << shift;
        }
      }
  }
}

// A flat source stays exactly flat at every scale, whatever its byte 3, including the extremes
// of a channel.
TEST(StretchRect, FlatSourceStaysExact) {
  // Weights that sum to slightly less than one would turn 0xFF into 0xFE. In 0x7F01FF80 a full
  // channel sits between a low and a middle one, so a carry between channels would show too. Byte
  // 3 must come out as 0 whatever it was.
  for (const std::uint32_t word : {0xFF123456u, 0x00FFFFFFu, 0x00000000u, 0x7F01FF80u}) {
    Canvas src(37, 23, word);
    // Grown by one, magnified with a mirror, one to one with a mirror, about halved, and strongly
    // shrunk.
    for (const auto& [dx, dy] : {std::pair<Span, Span>{{0, 38}, {0, 24}},
                                 {{0, 100}, {0, 70, true}},
                                 {{0, 37, true}, {0, 23}},
                                 {{0, 18}, {0, 11}},
                                 {{0, 5}, {0, 3}}}) {
      Canvas dst(100, 70, kUntouched);
      StretchRect(dst, dst.Bounds(), dx, dy, src, {0, 37}, {0, 23});
      for (std::int32_t y = static_cast<std::int32_t>(dy.begin); y < dy.end; ++y)
        for (std::int32_t x = static_cast<std::int32_t>(dx.begin); x < dx.end; ++x)
          ASSERT_EQ(dst.At(x, y), word & 0xFFFFFFu)
              << dx.end << "x" << dy.end << " at " << x << "," << y;
    }
  }
}

// The vector kernels work on blocks of eight or sixteen pixels, aligned to the destination's
// cache lines where they can be, and leave ends to narrower kernels or masks; every set of them
// gives the words of the scalar kernels: at the scales the two-tap path takes (near 1:1 both ways,
// magnified, halved), with sources reaching the end of their rows, and with clips that start and
// end inside a block or within one block. Destination rows of 320 pixels keep the alignment of the
// canvas' first row.
TEST(StretchRect, EveryKernelSetGivesTheScalarWords) {
  struct Case {
    Span sx, sy, dx, dy;
    Rect clip;
  };
  // A row of 320 four-byte words takes 1280 bytes, exactly twenty lines of 64 bytes, so successive
  // rows begin at the same offset within a line.
  const std::int32_t sw = 301, sh = 37, dw = 320, dh = 45;
  Canvas src(sw, sh);
  std::uint32_t seed = 7;
  for (std::int32_t i = 0; i < sw * sh; ++i) {
    seed = seed * 1103515245u + 12345u;
    src.Data()[i] = seed >> 4;  // byte 3 too
  }
  for (const Case& c : {
           Case{{0, 301}, {0, 37}, {0, 303}, {0, 39}, {1, 1, 301, 37}},      // grown by one
           {{0, 301}, {0, 37, true}, {0, 299}, {0, 35}, {0, 0, 320, 45}},    // shrunk, mirrored
           {{0, 301, true}, {3, 9}, {0, 320}, {0, 45}, {5, 3, 299, 44}},     // a band magnified
           {{1, 301}, {1, 37}, {0, 150}, {0, 18}, {0, 0, 320, 45}},          // halved
           {{290, 301}, {0, 37}, {2, 310}, {0, 45, true}, {0, 0, 320, 45}},  // 28 times
           {{0, 300}, {0, 37}, {0, 301}, {0, 37}, {0, 0, 320, 45}},          // one column more
           {{280, 301}, {5, 9}, {0, 320}, {0, 45}, {5, 2, 12, 40}},          // within one block
           {{250, 301, true}, {5, 30}, {3, 70}, {0, 45}, {17, 0, 47, 45}},   // two partial blocks
       }) {
    Canvas want(dw, dh, kUntouched);
    StretchRectUsing(StretchKernels::kScalar, want, c.clip, c.dx, c.dy, src, c.sx, c.sy);
    for (const StretchKernels k :
         {StretchKernels::kSse2, StretchKernels::kAvx2, StretchKernels::kAvx512}) {
      // Relies on the enumerators running from the narrowest set to the widest; sets above the
      // widest one reported are skipped, so how much is compared depends on the machine.
      if (k > WidestStretchKernels()) continue;
      Canvas got(dw, dh, kUntouched);
      StretchRectUsing(k, got, c.clip, c.dx, c.dy, src, c.sx, c.sy);
      // Compares the whole canvas, so a masked store that spills outside the clip fails as well as
      // a wrong colour.
      EXPECT_EQ(WordsOf(got), WordsOf(want))
          << static_cast<int>(k) << ": " << c.dx.Length() << "x" << c.dy.Length();
    }
  }
}

TEST(StretchRect, ClipKeepsTheScaleOfTheWholeSpan) {
  Canvas src(4, 1);
  // Four distinct greys, each doubled on the way to eight columns. Columns 3 to 5 are then
  // Grey(10), Grey(20), Grey(20); fitting the source to the clip instead would squeeze all four
  // into three columns.
  for (std::int32_t i = 0; i < 4; ++i) src.At(i, 0) = Grey(static_cast<std::uint32_t>(10 * i));
  Canvas whole(8, 1), clipped(8, 1, kUntouched);
  StretchRect(whole, whole.Bounds(), {0, 8}, {0, 1}, src, {0, 4}, {0, 1});
  StretchRect(clipped, {3, 0, 6, 1}, {0, 8}, {0, 1}, src, {0, 4}, {0, 1});
  for (std::int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(clipped.At(x, 0), x >= 3 && x < 6 ? whole.At(x, 0) : kUntouched) << x;
}

TEST(StretchRect, OntoItsOwnCanvasReadsTheOriginal) {
  Canvas c = MakeCanvas(4, 1, {1, 2, 3, 4});
  // Drawn in place from left to right, column 0 would become 4 first and column 3 would then read
  // that 4 instead of the original 1.
  StretchRect(c, c.Bounds(), {0, 4}, {0, 1}, c, {0, 4, true}, {0, 1});
  EXPECT_EQ(WordsOf(c), (Words{4, 3, 2, 1}));
}

TEST(CanvasSizeAllowed, RejectsEmptyAndOversized) {
  EXPECT_TRUE(CanvasSizeAllowed(1, 1));
  // 8192 x 8192 pixels of four bytes make 268435456 bytes, so the limit itself is allowed and one
  // more row is not.
  EXPECT_TRUE(CanvasSizeAllowed(8192, 8192));  // exactly 256 MiB
  EXPECT_FALSE(CanvasSizeAllowed(8192, 8193));
  EXPECT_FALSE(CanvasSizeAllowed(0, 5));
  EXPECT_FALSE(CanvasSizeAllowed(5, -1));
  // The pixel count is just under 2 to the power 62, and four times that overflows a signed 64-bit
  // byte count.
  EXPECT_FALSE(CanvasSizeAllowed(2147483647, 2147483647));
}

}  // namespace
}  // namespace vetrina
