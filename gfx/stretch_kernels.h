// vetrina: what the stretch's general path and its per-instruction-set kernels share. Internal to
// gfx/: only stretch*.cpp include it.
//
// A stretch is cut per axis (CutAxis) and turned into taps (BuildTaps): for every output pixel the
// source pixels it reads and their weights, which add up to exactly 1 << bits. Scales where no
// output pixel reads more than two source pixels on an axis take the two-tap path: each source row
// is resampled horizontally once into a row of 16-bit lanes (blue, green, red, alpha: channel x 256
// plus a rounding term), and each output row blends two such rows. A resampled row keeps each group
// of eight pixels in the order 0, 1, 4, 5, 2, 3, 6, 7 (Slot), as packing two registers of 16-bit
// lanes works per 128-bit lane and this order packs to words in order. Weights are 16-bit (a lone
// full weight is kept as 0xFFFF) and every product keeps the high half of a 16 x 16-bit multiply,
// so every kernel gives the same words as the scalar one.
//
// The kernels, each in a file of its own (stretch_<set>.cpp), all write output pixels of a
// resampled row (Resample*) or of an output row (Blend*):
//   SSE2     ResampleRowSse2 two output pixels at a time, BlendRowsSse2 whole groups of eight;
//            both return the first pixel not done, for the scalar kernel to finish.
//   AVX2     ResampleRowAvx2 blocks of eight output pixels whose sources lie within nine source
//            pixels (BlocksOf finds them), BlendRowsAvx2 whole groups of eight.
//   AVX-512  a whole row in a layout of its own (WideAxisOf), both passes.
// The AVX2 and AVX-512 kernels carry their instruction set as a function attribute: the files are
// built with the same flags as the rest, so no shared inline code is ever compiled for a wider set
// than the processor has. The caller checks the processor first (WidestStretchKernels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/canvas_ops.h"

