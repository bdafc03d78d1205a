// The program in a real window on its own Xvfb server, steered with xdotool.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <thread>

#include "codecs/png_file.h"
#include "run_vetrina.h"
#include "tests/window/x_session.h"

// After <cstddef> and <cstdio>, which it needs.
#include <jpeglib.h>

namespace vetrina {
namespace {

using namespace vetrina::testing;
using namespace std::chrono_literals;

// Has to match the size of the Xvfb screen, because the test waits for a screenshot of this width.
constexpr int kWidth = 1280, kHeight = 720;
constexpr std::uint32_t kCanvasColour = 0xF0F0F0;

// Reads by length, not by line, because xwd writes binary data with zero bytes in it. If the
// command cannot be started, the result is empty.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[65536];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    pclose(pipe);
  }
  return text;
}

// The folder is changed in the child only, so the test's own working directory stays. The child
// leaves by _exit, which skips the exit handlers and unflushed buffers it shares with the test.
// 126 and 127 tell a bad folder from a program that could not be run.
pid_t Start(const std::vector<std::string>& argv, const fs::path& folder = ".") {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or nothing if the process still runs after `patience` (a hang guard only).
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  int status = 0;
  // waitpid gives 0 while the process runs. For one already collected it gives -1, which also ends
  // the loop, with status still 0, so Stop sees it as ended and sends no signal to a number that
  // may have been reused.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) return {};
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The test for pid <= 0 matters: kill with -1 would signal every process the user may signal. The
// second wait collects the killed process, so no zombie stays behind.
void Stop(pid_t pid) {
  if (pid <= 0 || WaitFor(pid, 0ms)) return;
  kill(pid, SIGKILL);
  WaitFor(pid, 5s);
}

// A 320 x 180 JPEG of a dark blue to red gradient, nothing like the canvas's grey.
void WriteJpeg(const fs::path& path) {
  constexpr int w = 320, h = 180;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  FILE* file = fopen(path.c_str(), "wb");
  // A fatal assertion returns from the function, which is why this helper is void.
  ASSERT_NE(file, nullptr);
  jpeg_stdio_dest(&info, file);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Picks its settings from in_color_space, so that has to be set first.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(w * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Red runs from 40 to 199 and blue from 120 down to 41, so the casts lose nothing.
      row[x * 3] = static_cast<JSAMPLE>(40 + x * 160 / w);
      row[x * 3 + 1] = 30;
      row[x * 3 + 2] = static_cast<JSAMPLE>(120 - y * 80 / h);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  fclose(file);
}

// A screenshot from xwd of the root window, or of the window `what` names ("-id N"): 0xRRGGBB per
// pixel.
struct Screen {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // Pixels lie row by row from the top left. Nothing checks the range, so callers test the size
  // first.
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

std::optional<Screen> Screenshot(const std::string& display, const std::string& what = "-root") {
  const std::string xwd = Output("xwd " + what + " -silent -display " + display + " 2>/dev/null");
  auto word = [&](std::size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(xwd.data()) + i * 4;
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  if (xwd.size() < 100) return {};
  const std::size_t headerSize = word(0), byteOrder = word(7), bitsPerPixel = word(11),
                    bytesPerLine = word(12), colours = word(19);
  Screen s{static_cast<int>(word(4)), static_cast<int>(word(5)), {}};
  const std::size_t start = headerSize + colours * 12;
  if (bitsPerPixel != 32 || xwd.size() < start + bytesPerLine * s.height) return {};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(xwd.data()) + start + y * bytesPerLine + x * 4;
      const std::uint32_t v =
          byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16) : (p[3] | p[2] << 8 | p[1] << 16);
      s.pixels.push_back(v & 0xFFFFFF);
    }
  return s;
}

// The presentation's picture (or, without it, the gradient) as folder's 1.jpg; no sound device.
void PutPicture(const ScratchFolder& folder) {
  const fs::path asset = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
  if (fs::exists(asset))
    fs::copy_file(asset, folder.path / "1.jpg");
  else
    WriteJpeg(folder.path / "1.jpg");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = XServer::Start();
    ASSERT_TRUE(xvfb_) << "Xvfb did not start";
    display_ = xvfb_->name();
  }
  // Runs even when SetUp skips, and vetrina_ is then still -1, which Stop ignores. xvfb_ is
  // destroyed later, so the program ends before its server.
  void TearDown() override { Stop(vetrina_); }

  std::unique_ptr<XServer> xvfb_;  // sets DISPLAY
  std::string display_;
  pid_t vetrina_ = -1;
};

TEST_F(WindowRun, CoversTheScreenKeepsItsBorderAndEndsOnEscape) {
  ScratchFolder folder;
  PutPicture(folder);
  vetrina_ = Start({kVetrina.string()}, folder.path);

  std::optional<Screen> screen;
  for (int i = 0; i < 300; ++i) {  // until the window is there and shows its first frame
    screen = Screenshot(display_);
    if (screen && screen->width == kWidth && screen->At(0, 0) == kCanvasColour &&
        screen->At(1, 1) != kCanvasColour)
      break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(screen && screen->width == kWidth && screen->height == kHeight);
  const std::string tree = Output("xwininfo -root -tree -display " + display_);
  EXPECT_NE(tree.find("1280x720+0+0"), std::string::npos) << tree;
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(screen->At(x, 0), kCanvasColour) << x;
    EXPECT_EQ(screen->At(x, kHeight - 1), kCanvasColour) << x;
    EXPECT_EQ(screen->At(x, kHeight - 2), kCanvasColour) << x;
  }
  for (int y = 0; y < kHeight; ++y) {
    EXPECT_EQ(screen->At(0, y), kCanvasColour) << y;
    EXPECT_EQ(screen->At(kWidth - 1, y), kCanvasColour) << y;
    EXPECT_EQ(screen->At(kWidth - 2, y), kCanvasColour) << y;
  }
  EXPECT_NE(screen->At(1, 1), kCanvasColour);
  EXPECT_NE(screen->At(kWidth - 3, kHeight - 3), kCanvasColour);

  for (const char* key : {"w", "9", "space", "o", "space", "F1", "Q"})
    EXPECT_EQ(std::system(("xdotool key " + std::string(key)).c_str()), 0) << key;
  EXPECT_FALSE(WaitFor(vetrina_, 300ms)) << "ended before Escape";
  EXPECT_EQ(std::system("xdotool key Escape"), 0);
  EXPECT_EQ(WaitFor(vetrina_, 10s), 0);
}

// The window, paused at a pass, shows what a headless run of the same keys shows at that pass,
// to the bit: each background type, with an effect, composed by the X server, and two of them
// drawn here and sent through shared memory. The window is the screen's size, so its
// layout is not scaled to it. The window's frame is read back until it
// equals the headless one (the pause comes after a start-up of unknown length) or the patience
// runs out.
TEST_F(WindowRun, APausedWindowReadsBackAsTheHeadlessFrameOfThatPass) {
  struct Case {
    const char* name;
    const char* keys;  // the pause comes after them
    int pause;         // the pass before which space is pressed
    const char* present;
  };
  const Case cases[] = {
      {"rolling, centred", "", 40, "server"},
      {"rolling at the left edge, negative", "2 key 0\n3 key o\n", 35, "server"},
      {"turn-over towards the centre, flipped", "2 key w\n3 key 7\n", 30, "server"},
      {"turn-over about the middle line, grey", "2 key d\n3 key 9\n", 25, "server"},
      {"rolling, centred, through shared memory", "", 40, "shm"},
      {"turn-over about the middle line, through shared memory", "2 key d\n3 key 9\n", 25, "shm"},
  };
  ScratchFolder folder;
  PutPicture(folder);
  const std::vector<std::string> common = {"--dpi", "96", "--mute", "--script", "keys"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("keys", c.keys + std::to_string(c.pause) + " key space\n");
    const fs::path frames = folder.path / "frames";
    fs::remove_all(frames);
    fs::create_directories(frames);
    std::vector<std::string> headless = {
        "--headless", "1280x720", "--frames", std::to_string(c.pause), "--dump-frames", "frames"};
    headless.insert(headless.end(), common.begin(), common.end());
    ASSERT_EQ(RunVetrina(folder, headless).code, 0);
    fs::path last;
    for (const auto& entry : fs::directory_iterator(frames)) last = std::max(last, entry.path());
    const PixelBuffer want = ReadPng(last.string());
    ASSERT_EQ(want.Width(), kWidth);

    std::vector<std::string> windowed = {kVetrina.string(), "--window", "1280x720", "--present",
                                         c.present};
    windowed.insert(windowed.end(), common.begin(), common.end());
    vetrina_ = Start(windowed, folder.path);
    std::string id;
    std::size_t differing = want.PixelCount();
    for (int i = 0; i < 600 && differing > 0; ++i, std::this_thread::sleep_for(50ms)) {
      if (id.empty()) {
        const std::string found = Output("xdotool search --class vetrina 2>/dev/null");
        id = found.substr(0, found.find('\n'));
        continue;
      }
      const std::optional<Screen> shown = Screenshot(display_, "-id " + id);
      if (!shown || shown->width != kWidth || shown->height != kHeight) continue;
      differing = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) differing += shown->At(x, y) != want.At(x, y);
    }
    EXPECT_EQ(differing, 0u) << "pixels unlike the headless frame " << last.filename();
    kill(vetrina_, SIGTERM);
    EXPECT_EQ(WaitFor(vetrina_, 10s), 0);
    Stop(vetrina_);
  }
}

}  // namespace
}  // namespace vetrina
