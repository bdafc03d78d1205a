// The real window at 1920 x 1080 on a private X server: the program starts its own Xvfb (with
// -displayfd, so it takes a free display number) and ends it when it exits.
//
//   BM_Memcpy      a memcpy of the 1920 x 1080 canvas, the yardstick
//   BM_PacedCopy   the same memcpy at the presentation's pace: after each of a pass's two sleeps
//                  of 10 ms, as the background's copy follows them. Its time is that of the copy
//                  alone; the counter core_share is the CPU time over the elapsed time in %, the
//                  share of a core that a program doing nothing but the background's copy takes
//                  (tools/bench_window prints it beside the real window's)
//   BM_Redraw      one Redraw of the facility's 1920 x 1080 window on the SDL2 back-end: the
//                  canvas (which lives in memory shared with the server) put on screen while the
//                  caller waits
//   BM_ShmPut      the peer: the same canvas, already in a MIT-SHM segment, put into a plain X
//                  window with XShmPutImage and waited for with XSync
//   BM_ShmCopyPut  the same with the canvas first copied into the segment: what a redraw that
//                  copies its canvas cannot go below
//   BM_ServerShow/1, BM_ServerShow/0
//                  frames of the X server's own 1920 x 1080 canvas (XRenderCanvas): filled whole,
//                  then shown on a plain window through the Present extension (/1: a copy at the
//                  next refresh, which the next fill waits for) or as one server-side copy and a
//                  round trip (/0); the counters server_ms and client_ms are the X server's and
//                  the program's CPU time a frame: what Present costs beside the copy
//   BM_ServerText  frames like the presentation's on the X server's canvas (ServerDraw): a rolling
//                  background copied from a kept source, then 24 lines of 80 characters drawn a
//                  character at a time in a colour ramp that moves on every frame, half of them
//                  in a font that rocks a tenth of a degree a frame; the glyph images kept by the
//                  X server. Its CPU time is the client's for recording and carrying out a frame
//                  (the requests not waited for); the counter server_ms is the X server's CPU
//                  time a frame. /1: the same with one colour a line, so that a line's glyphs go
//                  in one request instead of one each: what a request costs beside its glyphs
//   BM_OwnWindowPasses, BM_LentWindowPasses
//                  200 passes of `vetrina --window 1920x1080`, and of vetrina drawing into a
//                  1920 x 1080 window another client made (--window-id, as under a screensaver),
//                  from fork to exit; the counter passes_per_second. A lent window runs at the
//                  pace of the program's own (bench/aims.txt)
//   BM_StartUp     `vetrina --window 1920x1080` from fork until its first frame is on the screen,
//                  seen by reading the middle pixel of the screen from another connection (the
//                  server's root is black, the window's grey until its first frame); the program
//                  is then ended with SIGTERM, untimed
// A benchmark that cannot reach its server or program is skipped with the reason.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gfx/graphic_window.h"
#include "gfx/pixel_buffer.h"
#include "gfx/server_draw.h"
#include "gfx/text.h"
#include "system/sdl_backend.h"
#include "system/xrender_canvas.h"
#include "xvfb.h"

