#include "app/program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/cache_file.h"
#include "app/command_line.h"
#include "app/config_file.h"
#include "app/dumps.h"
#include "app/fps_overlay.h"
#include "app/picture_folder.h"
#include "app/script.h"
#include "app/show.h"
#include "app/show_file.h"
#include "app/start_up.h"
#include "codecs/image_decoder.h"
#include "gfx/font_match.h"
#include "gfx/graphic_window.h"
#include "record/progress.h"
#include "record/recorder.h"
#include "scene/scene.h"
#include "system/console.h"
#include "system/end_signals.h"
#include "system/headless_backend.h"
#include "system/music_file.h"
#include "system/output_file.h"
#include "system/sdl_backend.h"
#include "system/x_windows.h"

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
    return UsageFailure("cannot read the script " + Shown(path) + ": " + read.problem);
  auto parsed = ParseScript(read.text);
  if (const auto* bad = std::get_if<ScriptError>(&parsed))
    return UsageFailure(Shown(path) + ":" + std::to_string(bad->line) + ": " + bad->message);
  return std::move(std::get<Script>(parsed));
}

// The installed picture: beside the program (<prefix>/bin/../share/vetrina, which holds for a
// package and for any --prefix), else where the build meant to install it.
std::optional<std::string> InstalledPicture() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::string> places;
  if (!error) places.push_back(program.parent_path().parent_path() / "share/vetrina/1.jpg");
  places.emplace_back(VETRINA_DATA_DIR "/1.jpg");
  for (const std::string& place : places)
    if (access(place.c_str(), R_OK) == 0) return place;
  return std::nullopt;
}

// Whether the options ask for a window another program lends (a screensaver's, the root): the
// presentation then runs quietly, as a screensaver does (no notes, no music, no help column).
bool LentWindowAsked(const Options& o) {
  if (o.display != DisplayMode::Desktop) return false;
  const char* saver = std::getenv("XSCREENSAVER_WINDOW");
  return o.windowId != 0 || o.root || (saver != nullptr && *saver != '\0');
}

// A picture that comes through a FIFO or a pipe, read whole into memory of its own, which the
// decoder then reads as a file (/proc/self/fd/N). The open waits for a writer as any reader's
// does, and an ending signal still ends the wait (system/end_signals.h). Past the decoder's
// largest file the copy stops, one byte over, so that the decoder names it as too large.
class StreamedPicture {
 public:
  StreamedPicture() = default;
  StreamedPicture(const StreamedPicture&) = delete;
  StreamedPicture& operator=(const StreamedPicture&) = delete;
  ~StreamedPicture() {
    if (copy_ >= 0) close(copy_);
  }

  // The copy's name, or errno.
  std::variant<std::string, int> Read(const std::string& path) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    copy_ = memfd_create("vetrina-picture", MFD_CLOEXEC);
    const int error = copy_ < 0 ? errno : Copy(in);
    close(in);
    if (error != 0) return error;
    return "/proc/self/fd/" + std::to_string(copy_);
  }

 private:
  static constexpr std::uint64_t kLargest = 2 * kMaxImageBytes + 1;
  int Copy(int in) const {
    std::vector<char> chunk(std::size_t{1} << 16);
    for (std::uint64_t total = 0; total < kLargest;) {
      const ssize_t n =
          ::read(in, chunk.data(), std::min<std::uint64_t>(chunk.size(), kLargest - total));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(copy_, chunk.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        done += w;
      }
      total += static_cast<std::uint64_t>(n);
    }
    return 0;
  }

  int copy_ = -1;
};

// Each face of the show's items that no installed font has, named once: fontconfig's nearest
// face stands in for it.
void NameMissingFonts(const std::string& file, const Show& show) {
  const FontMatcher fonts;
  std::vector<std::string> named;
  for (const ShowItem& entry : show.items) {
    const std::string face(entry.item.fontFace.Trimmed());
    if (std::ranges::find(named, face) != named.end() || fonts.Installed(face)) continue;
    named.push_back(face);
    std::cerr << "vetrina: " << Shown(file) << ": no font '" << Shown(face) << "'; using '"
              << fonts.MatchedFamily(face) << "' in its place\n";
  }
}

