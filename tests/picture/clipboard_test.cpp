// Reading a picture from the X11 clipboard, on an Xvfb server of the test's own, with xclip as the
// clipboard's owner.
#include "system/clipboard.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "loader/convert.h"
#include "picture/picture.h"
#include "tests/picture/image_files.h"

namespace vetrina {
namespace {

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

class ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xclip")) GTEST_SKIP() << "Xvfb or xclip missing";
    const int number = 300 + static_cast<int>(getpid() % 600);
    display_ = std::to_string(number);
    display_.insert(display_.begin(), ':');
    server_ = fork();
    if (server_ == 0) {
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "64x64x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "Xvfb did not start";
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }
  // xclip takes the clipboard and serves it from the background until it loses it. Its
  // background process takes the clipboard a moment after the command returns: wait until the
  // clipboard offers the target.
  void Copy(const std::string& target, const std::filesystem::path& file) {
    ASSERT_EQ(std::system(("xclip -selection clipboard -t " + target + " -i '" + file.string() +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Output("xclip -selection clipboard -o -t TARGETS 2>/dev/null").find(target) ==
               std::string::npos &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::string display_;
  pid_t server_ = -1;
  test::ScratchDir dir;
};

TEST_F(ClipboardTest, ReadsAPictureThere) {
  const test::Rgba picture{2, 1, {0xFF102030, 0xFF405060}};
  const std::pair<const char*, test::Bytes> cases[] = {
      {"image/png", test::EncodePng(picture, PNG_COLOR_TYPE_RGB, 8, false)},
      {"image/bmp", test::EncodeBmp(picture, {})},
  };
  for (const auto& [target, bytes] : cases) {
    SCOPED_TRACE(target);
    test::WriteFile(dir / "picture", bytes);
    Copy(target, dir / "picture");
    EXPECT_EQ(ReadClipboardImage(), bytes);
    GraphicWindow facility;
    const Handle h = ConvertPicture(facility, "", 0, 0, 0);
    ASSERT_NE(h, 0u);
    const PixelBuffer got = facility.ReadPixels();
    ASSERT_EQ(got.Width(), 2);
    EXPECT_EQ(got.At(0, 0), 0x102030u);
    EXPECT_EQ(got.At(1, 0), 0x405060u);
    EXPECT_EQ(ReadClipboardImage(), bytes);  // still there: reading did not clear it
  }
}

TEST_F(ClipboardTest, TextGivesNothingAndStaysThere) {
  test::WriteFile(dir / "text", {'k', 'e', 'e', 'p', ' ', 'm', 'e'});
  Copy("UTF8_STRING", dir / "text");
  GraphicWindow facility;
  EXPECT_EQ(ConvertPicture(facility, "", 0, 1, 0), 0u);
  EXPECT_TRUE(ReadClipboardImage().empty());
  EXPECT_EQ(Output("xclip -selection clipboard -o"), "keep me");
}

TEST(ClipboardWithoutDisplay, GivesNothing) {
  const char* saved = std::getenv("DISPLAY");
  const std::string restore = saved ? saved : "";
  for (const char* display : {static_cast<const char*>(nullptr), ":4999"}) {
    if (display)
      setenv("DISPLAY", display, 1);
    else
      unsetenv("DISPLAY");
    EXPECT_TRUE(ReadClipboardImage().empty());
    EXPECT_EQ(fGDIp_2hBMP("", 0, 0, 0), 0u);
  }
  if (saved)
    setenv("DISPLAY", restore.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace vetrina
