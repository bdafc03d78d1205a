/*
 * Turns a music file into a WAVE image in memory. DecodeMusicFile opens the file, brings up a
 * mixer, has SDL_mixer decode everything into one chunk, and WaveFile puts a header before a copy
 * of the samples. The mixer is local to the call, so its destructor undoes the audio setup on
 * every return after that point; the chunk, declared later, is freed first.
 */
#include "system/music_file.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <memory>

namespace vetrina {
namespace {

// SDL's audio on the dummy driver with the mixer open on it, for as long as it lives; the hint
// that chose the driver goes again with it.
struct DecodingMixer {
  bool open = false;
  DecodingMixer() {
    // Must come before SDL_InitSubSystem, which picks the driver; override priority also beats the
    // environment variable.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS);
    // Loaded chunks are converted to this format, which the header in WaveFile has to match.
    open = Mix_OpenAudio(kMusicRate, AUDIO_S16LSB, 2, 4096) == 0;
  }
  ~DecodingMixer() {
    if (open) Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  DecodingMixer(const DecodingMixer&) = delete;
  DecodingMixer& operator=(const DecodingMixer&) = delete;
};

struct ChunkDeleter {
  void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};

// Low byte first on any host: 48000 in 4 bytes becomes 80 BB 00 00.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> WaveFile(const Uint8* samples, Uint32 size) {
  constexpr std::uint32_t kChannels = 2, kBytesPerFrame = 4;
  std::vector<std::uint8_t> wave;
  wave.reserve(44 + size);
  for (char c : std::string_view("RIFF")) wave.push_back(static_cast<std::uint8_t>(c));
  // The 44 header bytes less the 8 of the tag and this field: 400 sample bytes give 436.
  PutLe(wave, 36 + size, 4);
  for (char c : std::string_view("WAVEfmt ")) wave.push_back(static_cast<std::uint8_t>(c));
  PutLe(wave, 16, 4);
  PutLe(wave, 1, 2);  // PCM
  PutLe(wave, kChannels, 2);
  PutLe(wave, kMusicRate, 4);
  PutLe(wave, kMusicRate * kBytesPerFrame, 4);
  PutLe(wave, kBytesPerFrame, 2);
  PutLe(wave, 16, 2);
  for (char c : std::string_view("data")) wave.push_back(static_cast<std::uint8_t>(c));
  PutLe(wave, size, 4);
  wave.insert(wave.end(), samples, samples + size);
  return wave;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DecodeMusicFile(const std::string& path,
                                                         std::string& problem) {
  std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> file(SDL_RWFromFile(path.c_str(), "rb"),
                                                          SDL_RWclose);
  if (!file) {
    problem = std::strerror(errno);
    return std::nullopt;
  }
  const DecodingMixer mixer;
  if (!mixer.open) {
    problem = std::string("no decoder: ") + Mix_GetError();
    return std::nullopt;
  }
  // The release hands the file over; the 1 makes the loader close it, even on failure.
  std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk(Mix_LoadWAV_RW(file.release(), 1));
  if (!chunk) {
    problem = std::string("not music that can be decoded (") + Mix_GetError() + ")";
    return std::nullopt;
  }
  // Drops a partial last frame: 4003 bytes become 4000.
  const Uint32 size = chunk->alen - chunk->alen % 4;
  if (size == 0) {
    problem = "no samples";
    return std::nullopt;
  }
  return WaveFile(chunk->abuf, size);
}

}  // namespace vetrina