// The show to present: --show's file, else the built-in show; --music's file in place of its
// music. The exit code after one line on standard error when the file is wrong.
std::variant<Show, int> ShowToPresent(const Options& o) {
  Show show = BuiltInShow();
  if (!o.show.empty()) {
    auto read = ReadShowFile(o.show, show);
    if (const auto* error = std::get_if<ShowError>(&read)) {
      std::cerr << "vetrina: " << Shown(error->message) << "\n";
      return kExitUsage;
    }
    show = std::move(std::get<Show>(read));
    NameMissingFonts(o.show, show);
  }
  if (!o.music.empty()) show.music = {MusicSource::File, o.music};
  return show;
}

// The samples of the show's music file, decoded before anything brings SDL's audio up. A file
// that cannot be decoded is named in one line, and the show goes on without music.
std::vector<std::uint8_t> MusicFileWave(Show& show) {
  if (show.music.source != MusicSource::File) return {};
  std::string problem;
  auto wave = DecodeMusicFile(show.music.file, problem);
  if (wave) return std::move(*wave);
  std::cerr << "vetrina: cannot play the music " << Shown(show.music.file) << ": " << problem
            << "; the show goes on without music\n";
  show.music = {MusicSource::None, {}};
  return {};
}

// "1.jpg" from the working directory, else the installed picture with a note (none in a lent
// window).
std::string DefaultPicture(const Options& o) {
  const std::string local = "1.jpg";
  if (access(local.c_str(), R_OK) == 0) return local;
  const bool quiet = LentWindowAsked(o);
  if (auto installed = InstalledPicture()) {
    if (!quiet)
      std::cerr << "vetrina: no 1.jpg in the working directory; showing " << Shown(*installed)
                << "\n";
    return *installed;
  }
  if (!quiet)
    std::cerr << "vetrina: no 1.jpg in the working directory; the background stays black\n";
  return local;
}

