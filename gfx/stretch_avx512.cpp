// The stretch's AVX-512 kernels: rows of a layout of their own, both passes.
#include <algorithm>

#include "gfx/stretch_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vetrina::stretch {
namespace {

constexpr bool SecondWeightDerived(std::uint16_t w0, std::uint16_t w1) {
  return w1 == static_cast<std::uint16_t>(0 - w0) || (w0 == 0xFFFF && w1 == 0);
}

// The 32 source pixels from `from`, those at or past `avail` read as 0.
struct SourcePixels {
  __m512i low, high;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline SourcePixels ReadSource(
    const std::uint32_t* from, std::int32_t avail) {
  if (avail >= 32) return {_mm512_loadu_si512(from), _mm512_loadu_si512(from + 16)};
  const auto mask = [](std::int32_t n) { return static_cast<__mmask16>((1u << n) - 1); };
  const __m512i low = _mm512_maskz_loadu_epi32(mask(std::min(avail, 16)), from);
  if (avail <= 16) return {low, _mm512_setzero_si512()};
  return {low, _mm512_maskz_loadu_epi32(mask(avail - 16), from + 16)};
}

// One register of a resampled group: channels widened with kPairRound below them, times w0, plus
// the second source pixels times 0 - w0.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i WeighWide(__m512i p,
                                                                                __m512i q,
                                                                                __m512i w0) {
  const __m512i w1 = _mm512_sub_epi16(_mm512_setzero_si512(), w0);
  return _mm512_add_epi16(_mm512_mulhi_epu16(p, w0), _mm512_mulhi_epu16(q, w1));
}

// 64 bytes for a byte shuffle or permute.
struct ByteTable {
  alignas(64) std::uint8_t byte[64];
};

// w0 (the high half of each dword) of the first two, or of the last two, pixels of each 128-bit
// lane, in four lanes each.
constexpr ByteTable MakeSpreadTable(std::size_t pixel) {
  ByteTable t{};
  for (std::size_t i = 0; i < 64; ++i)
    t.byte[i] = static_cast<std::uint8_t>(4 * (pixel + (i % 16) / 8) + 2 + i % 2);
  return t;
}

constexpr ByteTable kSpreadLow = MakeSpreadTable(0), kSpreadHigh = MakeSpreadTable(2);

// The byte numbers that put a blended group's sixteen pixels in order (0-63 its first register,
// 64-127 its second): the high byte of each lane.
constexpr ByteTable MakePickTable() {
  ByteTable t{};
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t lane = k / 4, r = k % 4;
    for (std::size_t c = 0; c < 4; ++c)
      t.byte[4 * k + c] =
          static_cast<std::uint8_t>(64 * (r / 2) + 16 * lane + 8 * (r % 2) + 2 * c + 1);
  }
  return t;
}

constexpr ByteTable kPick = MakePickTable();

// The constants of the resampling kernel.
struct WideConstants {
  __m512i low, next, w0_low, w0_high;
};

// Group g from its 32 source pixels s.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void ResampleGroup(
    const SourcePixels& s, const WideGroup& group, const WideConstants& k, std::uint16_t* out) {
  const __m512i word = _mm512_load_si512(group.word);
  const __m512i p = _mm512_permutex2var_epi32(s.low, word, s.high);
  const __m512i q = _mm512_permutex2var_epi32(s.low, _mm512_add_epi32(word, k.next), s.high);
  _mm512_storeu_si512(out, WeighWide(_mm512_unpacklo_epi8(k.low, p), _mm512_unpacklo_epi8(k.low, q),
                                     _mm512_shuffle_epi8(word, k.w0_low)));
  _mm512_storeu_si512(out + 32,
                      WeighWide(_mm512_unpackhi_epi8(k.low, p), _mm512_unpackhi_epi8(k.low, q),
                                _mm512_shuffle_epi8(word, k.w0_high)));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i BlendWide(const std::uint16_t* a,
                                                                     const std::uint16_t* b,
                                                                     __m512i wa, __m512i wb) {
  return _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_load_si512(a), wa),
                          _mm512_mulhi_epu16(_mm512_load_si512(b), wb));
}

// The sixteen words of group g.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i BlendGroup(
    const std::uint16_t* a, const std::uint16_t* b, __m512i wa, __m512i wb, __m512i pick,
    std::size_t g) {
  constexpr __mmask64 kNoAlpha = 0x7777777777777777;
  const std::size_t i = 64 * g;
  return _mm512_maskz_permutex2var_epi8(kNoAlpha, BlendWide(a + i, b + i, wa, wb), pick,
                                        BlendWide(a + i + 32, b + i + 32, wa, wb));
}

}  // namespace