namespace vetrina {
namespace {

constexpr std::int32_t kWidth = 1920, kHeight = 1080;
constexpr std::size_t kCanvasWords = std::size_t{kWidth} * kHeight;
const char* const kProgram = VETRINA_BINARY_DIR "/app/vetrina";
const char* const kPicture = VETRINA_SOURCE_DIR "/assets/1.jpg";

test::Xvfb& Server() {
  static test::Xvfb server("1920x1080x24");
  return server;
}

bool ServerUp(benchmark::State& state) {
  if (!Server().Up()) state.SkipWithError("Xvfb could not be started");
  return Server().Up();
}

// A process's user + system CPU time so far, in seconds (/proc/PID/stat).
double CpuSeconds(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 0;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  const char* p = std::strrchr(text, ')');  // the name may hold spaces
  unsigned long user = 0, system = 0;
  if (p == nullptr || n == 0 ||
      std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) !=
          2)
    return 0;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Pattern(std::uint32_t* words) {
  for (std::size_t i = 0; i < kCanvasWords; ++i)
    words[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kCanvasWords), b(kCanvasWords);
  Pattern(a.data());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kCanvasWords * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_PacedCopy(benchmark::State& state) {
  std::vector<std::uint32_t> a(kCanvasWords), b(kCanvasWords);
  Pattern(a.data());
  Pattern(b.data());
  const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double start = Seconds(CLOCK_MONOTONIC);
    std::memcpy(b.data(), a.data(), kCanvasWords * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(Seconds(CLOCK_MONOTONIC) - start);
  }
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  state.counters["core_share"] = 100 * cpu / (Seconds(CLOCK_MONOTONIC) - wall0);
}
BENCHMARK(BM_PacedCopy)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_Redraw(benchmark::State& state) {
  if (!ServerUp(state)) return;
  GraphicWindow window(
      std::make_unique<SdlBackend>(SdlSettings{.window = DesktopSize{kWidth, kHeight}}));
  const Handle main = window.OpenWindow("", 0, 0, kWidth, kHeight);
  if (main == 0) {
    state.SkipWithError("no SDL window");
    return;
  }
  window.Attach(main, true);
  PixelBuffer picture(kWidth, kHeight);
  Pattern(picture.Words());
  window.WritePixels(picture);
  window.Redraw();  // the first one also brings the window up on the server
  for (auto _ : state) window.Redraw();
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// A plain X window with a shared-memory image of its size.
class ShmWindow {
 public:
  ShmWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) {
      problem_ = "no connection to the X server";
      return;
    }
    Display* d = display_.get();
    if (!XShmQueryExtension(d)) {
      problem_ = "no MIT-SHM on the X server";
      return;
    }
    const int screen = DefaultScreen(d);
    window_ = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapRaised(d, window_);
    gc_ = XCreateGC(d, window_, 0, nullptr);
    image_ =
        XShmCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, nullptr, &shm_, kWidth, kHeight);
    if (!image_ || image_->bits_per_pixel != 32) {
      problem_ = "no 32-bit shared image";
      return;
    }
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * kHeight,
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
      problem_ = "no shared memory segment";
      return;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    attached_ = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &shm_);
    XSync(d, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (!attached_) problem_ = "the server did not attach the segment";
  }
  ~ShmWindow() {
    if (!display_) return;
    if (attached_) XShmDetach(display_.get(), &shm_);
    XSync(display_.get(), False);
    if (image_) {
      if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (gc_) XFreeGC(display_.get(), gc_);
    if (window_) XDestroyWindow(display_.get(), window_);
  }
  ShmWindow(const ShmWindow&) = delete;
  ShmWindow& operator=(const ShmWindow&) = delete;

  // Empty when the window and its image are ready, else what went wrong.
  const std::string& Problem() const { return problem_; }
  std::uint32_t* Words() { return reinterpret_cast<std::uint32_t*>(image_->data); }
  void Put() {
    XShmPutImage(display_.get(), window_, gc_, image_, 0, 0, 0, 0, kWidth, kHeight, False);
    XSync(display_.get(), False);
  }

 private:
  std::unique_ptr<Display, DisplayCloser> display_;
  Window window_ = 0;
  GC gc_ = nullptr;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
  std::string problem_;
};

void BM_ShmPut(benchmark::State& state) {
  if (!ServerUp(state)) return;
  ShmWindow window;
  if (!window.Problem().empty()) {
    state.SkipWithError(window.Problem().c_str());
    return;
  }
  Pattern(window.Words());
  window.Put();  // the first put after mapping the window costs far more than the others
  for (auto _ : state) window.Put();
}
BENCHMARK(BM_ShmPut)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShmCopyPut(benchmark::State& state) {
  if (!ServerUp(state)) return;
  ShmWindow window;
  if (!window.Problem().empty()) {
    state.SkipWithError(window.Problem().c_str());
    return;
  }
  std::vector<std::uint32_t> canvas(kCanvasWords);
  Pattern(canvas.data());
  window.Put();
  for (auto _ : state) {
    std::memcpy(window.Words(), canvas.data(), kCanvasWords * 4);
    window.Put();
  }
}
BENCHMARK(BM_ShmCopyPut)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ServerShow(benchmark::State& state) {
  if (!ServerUp(state)) return;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  std::unique_ptr<XRenderCanvas> canvas = XRenderCanvas::Open("", kWidth, kHeight);
  if (!display || !canvas) {
    state.SkipWithError("no connection or no RENDER on the X server");
    return;
  }
  Display* d = display.get();
  const Window window =
      XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 0, 0);
  XMapRaised(d, window);
  XSync(d, False);
  const bool present = state.range(0) == 1;
  if (!canvas->ShowOn(static_cast<std::uint32_t>(window), present) ||
      canvas->Presents() != present) {
    state.SkipWithError(present ? "no Present extension" : "the window cannot be drawn on");
    return;
  }
  canvas->Fill({0, 0, kWidth, kHeight}, 0x336699);
  canvas->Show(0, 0);  // the first drawing into a new window costs far more than the others
  const double server = CpuSeconds(Server().Pid()), client = CpuSeconds(getpid());
  std::uint32_t colour = 0;
  for (auto _ : state) {  // a frame: a fill (which waits for the last present) and its showing
    canvas->Fill({0, 0, kWidth, kHeight}, colour++ & 0xFFFFFFu);
    canvas->Show(0, 0);
  }
  const auto shows = static_cast<double>(state.iterations());
  state.counters["server_ms"] = 1000 * (CpuSeconds(Server().Pid()) - server) / shows;
  state.counters["client_ms"] = 1000 * (CpuSeconds(getpid()) - client) / shows;
  canvas.reset();
  XDestroyWindow(d, window);
  XSync(d, False);
}
BENCHMARK(BM_ServerShow)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ServerText(benchmark::State& state) {
  if (!ServerUp(state)) return;
  std::unique_ptr<XRenderCanvas> canvas = XRenderCanvas::Open("", kWidth, kHeight);
  if (!canvas) {
    state.SkipWithError("no RENDER on the X server");
    return;
  }
  ServerDraw draw(*canvas);
  FontBook fonts;
  fonts.KeepGlyphsIn(&draw);
  fonts.SetCoverageWanted(false);
  Canvas picture(kWidth, 1600);
  for (std::int32_t y = 0; y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < kWidth; ++x) picture.At(x, y) = (x * 7 + y * 3) & 0xFFFFFFu;
  const Rect all{0, 0, kWidth, kHeight};
  std::string line;
  for (int i = 0; i < 80; ++i) line += static_cast<char>('A' + (i * 7) % 58);
  std::vector<std::uint32_t> colours(line.size());
  DrawList list;
  const double server = CpuSeconds(Server().Pid());
  int frame = 0;
  for (auto _ : state) {
    const std::int32_t top = (frame * 2) % picture.Height();
    list.Add(FillOp{all, 0});
    list.Add(CopyOp{&picture, all, 0, 0, 0, top, kWidth, picture.Height() - top, 1});
    list.Add(CopyOp{&picture, all, 0, picture.Height() - top, 0, 0, kWidth, top, 1});
    const std::uint32_t straight = fonts.New({"DejaVu Sans", 20});
    const std::uint32_t rocking =
        fonts.New({"DejaVu Sans", 22, kBold, 0, 0, (3600 + frame % 200 - 100) % 3600});
    for (int l = 0; l < 24; ++l) {
      for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = PackColour(
            128 + (frame + l * 9 + (state.range(0) ? 0 : static_cast<int>(i) * 3)) % 128, 200, 90);
      double x = 0, y = 0;
      fonts.DrawEach(l % 2 ? rocking : straight, TextSink(list, all), all, 40, 40 + l * 42, x, y,
                     line, colours);
    }
    draw.Execute(list);
    list.Clear();
    fonts.Release(straight);
    fonts.Release(rocking);
    ++frame;
  }
  canvas->ReadBack();  // every frame done on the server
  const auto frames = static_cast<double>(state.iterations());
  state.counters["server_ms"] = 1000 * (CpuSeconds(Server().Pid()) - server) / frames;
  fonts.KeepGlyphsIn(nullptr);
}
BENCHMARK(BM_ServerText)->Arg(0)->Arg(1)->Iterations(400)->Unit(benchmark::kMillisecond);

// The middle pixel of the screen, or -1 when it cannot be read.
long MiddlePixel(Display* d) {
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), kWidth / 2, kHeight / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return -1;
  const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

// Polls the middle pixel every half millisecond until `done` says yes; false after 10 seconds.
template <class Done>
bool WaitForPixel(Display* d, Done done) {
  for (int i = 0; i < 20000; ++i) {
    if (done(MiddlePixel(d))) return true;
    usleep(500);
  }
  return false;
}

pid_t StartProgram() {
  const pid_t pid = fork();
  if (pid == 0) {
    test::QuietStderr();  // the audio library's complaints when there is no sound card
    execl(kProgram, kProgram, "--window", "1920x1080", "--picture", kPicture,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

constexpr int kPasses = 200;

// Runs vetrina for kPasses passes with the extra arguments; its time from fork to exit, or a
// negative one when it failed.
double TimedRun(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {kProgram, "--frames",  std::to_string(kPasses),
                                   "--mute", "--picture", kPicture};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    test::QuietStderr();
    execv(kProgram, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TimePasses(benchmark::State& state, const std::vector<std::string>& extra) {
  double total = 0;
  for (auto _ : state) {
    const double seconds = TimedRun(extra);
    if (seconds < 0) return state.SkipWithError("vetrina did not run its passes");
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["passes_per_second"] =
      total > 0 ? kPasses * static_cast<double>(state.iterations()) / total : 0;
}

void BM_OwnWindowPasses(benchmark::State& state) {
  if (!ServerUp(state)) return;
  TimePasses(state, {"--window", "1920x1080"});
}
BENCHMARK(BM_OwnWindowPasses)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LentWindowPasses(benchmark::State& state) {
  if (!ServerUp(state)) return;
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return state.SkipWithError("no connection to the X server");
  Display* d = display.get();
  const Window lent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 0, 0);
  XMapRaised(d, lent);
  XSync(d, False);
  TimePasses(state, {"--window-id", std::to_string(lent)});
  XDestroyWindow(d, lent);
  XSync(d, False);
}
BENCHMARK(BM_LentWindowPasses)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_StartUp(benchmark::State& state) {
  if (!ServerUp(state)) return;
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return state.SkipWithError("no connection to the X server");
  constexpr long kBlack = 0, kGrey = 0xF0F0F0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartProgram();
    const bool shown =
        pid > 0 && WaitForPixel(display.get(), [](long p) { return p > 0 && p != kGrey; });
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    int status = 0;
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, &status, 0);
    if (!shown || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return state.SkipWithError("vetrina showed no frame or did not end cleanly");
    }
    WaitForPixel(display.get(), [](long p) { return p == kBlack; });  // the window has gone
  }
}
BENCHMARK(BM_StartUp)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace vetrina

BENCHMARK_MAIN();
