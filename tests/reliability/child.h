// Test helpers: the built vetrina run as a child process in a folder of its own, with its exit,
// its standard error and its peak memory, and a scratch folder.
//
//   Child c = StartChild(folder, {"--headless", "320x240"});   // pid, output into folder
//   Ended e = WaitChild(c, std::chrono::seconds(60));           // kills it if still running then
//   e.exited, e.code, e.signal, e.hung, e.peakKiB, e.err
//
// A child started with asNobody runs as the user nobody (for files that root could read anyway);
// env holds "NAME=value" settings added to the child's environment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vetrina::testing {

namespace fs = std::filesystem;

inline const fs::path kVetrina = VETRINA_BINARY_DIR "/app/vetrina";
inline constexpr uid_t kNobody = 65534;

struct Folder {
  fs::path path;
  Folder() {
    static std::atomic<int> count{0};
    path = fs::temp_directory_path() /
           ("vetrina-rel-" + std::to_string(getpid()) + "-" + std::to_string(count++));
    fs::create_directories(path);
    fs::permissions(path, fs::perms::all);  // the child may run as nobody
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  fs::path operator/(const std::string& name) const { return path / name; }
};

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Child {
  pid_t pid = -1;
  fs::path errFile;
};

struct Ended {
  bool exited = false;  // exited by itself, not by a signal
  int code = -1;
  int signal = 0;
  bool hung = false;  // still running at the deadline, then killed
  long peakKiB = 0;   // its peak resident memory
  std::string err;
};

// Runs vetrina with args in folder; standard output goes to /dev/null, standard error to a file.
inline Child StartChild(const Folder& folder, const std::vector<std::string>& args,
                        bool asNobody = false, std::vector<std::string> env = {}) {
  Child child{-1, folder / ".stderr"};
  std::vector<std::string> all{kVetrina.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = folder.path.string(), err = child.errFile.string();
  child.pid = fork();
  if (child.pid == 0) {
    const int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    for (std::string& setting : env) putenv(setting.data());
    if (asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Waits for the child until the deadline, then kills it.
inline Ended WaitChild(const Child& child, std::chrono::milliseconds patience) {
  Ended ended;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  rusage usage{};
  while (true) {
    const pid_t r = wait4(child.pid, &status, WNOHANG, &usage);
    if (r == child.pid || r < 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ended.hung = true;
      kill(child.pid, SIGKILL);
      wait4(child.pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ended.exited = WIFEXITED(status) && !ended.hung;
  ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  ended.peakKiB = usage.ru_maxrss;
  ended.err = ReadText(child.errFile);
  return ended;
}

inline Ended RunChild(const Folder& folder, const std::vector<std::string>& args,
                      std::chrono::milliseconds patience, bool asNobody = false,
                      std::vector<std::string> env = {}) {
  return WaitChild(StartChild(folder, args, asNobody, std::move(env)), patience);
}

}  // namespace vetrina::testing
