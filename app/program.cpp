#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <variant>

#include "app/command_line.h"
#include "app/dumps.h"
#include "app/script.h"
#include "app/start_up.h"
#include "gfx/graphic_window.h"
#include "scene/scene.h"
#include "system/console.h"
#include "system/end_signals.h"
#include "system/headless_backend.h"
#include "system/sdl_backend.h"

namespace vetrina {

namespace {


constexpr std::string_view kNoWindowMessage =
    "vetrina: cannot open a window: no display was found.\n"
    "Run it inside a graphical session (with DISPLAY or WAYLAND_DISPLAY set), under a virtual\n"
    "X server (xvfb-run vetrina), or without a display: vetrina --headless 1280x720\n";

int UsageFailure(std::string_view message) {
  std::cerr << "vetrina: " << message << "\nTry 'vetrina --help' for more information.\n";
  return kExitUsage;
}

constexpr std::string_view kVersion =
    "vetrina " VETRINA_VERSION
    "\n"
    "License MIT: the terms are in /usr/share/doc/vetrina/copyright.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes --help's or --version's text; a write error (a full disk, a closed pipe) is a failure.
int PrintToStandardOutput(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return kExitNormal;
  std::cerr << "vetrina: write error on standard output: " << std::strerror(errno) << "\n";
  return kExitDump;
}

// A script is read whole at start-up; no real one comes near this size.
constexpr std::size_t kLargestScript = std::size_t{16} << 20;

struct ScriptText {
  std::string text;
  std::string problem;  // why it could not be read; empty when it was
};

// The whole text at path ("-": standard input). A pipe, a FIFO or /dev/stdin is read to its end;
// opening a FIFO waits for its writer as any reader does.
ScriptText ReadScriptText(const std::string& path) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, std::strerror(errno)};
  ScriptText read;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read.problem = std::strerror(errno);
    if (n <= 0) break;
    if (read.text.size() + static_cast<std::size_t>(n) > kLargestScript) {
      read.problem = "larger than 16 MiB";
      break;
    }
    read.text.append(chunk, static_cast<std::size_t>(n));
  }
  if (!standardInput) close(fd);
  return read;
}

// The script's events, or the exit code of a usage error.
std::variant<Script, int> LoadScript(const std::string& path) {
  if (path.empty()) return Script{};
  const ScriptText read = ReadScriptText(path);
  if (!read.problem.empty())
    return UsageFailure("cannot read the script " + path + ": " + read.problem);
  auto parsed = ParseScript(read.text);
  if (const auto* bad = std::get_if<ScriptError>(&parsed))
    return UsageFailure(path + ":" + std::to_string(bad->line) + ": " + bad->message);
  return std::move(std::get<Script>(parsed));
}

bool DumpPathsWritable(const Options& o) {
  if (!o.dumpFrames.empty() && !CanWriteInto(o.dumpFrames)) {
    std::cerr << "vetrina: --dump-frames: " << o.dumpFrames << " is no writable folder\n";
    return false;
  }
  for (const std::string* path : {&o.dumpPicture, &o.dumpMaster}) {
    if (path->empty() || CanCreate(*path)) continue;
    std::cerr << "vetrina: cannot write a file at " << *path << "\n";
    return false;
  }
  return true;
}

std::unique_ptr<DisplayBackend> MakeBackend(const Options& o) {
  switch (o.display) {
    case DisplayMode::Headless:
      return std::make_unique<HeadlessBackend>(o.size);
    case DisplayMode::Window:
      return std::make_unique<SdlBackend>(o.size);
    case DisplayMode::Desktop:
      break;
  }
  return std::make_unique<SdlBackend>();
}

// Runs the presentation with the dumps and the script of the options.
int Present(const Options& o, const Script& script) {
  GraphicWindow& facility = ResetProcessGraphicWindow(MakeBackend(o));
  const bool headless = o.display == DisplayMode::Headless;
  if (headless) InstallEndSignals(facility.Input());
  std::int64_t pass = 0;
  bool framesWritten = true;
  if (!o.dumpFrames.empty())
    facility.OnRedraw([&](const Canvas& canvas) {
      if (framesWritten && !DumpCanvas(FramePath(o.dumpFrames, pass), canvas)) {
        framesWritten = false;
        facility.Input().PostClose();
      }
    });
  LoopHooks hooks{.passes = o.frames, .beforeTick = [&](std::int64_t p) {
                    pass = p;
                    if (headless) PollEndSignals();
                    PostScriptEvents(facility.Input(), script, p);
                  }};
  Scene scene(facility);
  const bool shown = RunPresentation(scene, {.picture = o.picture, .music = !headless}, hooks);
  facility.OnRedraw(nullptr);
  if (!shown) {
    std::cerr << kNoWindowMessage;
    return kExitNoWindow;
  }
  bool dumped = framesWritten;
  if (!o.dumpPicture.empty())
    dumped &= DumpPixels(o.dumpPicture, scene.CurrentPixels, "CurrentPixels");
  if (!o.dumpMaster.empty()) dumped &= DumpPixels(o.dumpMaster, scene.MasterPixels, "MasterPixels");
  return dumped ? kExitNormal : kExitDump;
}

}  // namespace

int RunProgram(std::span<const std::string_view> args) {
  auto parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& o = std::get<Options>(parsed);
  if (o.help || o.version) {
    return PrintToStandardOutput(o.help ? Usage() : std::string(kVersion));
  }
  auto script = LoadScript(o.script);
  if (const int* code = std::get_if<int>(&script)) return *code;
  if (!DumpPathsWritable(o)) return kExitDump;
  ReleaseConsole();
  return Present(o, std::get<Script>(script));
}

}  // namespace vetrina