// The pictures to show, or nothing after a message when one of --picture's files (or of the
// show's pictures) cannot be read: --picture's, else the show's, a folder standing for its
// pictures in name order. A FIFO's (or a pipe's, such as <(...)) picture is read into one of
// `streamed` first. With none given, "1.jpg"; where it is missing a note says which picture is
// shown instead, unless in a lent window.
std::optional<std::vector<std::string>> PicturesToShow(const Options& o, const Show& show,
                                                       std::list<StreamedPicture>& streamed) {
  const std::vector<std::string>& chosen =
      o.pictures.empty() ? show.background.pictures : o.pictures;
  if (chosen.empty()) return std::vector{DefaultPicture(o)};
  std::vector<std::string> pictures;
  for (const std::string& picture : chosen) {
    const auto problem = [&](const std::string& why) {
      UsageFailure("cannot read the picture " + Shown(picture) + ": " + why);
      return std::nullopt;
    };
    if (struct stat status = {}; stat(picture.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
      auto copy = streamed.emplace_back().Read(picture);
      if (const auto* name = std::get_if<std::string>(&copy)) {
        pictures.push_back(*name);
        continue;
      }
      return problem(std::strerror(std::get<int>(copy)));
    }
    const int fd = open(picture.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return problem(std::strerror(errno));
    struct stat status = {};
    const bool folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    close(fd);
    if (!folder) {
      pictures.push_back(picture);
      continue;
    }
    std::error_code error;
    const std::vector<std::string> files = PicturesInFolder(picture, error);
    if (error) return problem(error.message());
    if (files.empty()) return problem("a folder without pictures");
    pictures.insert(pictures.end(), files.begin(), files.end());
  }
  return pictures;
}

// The X window to draw into: --window-id's, else XSCREENSAVER_WINDOW's, else with --root the root
// window; 0 for a window of our own. The exit code after a message when there is none such.
std::variant<std::uint64_t, int> ForeignWindow(const Options& o) {
  if (o.display != DisplayMode::Desktop) return std::uint64_t{0};
  std::optional<std::uint64_t> id;
  if (o.windowId != 0) {
    id = o.windowId;
  } else if (const char* saver = std::getenv("XSCREENSAVER_WINDOW"); saver && *saver) {
    id = ParseWindowId(saver);
    if (!id) {
      std::cerr << "vetrina: XSCREENSAVER_WINDOW=" << Shown(saver) << " is no window id\n";
      return kExitUsage;
    }
  } else if (o.root) {
    id = RootWindowId();
    if (!id) {
      std::cerr << "vetrina: --root: no X display\n";
      return kExitNoWindow;
    }
  }
  if (!id) return std::uint64_t{0};
  if (!ForeignWindowSize(*id)) {
    std::cerr << "vetrina: no X window " << *id << " on the display\n";
    return kExitNoWindow;
  }
  if (ForeignWindowInputOnly(*id)) {
    std::cerr << "vetrina: X window " << *id
              << " is an InputOnly window: nothing can be shown in it\n";
    return kExitNoWindow;
  }
  return *id;
}

bool DumpPathsWritable(const Options& o) {
  if (!o.dumpFrames.empty() && !CanWriteInto(o.dumpFrames)) {
    std::error_code error;
    const auto kind = std::filesystem::status(o.dumpFrames, error).type();
    const char* problem = kind == std::filesystem::file_type::not_found ? ": no such folder"
                          : kind != std::filesystem::file_type::directory
                              ? " is no folder"
                              : " is a folder that cannot be written";
    std::cerr << "vetrina: --dump-frames: " << Shown(o.dumpFrames) << problem << "\n";
    return false;
  }
  for (const std::string* path : {&o.dumpPicture, &o.dumpMaster}) {
    if (path->empty()) continue;
    const std::string problem = CheckOutputFile(*path);
    if (problem.empty()) continue;
    std::cerr << "vetrina: cannot write a file at " << Shown(*path) << ": " << problem << "\n";
    return false;
  }
  return true;
}

std::unique_ptr<SdlBackend> MakeBackend(const Options& o, std::uint64_t foreign) {
  if (o.display == DisplayMode::Window)
    return std::make_unique<SdlBackend>(SdlSettings{.window = o.size,
                                                    .display = o.monitor,
                                                    .dpi = o.dpi,
                                                    .normalWindow = true,
                                                    .earlyWindowMemory = true,
                                                    .present = o.present});
  return std::make_unique<SdlBackend>(SdlSettings{.window = std::nullopt,
                                                  .display = o.monitor,
                                                  .dpi = o.dpi,
                                                  .foreignWindow = foreign,
                                                  .fullScreen = true,
                                                  .earlyWindowMemory = true,
                                                  .present = o.present});
}

// The --fps overlay's drawing, or none.
std::function<void()> FpsHook(const Options& o, std::optional<FpsOverlay>& fps,
                              GraphicWindow& facility) {
  if (!o.fps) return {};
  fps.emplace();
  return [&fps, &facility] { fps->Draw(facility); };
}

// The checks of --record that need no file: the file type and a size the video can have.
std::optional<int> RecordingUsage(const Options& o) {
  if (o.record.empty()) return {};
  if (FindContainer(o.record) == nullptr)
    return UsageFailure("--record: unknown file type of " + Shown(o.record) +
                        "; known: " + KnownExtensions());
  if (o.size.width % 2 != 0 || o.size.height % 2 != 0)
    return UsageFailure("--record needs an even width and height for the video");
  return {};
}

// The headless run's timeline on the virtual clock: 0 is the moment the first frame is shown.
// The run ends before a frame at or past --seconds; the last frame holds for as long as the last
// pass took, or until the run's end when that is later (a pause).
struct Timeline {
  const HeadlessBackend& clock;
  std::int64_t limitMs = 0;  // 0: none
  std::int64_t firstFrame = -1, lastFrame = -1, passStart = 0, passLength = 0;

  bool Started() const { return firstFrame >= 0; }
  std::int64_t Now() const { return Started() ? clock.Now() - firstFrame : 0; }
  bool PastLimit() const { return limitMs != 0 && Started() && Now() >= limitMs; }
  void PassBegins() {
    passLength = clock.Now() - passStart;
    passStart = clock.Now();
  }
  void FrameShown() {
    if (!Started()) firstFrame = clock.Now();
    lastFrame = Now();
  }
  std::int64_t End() const {
    const std::int64_t end = std::max(Now(), lastFrame + passLength);
    return limitMs != 0 ? std::min(end, limitMs) : end;
  }
};

// Every frame shown to DIR/frame-NNNNNN.png (no folder: nothing); false once one failed.
struct FrameDumps {
  std::optional<FrameWriter> writer;
  std::int64_t pass = 0;
  bool written = true;

  explicit FrameDumps(const std::string& folder) {
    if (!folder.empty()) writer.emplace(folder);
  }
  bool Write(const Canvas& canvas) {
    if (writer && written) written = writer->Write(canvas, pass);
    return written;
  }
  // Once every frame given is written.
  bool Finish() {
    if (writer) written = writer->Finish() && written;
    return written;
  }
};

// What the headless run writes as it goes: the frames to PNG files, the recording.
struct HeadlessOutputs {
  const Options& o;
  Timeline timeline;
  Recorder* recorder = nullptr;
  std::optional<Progress> progress;
  std::span<const std::uint8_t> music;
  std::int64_t musicAt = -1;  // on the virtual clock
  FrameDumps dumps{o.dumpFrames};
  bool recorded = true;

  // False when the run must end.
  bool Frame(const Canvas& canvas) {
    if (timeline.PastLimit()) return false;
    timeline.FrameShown();
    if (recorder != nullptr && recorded) {
      if (timeline.Now() == 0 && musicAt >= 0 && !o.mute)
        recorded = recorder->AddMusic(music, musicAt - timeline.firstFrame);
      recorded = recorded && recorder->AddFrame(canvas, timeline.Now());
    }
    return dumps.Write(canvas) && recorded;
  }
  void PassBegins(std::int64_t p) {
    dumps.pass = p;
    timeline.PassBegins();
    if (progress) progress->Update(p - 1, timeline.Now());
  }
  // The exit code once the loop has ended.
  int Finish() {
    const bool dumped = dumps.Finish();
    if (recorder == nullptr) return dumped ? kExitNormal : kExitDump;
    recorded = recorded && recorder->Finish(timeline.End());
    if (!recorded) {
      std::cerr << "\nvetrina: " << Shown(recorder->Error()) << "\n";
      return kExitDump;
    }
    if (progress) progress->End(recorder->Frames(), timeline.End());
    return dumped ? kExitNormal : kExitDump;
  }
};

bool DumpEnd(const Options& o, const Scene& scene) {
  bool dumped = true;
  if (!o.dumpPicture.empty())
    dumped &= DumpPixels(o.dumpPicture, scene.CurrentPixels, "the picture");
  if (!o.dumpMaster.empty())
    dumped &= DumpPixels(o.dumpMaster, scene.MasterPixels, "the original picture");
  return dumped;
}

// A screensaver daemon ends its hack with SIGTERM and takes any other end for a failure: once the
// window and the display are let go, a run ended by a signal ends by that signal's own action.
void EndAsSignalled() {
  const int signal_number = EndSignal();
  if (signal_number == 0) return;
  ResetProcessGraphicWindow(nullptr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// "there is 1 monitor (0)", "there are 2 monitors (0 to 1)".
std::string MonitorsNamed(std::int32_t monitors) {
  if (monitors == 1) return "there is 1 monitor (0)";
  return "there are " + std::to_string(monitors) + " monitors (0 to " +
         std::to_string(monitors - 1) + ")";
}

// The slideshow of the pictures, each for --interval's seconds or the show's; with a clock (the
// headless run's virtual one) a due picture is waited for.
SlideshowSettings Slides(const Options& o, const Show& show,
                         const std::vector<std::string>& pictures,
                         std::function<std::int64_t()> clock) {
  const bool virtualClock = static_cast<bool>(clock);
  return {.pictures = pictures.size() > 1 ? pictures : std::vector<std::string>(),
          .intervalMs = o.interval != 0 ? o.interval : std::llround(show.background.seconds * 1000),
          .clock = std::move(clock),
          .waitForPictures = virtualClock};
}

// Runs the presentation on a display, with the script of the options.
int PresentOnDisplay(const Options& o, std::uint64_t foreign,
                     const std::vector<std::string>& pictures, const Show& show,
                     std::span<const std::uint8_t> musicFile, const Script& script) {
  auto backend = MakeBackend(o, foreign);
  SdlBackend& sdl = *backend;
  GraphicWindow& facility = ResetProcessGraphicWindow(std::move(backend));
  InstallEndSignals(facility.Input());
  std::optional<FpsOverlay> fps;
  FrameDumps dumps{o.dumpFrames};
  // Watched only for dumps: a window the X server composes is read back to be watched.
  if (!o.dumpFrames.empty())
    facility.OnRedraw([&](const Canvas& canvas) {
      if (!dumps.Write(canvas)) facility.Input().PostClose();
    });
  auto started = std::chrono::steady_clock::now();  // from the first pass on
  LoopHooks hooks{.passes = o.frames,
                  .beforeTick =
                      [&](std::int64_t p) {
                        dumps.pass = p;
                        PollEndSignals();
                        if (p == 1) started = std::chrono::steady_clock::now();
                        if (o.seconds != 0 && std::chrono::steady_clock::now() - started >=
                                                  std::chrono::milliseconds(o.seconds))
                          facility.Input().PostClose();
                        PostScriptEvents(facility.Input(), script, p);
                      },
                  .overlay = FpsHook(o, fps, facility)};
  Scene scene(facility);
  // A lent window is a screensaver's: no music and no help column unless asked for.
  const bool lent = foreign != 0;
  const StartUp how{.picture = pictures.front(),
                    .slideshow = Slides(o, show, pictures, {}),
                    .show = &show,
                    .musicFile = musicFile,
                    .music = !o.mute && (!lent || o.sound),
                    .helpColumn = !lent || o.helpColumn,
                    .layoutScale = [&sdl] { return sdl.LayoutScale(); },
                    .musicStarted = {},
                    .musicMissing =
                        [] {
                          std::cerr << "vetrina: no sound output could be opened; playing without "
                                       "music (--mute does not look for one)\n";
                        },
                    .glyphFile = GlyphFilePath()};
  const bool shown = RunPresentation(scene, how, hooks);
  BeginFinish();
  facility.OnRedraw(nullptr);
  if (!shown) {
    const std::int32_t monitors = sdl.Monitors();
    if (monitors > 0 && o.monitor >= monitors) {
      std::cerr << "vetrina: --display " << o.monitor << ": no such monitor; "
                << MonitorsNamed(monitors) << "\n";
    } else {
      std::cerr << kNoWindowMessage;
    }
    return kExitNoWindow;
  }
  const bool dumped = dumps.Finish();
  return DumpEnd(o, scene) && dumped ? kExitNormal : kExitDump;
}

// Runs the presentation on the virtual clock, with the dumps, the recording and the script.
int PresentHeadless(const Options& o, const std::vector<std::string>& pictures, const Show& show,
                    std::span<const std::uint8_t> musicFile, const Script& script,
                    Recorder* recorder) {
  auto backend = std::make_unique<HeadlessBackend>(o.size, o.dpi > 0 ? o.dpi : 96);
  HeadlessOutputs out{.o = o,
                      .timeline = {.clock = *backend, .limitMs = o.seconds},
                      .recorder = recorder,
                      .progress = {},
                      .music = {}};
  if (recorder != nullptr) out.progress.emplace(std::cerr, o.frames, o.seconds, isatty(2) == 1);
  GraphicWindow& facility = ResetProcessGraphicWindow(std::move(backend));
  InstallEndSignals(facility.Input());
  facility.OnRedraw([&](const Canvas& canvas) {
    if (!out.Frame(canvas)) facility.Input().PostClose();
  });
  std::optional<FpsOverlay> fps;
  LoopHooks hooks{.passes = o.frames,
                  .beforeTick =
                      [&](std::int64_t p) {
                        out.PassBegins(p);
                        PollEndSignals();
                        if (out.timeline.PastLimit()) facility.Input().PostClose();
                        PostScriptEvents(facility.Input(), script, p);
                      },
                  .overlay = FpsHook(o, fps, facility)};
  Scene scene(facility);
  StartUp how{.picture = pictures.front(),
              .slideshow = Slides(o, show, pictures, [&out] { return out.timeline.clock.Now(); }),
              .show = &show,
              .musicFile = musicFile,
              .music = false,
              .musicStarted =
                  [&](auto wave) {
                    if (wave.empty()) return;
                    out.music = wave;
                    out.musicAt = out.timeline.clock.Now();
                  },
              .glyphFile = GlyphFilePath()};
  RunPresentation(scene, how, hooks);
  BeginFinish();
  facility.OnRedraw(nullptr);
  const int code = out.Finish();
  return DumpEnd(o, scene) ? code : kExitDump;
}

// The user's default options (app/config_file.h) before the command line's, or the exit code
// after a message when the config file is wrong.
std::variant<std::vector<std::string>, int> ArgumentsWithConfig(
    std::span<const std::string_view> commandLine) {
  std::vector<std::string> config;
  const std::string path = ConfigPath();
  const bool skipped = std::ranges::find(commandLine, kNoConfig) != commandLine.end();
  if (!skipped && !path.empty() && access(path.c_str(), F_OK) == 0) {
    const ScriptText read = ReadScriptText(path);
    if (!read.problem.empty())
      return UsageFailure("cannot read the config file " + Shown(path) + ": " + read.problem);
    auto parsed = ConfigArguments(read.text, path);
    if (const auto* problem = std::get_if<std::string>(&parsed)) return UsageFailure(*problem);
    config = std::move(std::get<std::vector<std::string>>(parsed));
  }
  return WithConfig(config, commandLine);
}

}  // namespace

int RunProgram(std::span<const std::string_view> commandLine) {
  const auto withConfig = ArgumentsWithConfig(commandLine);
  if (const int* code = std::get_if<int>(&withConfig)) return *code;
  const auto& allArgs = std::get<std::vector<std::string>>(withConfig);
  const std::vector<std::string_view> args(allArgs.begin(), allArgs.end());
  auto parsed = ParseCommandLine(args);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& o = std::get<Options>(parsed);
  if (o.help || o.version) {
    return PrintToStandardOutput(o.help ? Usage() : std::string(kVersion));
  }
  if (o.printShow) return PrintToStandardOutput(PrintShow(BuiltInShow()));
  auto script = LoadScript(o.script);
  if (const int* code = std::get_if<int>(&script)) return *code;
  auto loaded = ShowToPresent(o);
  if (const int* code = std::get_if<int>(&loaded)) return *code;
  Show& show = std::get<Show>(loaded);
  std::list<StreamedPicture> streamed;
  const auto pictures = PicturesToShow(o, show, streamed);
  if (!pictures) return kExitUsage;
  const auto foreign = ForeignWindow(o);
  if (const int* code = std::get_if<int>(&foreign)) return *code;
  if (!DumpPathsWritable(o)) return kExitDump;
  if (const auto code = RecordingUsage(o)) return *code;
  std::optional<Recorder> recorder;
  if (!o.record.empty()) {
    auto module = LoadRecordingModule();
    if (const auto* problem = std::get_if<std::string>(&module))
      return UsageFailure("--record: " + Shown(*problem));
    auto opened = OpenRecording(
        std::get<RecordingModulePtr>(module), o.record,
        {.width = o.size.width, .height = o.size.height, .quality = o.quality, .audio = !o.mute});
    if (const auto* problem = std::get_if<std::string>(&opened)) {
      std::cerr << "vetrina: --record: " << Shown(*problem) << "\n";
      return kExitDump;
    }
    recorder.emplace(std::move(std::get<Recorder>(opened)));
  }
  const std::vector<std::uint8_t> musicFile = MusicFileWave(show);
  ReleaseConsole();
  if (o.display != DisplayMode::Headless) {
    const std::uint64_t lent = std::get<std::uint64_t>(foreign);
    const int code =
        PresentOnDisplay(o, lent, *pictures, show, musicFile, std::get<Script>(script));
    if (lent != 0 && code == kExitNormal) EndAsSignalled();
    return code;
  }
  return PresentHeadless(o, *pictures, show, musicFile, std::get<Script>(script),
                         recorder ? &*recorder : nullptr);
}

}  // namespace vetrina
