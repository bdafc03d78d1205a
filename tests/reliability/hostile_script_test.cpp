// Scripted input at the edges: clicks on column 0 (a ratio that divides by zero), far outside the
// window and at the ends of the 32-bit range, each followed by every command key, the threshold
// effects among them, and keys the presentation does not know. The run ends normally.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/reliability/child.h"

namespace vetrina {
namespace {

TEST(HostileScript, ExtremeClicksAndUnknownKeysRunToTheEnd) {
  const char* clicks[] = {"0 0", "-1 -1", "2147483647 2147483647", "-2147483648 5", "1 99999"};
  const std::string keys = "iqwertzuopasdfghjkl01789";
  testing::Folder folder;
  std::ofstream script(folder / "keys.txt");
  int pass = 1;
  for (const char* click : clicks) {
    script << ++pass << " dclick " << click << "\n";
    for (char key : keys) script << ++pass << " key " << key << "\n";
  }
  for (const char* odd : {"f1", "del", "enter", "backspace", "~", "pgdn"})
    script << ++pass << " key " << odd << "\n";
  script.close();
  std::filesystem::copy_file(VETRINA_SOURCE_DIR "/assets/1.jpg", folder / "1.jpg");
  const auto ended =
      testing::RunChild(folder,
                        {"--headless", "320x200", "--frames", std::to_string(pass + 5), "--script",
                         "keys.txt", "--dump-picture", "picture.png"},
                        std::chrono::minutes(5));
  ASSERT_TRUE(ended.exited) << "signal " << ended.signal << (ended.hung ? ", hung" : "") << "\n"
                            << ended.err;
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_TRUE(std::filesystem::exists(folder / "picture.png")) << ended.err;
}

}  // namespace
}  // namespace vetrina
