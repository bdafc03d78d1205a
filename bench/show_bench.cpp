// Reading a show file of 100 items, each with every key, from its text to the Show.
#include <benchmark/benchmark.h>

#include <string>

#include "app/show.h"
#include "app/show_file.h"

namespace vetrina {
namespace {

// The built-in show's eight items again and again, 100 in all, printed with every key.
std::string HundredItems() {
  Show show = BuiltInShow();
  const auto eight = show.items;
  show.items.clear();
  for (std::size_t i = 0; show.items.size() < 100; ++i) {
    ShowItem item = eight[i % eight.size()];
    item.item.id = "item" + std::to_string(i);
    item.help = false;
    show.items.push_back(item);
  }
  return PrintShow(show);
}

void BM_ReadShow100Items(benchmark::State& state) {
  const std::string text = HundredItems();
  const Show builtIn = BuiltInShow();
  for (auto _ : state) {
    auto show = ParseShow(text, "show.toml", builtIn);
    benchmark::DoNotOptimize(show);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadShow100Items)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
