// Recording 30 s of the presentation to an .mp4 with `vetrina --headless WxH --seconds 30
// --record`, the built program run as a user runs it, timed from fork to exit (wall time: the
// encoders run threads of their own), at the default quality. Counters: `speed`, presentation
// seconds per wall second (the speed against real time), `cpu`, the CPU seconds the program used,
// all threads, `MB`, the file's size, and at 1280 x 720 `luma_dB`, the luma PSNR of the video
// against the frames shown: against a recording of the same run at --quality lossless (not timed),
// whose pictures are the frames shown in the video's colours exactly, by ffmpeg's psnr filter.
//
//   BM_Record/W/H       one recording of W x H into a temporary folder, removed afterwards
//   BM_DumpFrames/W/H   250 passes written by --dump-frames, likewise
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
double RunRecording(const std::string& size, const std::string& file, const char* quality) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);  // its progress lines
    execl(kProgram, kProgram, "--headless", size.c_str(), "--seconds", "30", "--picture", kPicture,
          "--quality", quality, "--record", file.c_str(), static_cast<char*>(nullptr));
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

// ffmpeg's luma PSNR of `file` against `reference`, or a negative number.
double LumaPsnr(const std::string& file, const std::string& reference) {
  const std::string command = "ffmpeg -v info -nostats -i '" + file + "' -i '" + reference +
                              "' -lavfi '[0:v][1:v]psnr' -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double luma = -1;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (const auto at = text.find("PSNR y:"); at != std::string::npos)
      luma = std::atof(text.c_str() + at + 7);
  }
  return pclose(pipe) == 0 ? luma : -1;
}

void BM_Record(benchmark::State& state) {
  const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
  char folder[] = "/tmp/vetrina-record-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string file = std::string(folder) + "/out.mp4";
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double used = RunRecording(size, file, "good");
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
  if (state.range(0) == 1280) {
    const std::string reference = std::string(folder) + "/exact.mkv";
    const double luma =
        RunRecording(size, reference, "lossless") < 0 ? -1 : LumaPsnr(file, reference);
    if (luma < 0) state.SkipWithError("no PSNR against a lossless recording");
    state.counters["luma_dB"] = luma;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Record)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

// --dump-frames of 250 passes at W x H (fork to exit, wall time); counter `fps`, the files written
// a second.
void BM_DumpFrames(benchmark::State& state) {
  const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
  constexpr int kFrames = 250;
  double wall = 0;
  for (auto _ : state) {
    char folder[] = "/tmp/vetrina-dump-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
    const std::string command = std::string(kProgram) + " --headless " + size + " --frames " +
                                std::to_string(kFrames) + " --picture " + kPicture +
                                " --dump-frames " + folder + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(folder);
    if (status != 0) return state.SkipWithError("vetrina did not write its frames");
    state.SetIterationTime(took);
    wall += took;
  }
  state.counters["fps"] = kFrames * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_DumpFrames)
    ->Args({1280, 720})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace
}  // namespace vetrina
BENCHMARK_MAIN();
