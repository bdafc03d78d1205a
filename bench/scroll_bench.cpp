// One frame of the eight scrolling texts on a 1920 x 1080 headless window, fonts made and
// released per item as the renderers do, at a pass where the prose column fills the screen and
// the long prose band crosses the whole width. BM_ScrollFrame restores the items before every
// frame, so each measures the same pass; BM_ScrollItem does so for one item alone; BM_ScrollRun
// lets the items move on for 100 000 frames on a 320 x 180 window (every font still made and
// released, every character still drawn or clipped, at a tenth of the pixels) and reports the
// resident memory that the run added.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "scroll/scroll.h"
#include "system/headless_backend.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;

// The prose text as shipped, or a stand-in of its shape: 26 CR LF lines, 1429 bytes.
std::string ProseText() {
  std::ifstream in(VETRINA_SOURCE_DIR "/assets/prose.txt", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (!text.empty()) return text;
  text = "Vetrina di prova\r\n-------------\r\n\r\n";
  for (int i = 0; i < 21; ++i) text += std::string(60, static_cast<char>('a' + i)) + " \r\n";
  return text + std::string(42, 'x') + "\r\n" + std::string(28, 'y') + "\r\n";
}

std::string ProseLine(const std::string& prose) {
  std::string line;
  for (std::size_t i = 0; i < prose.size(); ++i) {
    if (prose.compare(i, 2, "\r\n") == 0) {
      line += ' ';
      ++i;
    } else if (prose[i] != '-') {
      line += prose[i];
    }
  }
  return line;
}

std::string HelpText() {
  std::string help = "Help (spazio=pausa)\r\n";
  for (int i = 0; i < 5; ++i) help += "9 --> tipo -1=effetto speciale\r\n";
  help += "\r\n";
  for (int i = 0; i < 15; ++i) help += "q --> riparte lo scrolling da 0\r\n";
  return help;
}

struct Show {
  GraphicWindow window;
  Scene scene{window};

  explicit Show(std::int32_t width = kWidth, std::int32_t height = kHeight)
      : window(std::make_unique<HeadlessBackend>(DesktopSize{width, height})) {
    scene.MainWindow = window.OpenWindow("", 0, 0, width, height);
    window.ClipMargins(1, 1, 2, 2);
    const std::string prose = ProseText();
    scene.ScrollTexts = {"Ipsit fuctoribus ad imbecillis intellectur QUINTAR ZEM dicit 2012",
                         "* IMMAGINE *" + std::string(94, 'o'), ProseLine(prose), "UNA SOLA VOLTA",
                         "LOOP A SPARIZIONE"};
    scene.ScrollLines = {MakeLineList(prose), MakeLineList("www.vetrina.example\r\n2012"),
                         MakeLineList(HelpText())};
    const char* ids[] = {"do1", "do2", "do3", "do4", "do5", "dv1", "dv2", "dv3"};
    scene.ScrollItems.resize(8);
    for (int i = 0; i < 8; ++i) FillScrollItem(scene.ScrollItems[i], ids[i]);
    scene.ScrollItems[7].offset = static_cast<float>(height - 100);
    for (int i = 0; i < 300; ++i) Frame();
    scene.ScrollItems[5].offset = static_cast<float>(height);  // the prose column from the top
  }
  void Frame() {
    for (int i = 0; i < 5; ++i) ScrollHorizontal(scene, scene.ScrollTexts[i], scene.ScrollItems[i]);
    for (int i = 0; i < 3; ++i) {
      ScrollVertical(scene, scene.ScrollLines[i], scene.ScrollItems[5 + i]);
    }
  }
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string word; status >> word;) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

void BM_ScrollFrame(benchmark::State& state) {
  Show show;
  const auto items = show.scene.ScrollItems;
  for (auto _ : state) {
    show.scene.ScrollItems = items;
    show.Frame();
  }
  benchmark::DoNotOptimize(show.scene.ScrollItems);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond);

// One item alone (0..4: "do1".."do5", 5..7: "dv1".."dv3") at the same pass.
void BM_ScrollItem(benchmark::State& state) {
  Show show;
  const auto i = static_cast<std::size_t>(state.range(0));
  const ScrollItem item = show.scene.ScrollItems[i];
  for (auto _ : state) {
    show.scene.ScrollItems[i] = item;
    if (i < 5) {
      ScrollHorizontal(show.scene, show.scene.ScrollTexts[i], show.scene.ScrollItems[i]);
    } else {
      ScrollVertical(show.scene, show.scene.ScrollLines[i - 5], show.scene.ScrollItems[i]);
    }
  }
}
BENCHMARK(BM_ScrollItem)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_ScrollRun(benchmark::State& state) {
  Show show(320, 180);
  for (int i = 0; i < 1000; ++i) show.Frame();
  const long before = ResidentKiB();
  for (auto _ : state) show.Frame();
  state.counters["rss_growth_kib"] = static_cast<double>(ResidentKiB() - before);
}
BENCHMARK(BM_ScrollRun)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
