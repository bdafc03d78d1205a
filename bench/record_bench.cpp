// Recording 30 s of the presentation to an .mp4 with `vetrina --headless WxH --seconds 30
// --record`, the built program run as a user runs it, timed from fork to exit (wall time: the
// encoders run threads of their own). Counters: `speed`, presentation seconds per wall second
// (the speed against real time), and `cpu`, the CPU seconds the program used, all threads.
//
//   BM_Record/W/H   one recording of W x H into a temporary folder, removed afterwards
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vetrina {
namespace {

const char* const kProgram = VETRINA_BINARY_DIR "/app/vetrina";
const char* const kPicture = VETRINA_SOURCE_DIR "/assets/1.jpg";
constexpr double kSeconds = 30;

// Runs the program to the end; its CPU seconds, or a negative number when it failed.
double RunRecording(const std::string& size, const std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);  // its progress lines
    execl(kProgram, kProgram, "--headless", size.c_str(), "--seconds", "30", "--picture", kPicture,
          "--record", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  const auto seconds = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Record(benchmark::State& state) {
  const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
  char folder[] = "/tmp/vetrina-record-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string file = std::string(folder) + "/out.mp4";
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double used = RunRecording(size, file);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    if (used < 0) {
      std::filesystem::remove_all(folder);
      return state.SkipWithError("vetrina did not record");
    }
    wall += took;
    cpu += used;
  }
  state.counters["speed"] = kSeconds * static_cast<double>(state.iterations()) / wall;
  state.counters["cpu"] = cpu / static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Record)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace
}  // namespace vetrina
BENCHMARK_MAIN();