namespace vetrina::stretch {

// One axis of a stretch after cutting: source pixels [s0, s1) onto destination pixels [d0, d1).
struct AxisCut {
  std::int64_t s0, s1, d0, d1;
  bool mirrored;
};

// The source span s, cut to [0, source_size), onto d cut in proportion; none when nothing is left.
std::optional<AxisCut> CutAxis(Span s, Span d, std::int64_t source_size);

// The taps of one axis: for every output pixel in [out0, out1), `taps` source pixels (relative
// to first) and their weights, which add up to exactly 1 << bits. Short lists are padded with
// weight 0.
struct AxisTaps {
  std::int64_t out0 = 0, out1 = 0;
  std::int32_t first = 0, last = 0;  // source pixels read: [first, last]
  std::int32_t taps = 0;
  std::vector<std::int32_t> index;
  std::vector<std::uint32_t> weight;
  std::size_t Count() const { return static_cast<std::size_t>(out1 - out0); }
};

// The taps of the output pixels of c within [clip0, clip1).
AxisTaps BuildTaps(const AxisCut& c, std::int64_t clip0, std::int64_t clip1, int bits);

// Two-tap rows.
inline constexpr int kPairBits = 16;

// The low byte of every widened source channel. Through weights that add up to one it becomes the
// rounding term: half a channel, plus half of the under 4/256 that the four truncated products
// lose.
inline constexpr std::uint8_t kPairRound = 128 + 2;

constexpr std::size_t Slot(std::size_t k) {
  constexpr std::size_t kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  return (k & ~std::size_t{7}) | kOrder[k & 7];
}

constexpr std::size_t RoundUp8(std::size_t k) { return (k + 7) & ~std::size_t{7}; }

// Output pixel k reads source pixels (first[k], first[k] + 1), relative to the axis' first source
// pixel, with weights (w0[k], w1[k]).
struct PairAxis {
  std::vector<std::int32_t> first;
  std::vector<std::uint16_t> w0, w1;
  std::size_t Count() const { return first.size(); }
};

// The pairs of an axis of at most two taps.
PairAxis PairsOf(const AxisTaps& t);

#if defined(__SSE2__)
// The weights of one output pixel in the lanes of its two source pixels; alpha lanes weigh 0.
struct alignas(16) PairLanes {
  std::uint16_t lane[8];
};

std::vector<PairLanes> LanesOf(const PairAxis& x);

// Output pixels [k0, k1), k0 even, two at a time, each from one 8-byte load of its two source
// pixels. Returns the first pixel not done.
std::size_t ResampleRowSse2(const std::uint32_t* row, const PairAxis& x,
                            const std::vector<PairLanes>& lanes, std::size_t k0, std::size_t k1,
                            std::uint16_t* out);

// Whole groups of eight output pixels from the start. Returns the first pixel not done.
std::size_t BlendRowsSse2(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa,
                          std::uint16_t wb, std::size_t count, std::uint32_t* out);
#endif

#if defined(__x86_64__) || defined(__i386__)
// Eight output pixels whose sources lie within the nine source pixels from a base: a permute of the
// eight pixels at the base gathers their first source pixels, the same permute of the eight at
// base + 1 their second ones. Widening to 16 bits per 128-bit lane then leaves them in the order
// of a resampled row.
struct alignas(32) PairBlock {
  std::int32_t index[8];
  std::uint16_t w0[2][16], w1[2][16];  // pixels 0, 1, 4, 5 then 2, 3, 6, 7, four lanes each
};

struct PairBlocks {
  std::vector<std::int32_t> base;
  std::vector<PairBlock> block;
};

// The blocks of output pixels [k0, k0 + 8 n), or none when eight pixels in a row spread over more
// than eight source pixels (a shrinking axis).
PairBlocks BlocksOf(const PairAxis& x, std::size_t k0, std::size_t n);

// The blocks' output pixels from k0 on. The same pixels of the row `ahead`, the next to come, are
// fetched into the cache on the way.
__attribute__((target("avx2"))) void ResampleRowAvx2(const std::uint32_t* row,
                                                     const std::uint32_t* ahead,
                                                     const PairBlocks& blocks, std::size_t k0,
                                                     std::uint16_t* out);

// Whole groups of eight output pixels from the start. Returns the first pixel not done.
__attribute__((target("avx2"))) std::size_t BlendRowsAvx2(const std::uint16_t* a,
                                                          const std::uint16_t* b, std::uint16_t wa,
                                                          std::uint16_t wb, std::size_t count,
                                                          std::uint32_t* out);

// AVX-512 rows: a row of its own layout, done whole by the AVX-512 kernels. Each group of sixteen
// output pixels is two registers of 32 lanes: the first holds pixels 0, 1, 4, 5, 8, 9, 12, 13, the
// second 2, 3, 6, 7, 10, 11, 14, 15, as unpacking bytes to lanes works per 128-bit lane. Alpha
// lanes carry whatever the source had; the blend writes byte 3 as 0. `lead` pixels stand in front
// of the first output pixel, so that the blend's stores fall on whole cache lines of the canvas.
//
// A group reads its source pixels from the 32 at its base with a dword permute; pixels past the
// end of the source row read 0 through masked loads. Every output pixel has one dword: its first
// weight w0 in the high half, its first source pixel less the base (at most 30) in the low half;
// the permute looks only at the low five bits, so the same dword plus 1 selects the second source
// pixel. The second weight is 0 - w0 in 16 bits: the weights of a pair add up to 1 << 16, and after
// a lone full weight 0xFFFF that leaves 1, which weighs nothing.
struct alignas(64) WideGroup {
  std::uint32_t word[16];
};

struct WideAxis {
  std::size_t lead = 0;
  std::vector<std::int32_t> base;
  std::vector<WideGroup> group;
  std::size_t whole0 = 0, whole1 = 0;  // the groups whose 32 source pixels lie on the row
  std::size_t Groups() const { return group.size(); }
};

// The groups of `lead` pixels and the output pixels of x on source rows of `avail` pixels, or none
// when sixteen pixels in a row spread over more than 31 source pixels or a pair of weights does
// not add up to 1 << 16.
std::optional<WideAxis> WideAxisOf(const PairAxis& x, std::size_t lead, std::int32_t avail);

// `avail`: the pixels of the source row from `row` on. The same pixels of the row `ahead`, the
// next to come, are fetched into the cache on the way.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ResampleRowAvx512(
    const std::uint32_t* row, const std::uint32_t* ahead, std::int32_t avail, const WideAxis& w,
    std::uint16_t* out);

// Output pixels [0, count) at `out` from two rows of w's layout. The cache lines of `next`, the
// same pixels of the next output row, are fetched for writing on the way.
__attribute__((target("avx512f,avx512bw,avx512vbmi,prfchw"))) void BlendRowsAvx512(
    const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
    const WideAxis& w, std::size_t count, std::uint32_t* out, std::uint32_t* next);
#endif

}  // namespace vetrina::stretch
