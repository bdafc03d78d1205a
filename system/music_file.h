// vetrina: music files decoded to samples.
//
// DecodeMusicFile reads a WAV, FLAC, Ogg Vorbis, Opus or MP3 file (told by its content) through
// SDL2_mixer and gives its whole music as a RIFF WAVE of 16-bit stereo PCM at kMusicRate, ready
// for PlayLoopingWave (system/audio.h) and for the recorder; samples at another rate or in mono
// are converted by SDL. The file is decoded on SDL's dummy audio driver, so no audio output is
// needed and none is touched: call it before anything else of the process brings SDL's audio up
// (it brings the audio subsystem up and down again itself). A file that cannot be read or
// decoded gives nothing and `problem` says why in a few words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vetrina {

inline constexpr int kMusicRate = 48000;

std::optional<std::vector<std::uint8_t>> DecodeMusicFile(const std::string& path,
                                                         std::string& problem);

}  // namespace vetrina
