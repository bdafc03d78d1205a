#include "app/program.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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

namespace fs = std::filesystem;

constexpr std::string_view kNoWindowMessage =
    "vetrina: cannot open a window: no display was found.\n"
    "Run it inside a graphical session (with DISPLAY or WAYLAND_DISPLAY set), under a virtual\n"
    "X server (xvfb-run vetrina), or without a display: vetrina --headless 1280x720\n";

int UsageFailure(std::string_view message) {
  std::cerr << "vetrina: " << message << "\n\n" << Usage();
  return kExitUsage;
}

// The script's events, or the exit code of a usage error.
std::variant<Script, int> LoadScript(const std::string& path) {
  if (path.empty()) return Script{};
  std::error_code error;
  std::ifstream file(path, std::ios::binary);
  std::string text;
  if (fs::is_regular_file(path, error) && file)
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file || file.bad() || !fs::is_regular_file(path, error))
    return UsageFailure("cannot read the script " + path);
  auto parsed = ParseScript(text);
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
    std::cout << (o.help ? Usage() : "vetrina " VETRINA_VERSION "\n");
    return kExitNormal;
  }
  auto script = LoadScript(o.script);
  if (const int* code = std::get_if<int>(&script)) return *code;
  if (!DumpPathsWritable(o)) return kExitDump;
  ReleaseConsole();
  return Present(o, std::get<Script>(script));
}

}  // namespace vetrina
