// The recorder of a program built without FFmpeg (VETRINA_RECORD off): no container is known and
// every recording is refused with that reason.
#include "record/recorder.h"

namespace vetrina {

struct Recorder::State {};

const Container* FindContainer(std::string_view) { return nullptr; }

std::string KnownExtensions() { return "none: this vetrina was built without recording"; }

Recorder::Recorder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Recorder::Recorder(Recorder&&) noexcept = default;
Recorder& Recorder::operator=(Recorder&&) noexcept = default;
Recorder::~Recorder() = default;

bool Recorder::AddMusic(std::span<const std::uint8_t>, std::int64_t) { return false; }
bool Recorder::AddFrame(const Canvas&, std::int64_t) { return false; }
bool Recorder::Finish(std::int64_t) { return false; }
const std::string& Recorder::Error() const {
  static const std::string kAbsent = "this vetrina was built without recording";
  return kAbsent;
}

std::variant<Recorder, std::string> OpenRecording(const std::string&, std::int32_t, std::int32_t) {
  return "this vetrina was built without recording";
}

}  // namespace vetrina
