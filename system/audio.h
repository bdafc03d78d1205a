// vetrina: looping music from a wave held in memory.
//
//   LoopingMusic music = PlayLoopingWave(bytes);  // or (bytes, WaveBytes::kKept)
//
// `bytes` is a whole RIFF WAVE file (PCM). The music plays asynchronously on the audio output,
// from its first sample to its last and on from the first again without a gap, until the
// LoopingMusic is destroyed.
//
// The call returns at once: the wave is read and the audio output, which can take a tenth of a
// second to find (or to find missing), brought up on a thread of the LoopingMusic's own. The
// music starts as soon as the output runs. By default that thread copies the samples: `bytes`
// must stay as they are until Playing() has returned or the LoopingMusic has ended, and may go
// away afterwards. With WaveBytes::kKept the caller promises that `bytes` stay as they are for as
// long as the process runs (an embedded resource): the samples are then played where they lie,
// with no copy and no pass over them, whenever they are plain PCM (8-, 16- or 32-bit integers,
// 32-bit floats); other encodings are decoded into a copy.
//
// Destroying a LoopingMusic waits at most kStartPatience for an output still being brought up; an
// audio server that accepts and never answers keeps that thread, and nothing else: the thread
// closes what it got when it returns, and the music never starts.
//
// Any failure (an empty span, data that is not a wave, no audio output) gives a silent
// LoopingMusic and nothing else: no message, no exception. Playing() tells the two apart; it waits
// until the output has been brought up or found missing. PlayingYet() waits for nothing: none
// while the output is still being brought up, then what Playing() says.
//
// The audio output is SDL2's, brought up on its own (SDL_INIT_AUDIO) and shut down with the last
// LoopingMusic, independently of the window. SDL_AUDIODRIVER chooses the output as usual.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vetrina {

inline constexpr std::chrono::milliseconds kStartPatience{250};

enum class WaveBytes { kCopied, kKept };

class LoopingMusic {
 public:
  LoopingMusic();  // silent
  ~LoopingMusic();
  LoopingMusic(LoopingMusic&&) noexcept;
  LoopingMusic& operator=(LoopingMusic&&) noexcept;

  bool Playing() const;
  std::optional<bool> PlayingYet() const;

 private:
  friend LoopingMusic PlayLoopingWave(std::span<const std::uint8_t> wave, WaveBytes bytes);
  struct Player;
  std::shared_ptr<Player> player_;
};

LoopingMusic PlayLoopingWave(std::span<const std::uint8_t> wave,
                             WaveBytes bytes = WaveBytes::kCopied);

}  // namespace vetrina