// The pixels before and after the output ones read the first and last
// output pixel's source. The bases move one way, so the whole groups are one run.
std::optional<WideAxis> WideAxisOf(const PairAxis& x, std::size_t lead, std::int32_t avail) {
  const std::size_t n = x.Count(), groups = (lead + n + 15) / 16;
  WideAxis w{lead, std::vector<std::int32_t>(groups), std::vector<WideGroup>(groups)};
  for (std::size_t g = 0; g < groups; ++g) {
    std::int32_t first[16];
    std::uint16_t w0[16];
    for (std::size_t j = 0; j < 16; ++j) {
      const std::size_t at = 16 * g + j, k = std::clamp(at, lead, lead + n - 1) - lead;
      if (!SecondWeightDerived(x.w0[k], x.w1[k])) return std::nullopt;
      first[j] = x.first[k];
      w0[j] = at == k + lead ? x.w0[k] : 0xFFFF;
    }
    const auto [lo, hi] = std::minmax_element(first, first + 16);
    if (*hi - *lo > 30) return std::nullopt;
    w.base[g] = *lo;
    for (std::size_t j = 0; j < 16; ++j)
      w.group[g].word[j] = std::uint32_t{w0[j]} << 16 | static_cast<std::uint32_t>(first[j] - *lo);
    if (*lo + 32 > avail) continue;
    if (w.whole1 == 0) w.whole0 = g;
    w.whole1 = g + 1;
  }
  return w;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ResampleRowAvx512(
    const std::uint32_t* row, const std::uint32_t* ahead, std::int32_t avail, const WideAxis& w,
    std::uint16_t* out) {
  const WideConstants k{_mm512_set1_epi8(static_cast<char>(kPairRound)), _mm512_set1_epi32(1),
                        _mm512_load_si512(kSpreadLow.byte), _mm512_load_si512(kSpreadHigh.byte)};
  const std::int32_t* base = w.base.data();
  const WideGroup* group = w.group.data();
  const std::size_t whole0 = w.whole0, whole1 = w.whole1, n = w.Groups();
  for (std::size_t g = whole0; g < whole1; ++g) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + base[g]), _MM_HINT_T0);
    const std::uint32_t* from = row + base[g];
    ResampleGroup({_mm512_loadu_si512(from), _mm512_loadu_si512(from + 16)}, group[g], k,
                  out + 64 * g);
  }
  for (std::size_t g = 0; g < n; ++g) {
    if (g == whole0 && whole1 > whole0) g = whole1;
    if (g == n) break;
    ResampleGroup(ReadSource(row + base[g], avail - base[g]), group[g], k, out + 64 * g);
  }
}

// Output pixels [0, count) at `out` from two rows of w's layout: whole groups in the middle, then
// the groups at either end, only their output pixels, stored through the address of the group
// (at most `lead` pixels before `out`). The cache lines of `next`, the same pixels of the next
// output row, are fetched for writing on the way.
__attribute__((target("avx512f,avx512bw,avx512vbmi,prfchw"))) void BlendRowsAvx512(
    const std::uint16_t* a, const std::uint16_t* b, std::uint16_t wa, std::uint16_t wb,
    const WideAxis& w, std::size_t count, std::uint32_t* out, std::uint32_t* next) {
  const __m512i va = _mm512_set1_epi16(static_cast<std::int16_t>(wa));
  const __m512i vb = _mm512_set1_epi16(static_cast<std::int16_t>(wb));
  const __m512i pick = _mm512_load_si512(kPick.byte);
  const std::size_t lead = w.lead, end = lead + count, n = w.Groups();
  const std::size_t g0 = (lead + 15) / 16, g1 = std::max(end / 16, g0);
  std::uint32_t *at = out - lead, *ahead = next - lead;
  for (std::size_t g = g0; g < g1; ++g) {
    __builtin_prefetch(ahead + 16 * g, 1, 3);
    _mm512_storeu_si512(at + 16 * g, BlendGroup(a, b, va, vb, pick, g));
  }
  for (const std::size_t g : {std::size_t{0}, n - 1}) {
    if (g >= g0 && g < g1) continue;
    const std::size_t p0 = 16 * g, from = std::max(p0, lead), to = std::min(p0 + 16, end);
    const auto mask = static_cast<__mmask16>(((1u << (to - p0)) - 1) & ~((1u << (from - p0)) - 1));
    _mm512_mask_storeu_epi32(at + p0, mask, BlendGroup(a, b, va, vb, pick, g));
    if (n == 1) break;
  }
}

}  // namespace vetrina::stretch
#endif
