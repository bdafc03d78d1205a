/*
 * Records through a module loaded at run time and reached only by a table of calls.
 * LoadRecordingModule finds and checks the module, OpenRecording pairs an output file with a
 * recording opened on its descriptor, and the Recorder then passes music and frames on. Finish
 * must come last, as it ends the recording and commits the file. Failures come back as text, from
 * the variants or from Error. Each Recorder shares ownership of the module, so the table outlives
 * the recordings that use it.
 */
#include "record/recorder.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

namespace vetrina {

namespace {

// Where the module lies from the program's folder; empty in a build without recording.
constexpr std::string_view kModuleFromProgram = VETRINA_RECORDING_MODULE;

}  // namespace

// The loaded module: its handle, closed last (it stays mapped), and its table of calls.
class RecordingModule {
 public:
  // Takes over one dlopen reference, which the destructor gives back; copying is deleted because a
  // second owner would close the handle twice.
  RecordingModule(void* handle, const VetrinaRecordingCalls* calls)
      : handle_(handle), calls_(calls) {}
  RecordingModule(const RecordingModule&) = delete;
  RecordingModule& operator=(const RecordingModule&) = delete;
  ~RecordingModule() { dlclose(handle_); }

  const VetrinaRecordingCalls& Calls() const { return *calls_; }

 private:
  void* handle_;
  const VetrinaRecordingCalls* calls_;
};

std::variant<RecordingModulePtr, std::string> LoadRecordingModule() {
  if (kModuleFromProgram.empty()) return "this vetrina was built without recording";
  std::error_code error;
  // Resolving the link gives the program's real place, whatever the working directory. For a
  // program in /opt/a/bin, a relative ../lib/m.so would become /opt/a/lib/m.so.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "cannot find the program's own file: " + error.message();
  const std::string path = (program.parent_path() / kModuleFromProgram).lexically_normal();
  // Never unloaded: FFmpeg's libraries keep blocks that only their own globals point to (and
  // threads of their own may still be ending), which unmapping them would turn into leaks.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    return "this vetrina cannot record: " + std::string(why != nullptr ? why : path);
  }
  using Entry = const VetrinaRecordingCalls* (*)(std::uint32_t);
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kRecordingEntryPoint));
  // The entry point is asked for the version this program was built with; a missing symbol and a
  // null table are treated alike.
  const VetrinaRecordingCalls* calls = entry ? entry(kRecordingCallsVersion) : nullptr;
  if (calls == nullptr) {
    dlclose(handle);
    return "this vetrina cannot record: " + path + " belongs to another vetrina";
  }
  return std::make_shared<const RecordingModule>(handle, calls);
}

// The deleter takes its table from module_, as the parameter has been moved from by then, so
// module_ must be initialized before recording_. The table's address stays valid when the Recorder
// itself is moved.
Recorder::Recorder(RecordingModulePtr module, OutputFile file, VetrinaRecording* recording)
    : module_(std::move(module)),
      file_(std::move(file)),
      recording_(recording, Close{&module_->Calls()}) {}

const VetrinaRecordingCalls& Recorder::Calls() const { return module_->Calls(); }

bool Recorder::AddMusic(std::span<const std::uint8_t> wave, std::int64_t startMs) {
  return Calls().music(recording_.get(), wave.data(), wave.size(), startMs) != 0;
}

bool Recorder::AddFrame(const Canvas& canvas, std::int64_t ms) {
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(canvas.Data());
  // Bytes per row of 32-bit pixels without gaps: a width of 1920 gives 7680.
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(canvas.Width()) * 4;
  return Calls().frame(recording_.get(), pixels, canvas.Width(), canvas.Height(), stride, ms) != 0;
}

bool Recorder::Finish(std::int64_t endMs) {
  // The module has to finish first: when that fails, the file is not committed and error_ stays as
  // it was, leaving the reason to the module's message.
  if (Calls().finish(recording_.get(), endMs) == 0) return false;
  error_ = file_.Commit();
  return error_.empty();
}

std::int64_t Recorder::Frames() const { return Calls().frames(recording_.get()); }

std::string Recorder::Error() const {
  const std::string encoding = Calls().message(recording_.get());
  // The module's own message wins; the file error is used only when that is empty, and with
  // neither the result is empty.
  return !encoding.empty() || error_.empty() ? encoding : "cannot write " + path_ + ": " + error_;
}

std::variant<Recorder, std::string> OpenRecording(const RecordingModulePtr& module,
                                                  const std::string& path,
                                                  const RecordingSettings& settings) {
  auto file = OutputFile::Open(path);
  if (auto* problem = std::get_if<std::string>(&file))
    return "cannot write " + path + ": " + *problem;
  OutputFile& out = std::get<OutputFile>(file);
  char error[512] = {};
  const VetrinaRecordingSettings given{.width = settings.width,
                                       .height = settings.height,
                                       .quality = static_cast<std::int32_t>(settings.quality),
                                       .audio = settings.audio ? 1 : 0};
  // The descriptor is lent from out before out moves into the Recorder. When opening fails, out is
  // destroyed uncommitted on return.
  VetrinaRecording* r = module->Calls().open(path.c_str(), out.Fd(), out.ReadBackName().c_str(),
                                             &given, error, sizeof error);
  if (r == nullptr) return std::string(error);
  Recorder recorder(module, std::move(out), r);
  recorder.path_ = path;
  return recorder;
}

}  // namespace vetrina
