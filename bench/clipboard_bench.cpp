// A 5 MB PNG (noise, 1300 x 1300) on the clipboard of a private Xvfb, served by xclip, which sends
// it in pieces (INCR):
//
//   BM_DecodePng     decoding the file's bytes, the yardstick
//   BM_ReadClipboard ReadClipboardImage: the bytes brought over from xclip, piece by piece
//   BM_ClipboardPng  the bytes brought over and decoded, what fGDIp_2hBMP("") does before its
//                    bitmap
//
// Real times: the reader waits on the server and on xclip. A benchmark that cannot start its
// server or xclip, or reads other bytes than the file's, is skipped with the reason.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/image_decoder.h"
#include "codecs/png_file.h"
#include "system/clipboard.h"
#include "xvfb.h"

namespace vetrina {
namespace {

constexpr std::int32_t kSide = 1300;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// The noise PNG, written once to a file and its bytes kept.
const std::vector<std::uint8_t>& NoisePng(const std::string& path) {
  static const std::vector<std::uint8_t> bytes = [&] {
    std::vector<std::uint32_t> words(std::size_t{kSide} * kSide);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::uint32_t& w : words) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      w = static_cast<std::uint32_t>(state >> 40);
    }
    if (!WritePng(path, kSide, kSide, words.data())) return std::vector<std::uint8_t>{};
    return ReadAll(path);
  }();
  return bytes;
}

const std::string kPath = "/tmp/vetrina-clipboard-bench-" + std::to_string(getpid()) + ".png";

// The picture on the clipboard of the private server; false with the reason given to `state`.
bool OnClipboard(benchmark::State& state) {
  static test::Xvfb server("64x64x24");
  static const bool copied = [] {
    if (!server.Up() || NoisePng(kPath).empty()) return false;
    const std::string copy = "xclip -selection clipboard -t image/png -i " + kPath;
    if (std::system(copy.c_str()) != 0) return false;
    // xclip's background process takes the clipboard a moment after the command returns.
    for (int tries = 0; tries < 50; ++tries, usleep(100'000))
      if (std::ranges::equal(ReadClipboardImage(), NoisePng(kPath))) return true;
    return false;
  }();
  if (!copied) state.SkipWithError("Xvfb or xclip could not put the picture on the clipboard");
  return copied;
}

void BM_DecodePng(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = NoisePng(kPath);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeImage(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadClipboard(benchmark::State& state) {
  if (!OnClipboard(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(ReadClipboardImage());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * NoisePng(kPath).size()));
}
BENCHMARK(BM_ReadClipboard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipboardPng(benchmark::State& state) {
  if (!OnClipboard(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(ImageFromClipboardBytes(ReadClipboardImage()));
}
BENCHMARK(BM_ClipboardPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vetrina

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(vetrina::kPath.c_str());
  return 0;
}
