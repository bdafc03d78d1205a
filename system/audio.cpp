#include "system/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "system/byte_order.h"

namespace vetrina {
namespace {

struct AudioSubsystem {
  bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  ~AudioSubsystem() {
    if (!up) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
};

// The payload of the RIFF WAVE file's first chunk of the given id; empty when there is none.
std::span<const std::uint8_t> Chunk(std::span<const std::uint8_t> wave, const char (&id)[5]) {
  constexpr std::size_t kRiffHeader = 12, kChunkHeader = 8;
  if (wave.size() < kRiffHeader || std::memcmp(wave.data(), "RIFF", 4) != 0 ||
      std::memcmp(wave.data() + 8, "WAVE", 4) != 0)
    return {};
  for (std::size_t at = kRiffHeader; at + kChunkHeader <= wave.size();) {
    const std::size_t size = ReadLittle(wave, at + 4, 4), body = at + kChunkHeader;
    if (std::memcmp(wave.data() + at, id, 4) == 0)
      return wave.subspan(body, std::min(size, wave.size() - body));
    if (size > wave.size() - body) break;
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return {};
}

// The format of a wave whose samples SDL plays as they lie: integer PCM of 8, 16 or 32 bits, or
// 32-bit float, little-endian as WAVE stores them; nothing for any other encoding.
std::optional<SDL_AudioSpec> PlainFormat(std::span<const std::uint8_t> wave) {
  constexpr std::uint32_t kPcm = 1, kFloat = 3;
  const auto fmt = Chunk(wave, "fmt ");
  if (fmt.size() < 16) return std::nullopt;
  const auto tag = ReadLittle(fmt, 0, 2), channels = ReadLittle(fmt, 2, 2),
             rate = ReadLittle(fmt, 4, 4);
  const auto bits = ReadLittle(fmt, 14, 2);
  constexpr struct {
    std::uint32_t tag, bits;
    SDL_AudioFormat format;
  } kPlain[] = {{kPcm, 8, AUDIO_U8},
                {kPcm, 16, AUDIO_S16LSB},
                {kPcm, 32, AUDIO_S32LSB},
                {kFloat, 32, AUDIO_F32LSB}};
  const auto* plain = std::find_if(std::begin(kPlain), std::end(kPlain),
                                   [&](const auto& p) { return p.tag == tag && p.bits == bits; });
  if (plain == std::end(kPlain)) return std::nullopt;
  if (channels == 0 || channels > 8 || rate == 0 || rate > 384000) return std::nullopt;
  SDL_AudioSpec layout = {};
  layout.format = plain->format;
  layout.channels = static_cast<Uint8>(channels);
  layout.freq = static_cast<int>(rate);
  return layout;
}

// The samples: the wave's own bytes where they are plain PCM and the caller keeps them, else
// SDL's decoded copy.
struct WaveSamples {
  SDL_AudioSpec layout = {};
  Uint8* copy = nullptr;  // owned as SDL gave it
  const Uint8* data = nullptr;
  Uint32 size = 0;

  ~WaveSamples() { SDL_FreeWAV(copy); }

  bool Load(std::span<const std::uint8_t> wave, WaveBytes bytes) {
    const auto plain = bytes == WaveBytes::kKept ? PlainFormat(wave) : std::nullopt;
    if (plain) {
      const auto samples = Chunk(wave, "data");
      layout = *plain;
      data = samples.data();
      size = static_cast<Uint32>(samples.size());
    } else {
      SDL_RWops* rw = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
      if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &layout, &copy, &size) == nullptr) return false;
      data = copy;
    }
    Uint32 frame = SDL_AUDIO_BITSIZE(layout.format) / 8u * layout.channels;
    if (frame != 0) size -= size % frame;  // whole frames only, so the loop stays in step
    return size > 0;
  }
};

}  // namespace

// The samples, the device and the subsystem are set by the starter thread and read by others only
// once it is done, or by the device's callback, which it starts. The starter and the LoopingMusic
// share the player: whichever lets go last closes the device; then the members end in reverse,
// the subsystem before the samples.
struct LoopingMusic::Player {
  WaveSamples samples;
  Uint32 position = 0;  // touched only by the audio callback once the device runs
  std::optional<AudioSubsystem> subsystem;
  SDL_AudioDeviceID device = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;       // under the mutex
  bool abandoned = false;  // under the mutex: nobody listens any more

  ~Player() {
    if (device != 0) SDL_CloseAudioDevice(device);
  }

  static void Fill(void* self, Uint8* out, int length) {
    auto& p = *static_cast<Player*>(self);
    auto left = static_cast<Uint32>(length);
    while (left > 0) {
      Uint32 n = std::min(left, p.samples.size - p.position);
      std::memcpy(out, p.samples.data + p.position, n);
      out += n;
      left -= n;
      p.position += n;
      if (p.position == p.samples.size) p.position = 0;
    }
  }

  void Start(std::span<const std::uint8_t> wave, WaveBytes bytes) {
    if (samples.Load(wave, bytes)) {
      subsystem.emplace();
      if (subsystem->up) {
        SDL_AudioSpec want = samples.layout;
        want.samples = 4096;
        want.callback = Fill;
        want.userdata = this;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts if needed
      }
    }
    std::lock_guard lock(mutex);
    if (device != 0 && !abandoned) SDL_PauseAudioDevice(device, 0);
    done = true;
    changed.notify_all();
  }

  // Waits for the start; false when it has not ended within the patience.
  bool WaitStarted(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [&] { return done; });
  }
  void WaitStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done; });
  }

  // Lets go of the player: an output that has not come up within the patience (an audio server
  // that accepts and never answers) is left to its thread, which ends the player when it returns.
  static void Release(std::shared_ptr<Player> player) {
    if (player == nullptr || player->WaitStarted(kStartPatience)) return;
    std::lock_guard lock(player->mutex);
    player->abandoned = true;
  }
};

LoopingMusic::LoopingMusic() = default;
LoopingMusic::~LoopingMusic() { Player::Release(std::move(player_)); }
LoopingMusic::LoopingMusic(LoopingMusic&& other) noexcept = default;
LoopingMusic& LoopingMusic::operator=(LoopingMusic&& other) noexcept {
  if (this != &other) {
    Player::Release(std::move(player_));
    player_ = std::move(other.player_);
  }
  return *this;
}

bool LoopingMusic::Playing() const {
  if (!player_) return false;
  player_->WaitStarted();
  return player_->device != 0;
}

std::optional<bool> LoopingMusic::PlayingYet() const {
  if (!player_) return false;
  if (!player_->WaitStarted(std::chrono::milliseconds(0))) return std::nullopt;
  return player_->device != 0;
}

LoopingMusic PlayLoopingWave(std::span<const std::uint8_t> wave, WaveBytes bytes) {
  LoopingMusic music;
  if (wave.empty() || wave.size() > static_cast<std::size_t>(SDL_MAX_SINT32)) return music;
  auto player = std::make_shared<LoopingMusic::Player>();
  try {
    std::thread([player, wave, bytes] { player->Start(wave, bytes); }).detach();
  } catch (const std::system_error&) {
    return music;  // no thread to start the output on: silence
  }
  music.player_ = std::move(player);
  return music;
}

}  // namespace vetrina
