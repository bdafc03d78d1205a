// Test helpers: a scratch folder, and the built vetrina run in it with captured output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vetrina::testing {

namespace fs = std::filesystem;

inline const fs::path kVetrina = VETRINA_BINARY_DIR "/app/vetrina";

struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    static std::atomic<int> count{0};
    path = fs::temp_directory_path() /
           ("vetrina-app-" + std::to_string(getpid()) + "-" + std::to_string(count++));
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return path / name;
  }
};

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs vetrina with args in folder; `prefix` goes before the command (e.g. "env -u DISPLAY").
// A run that hangs is ended after a minute, so a fault fails, not stalls.
inline Outcome RunVetrina(const ScratchFolder& folder, const std::vector<std::string>& args,
                          const std::string& prefix = "") {
  std::string command = "cd " + Quoted(folder.path.string()) + " && " + prefix +
                        " timeout -s KILL 60 " + Quoted(kVetrina.string());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " >.stdout 2>.stderr </dev/null";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadText(folder.path / ".stdout");
  outcome.err = ReadText(folder.path / ".stderr");
  fs::remove(folder.path / ".stdout");
  fs::remove(folder.path / ".stderr");
  return outcome;
}

}  // namespace vetrina::testing
