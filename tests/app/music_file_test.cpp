// Music files: each format decoded and checked against the samples it was made from, an
// undecodable file named, and the music of a file in a recording.
#include "system/music_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "run_vetrina.h"

namespace vetrina {
namespace {

using namespace vetrina::testing;

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Two glides, left and right, one second at 48 kHz: no stretch of it looks like another, so a
// decoder's delay shows as a lag, not as a match elsewhere.
constexpr std::string_view kSource =
    "aevalsrc='0.4*sin(2*PI*(200+500*t)*t)|0.4*sin(2*PI*(700-300*t)*t)':s=48000:d=1";

// The source's own samples, as 16-bit stereo.
std::vector<std::int16_t> SourceSamples(const ScratchFolder& folder) {
  const std::string raw = (folder.path / "source.raw").string();
  const std::string command = "ffmpeg -v error -y -f lavfi -i \"" + std::string(kSource) +
                              "\" -f s16le -ac 2 " + Quoted(raw);
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadText(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Signal to noise of `decoded` against `source` in dB, at the best lag of -4000..4000 frames.
double BestSnr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded,
               long& bestLag) {
  double best = -100;
  for (long lag = -4000; lag <= 4000; ++lag) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < source.size(); i += 2 * 7) {  // every 7th frame is enough
      const long j = static_cast<long>(i) + 2 * lag;
      const double d = j >= 0 && j < static_cast<long>(decoded.size()) ? decoded[j] : 0;
      signal += double(source[i]) * source[i];
      noise += (d - source[i]) * (d - source[i]);
    }
    const double snr = noise == 0 ? 200 : 10 * std::log10(signal / noise);
    if (snr > best) best = snr, bestLag = lag;
  }
  return best;
}

TEST(MusicFile, EachFormatDecodesToTheSamplesItWasMadeFrom) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder folder;
  const auto source = SourceSamples(folder);
  ASSERT_EQ(source.size(), 96000u);
  struct Case {
    std::string file, codec;
    double snr;  // at least, in dB; lossless: exact
  };
  const Case cases[] = {
      {"m.wav", "-c:a pcm_s16le", 200},           {"m.flac", "-c:a flac", 200},
      {"m.ogg", "-c:a libvorbis -q:a 8", 20},     {"m.opus", "-c:a libopus -b:a 192k", 20},
      {"m.mp3", "-c:a libmp3lame -b:a 256k", 20},
  };
  for (const Case& c : cases) {
    // Each made from the 16-bit source, so a lossless one holds exactly its samples.
    const std::string path = (folder.path / c.file).string();
    const std::string command = "ffmpeg -v error -y -f s16le -ar 48000 -ac 2 -i " +
                                Quoted((folder.path / "source.raw").string()) + " " + c.codec +
                                " " + Quoted(path);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string problem;
    const auto wave = DecodeMusicFile(path, problem);
    ASSERT_TRUE(wave) << c.file << ": " << problem;
    // A canonical 44-byte header: PCM, 2 channels, the rate, 16 bits; then the samples.
    ASSERT_GT(wave->size(), 44u) << c.file;
    std::uint32_t rate = 0;
    std::memcpy(&rate, wave->data() + 24, 4);
    EXPECT_EQ(rate, static_cast<std::uint32_t>(kMusicRate));
    EXPECT_EQ(std::memcmp(wave->data() + 20, "\x01\x00\x02\x00", 4), 0);
    std::vector<std::int16_t> samples((wave->size() - 44) / 2);
    std::memcpy(samples.data(), wave->data() + 44, samples.size() * 2);
    EXPECT_NEAR(static_cast<double>(samples.size()), 96000.0, 2 * 4000.0) << c.file;
    long lag = 0;
    const double snr = BestSnr(source, samples, lag);
    EXPECT_GE(snr, c.snr) << c.file << " at lag " << lag;
    if (c.snr >= 200) {
      EXPECT_EQ(lag, 0) << c.file;
    }
  }
}

TEST(MusicFile, WhatCannotBeDecodedSaysWhy) {
  ScratchFolder folder;
  folder.Write("text.mp3", "this is no music at all, just some words in a file\n");
  folder.Write("empty.ogg", "");
  for (const char* name : {"text.mp3", "empty.ogg", "absent.flac"}) {
    std::string problem;
    EXPECT_FALSE(DecodeMusicFile((folder.path / name).string(), problem)) << name;
    EXPECT_FALSE(problem.empty()) << name;
  }
  // The program names it once and goes on without music.
  const Outcome o =
      RunVetrina(folder, {"--headless", "64x36", "--frames", "2", "--music", "text.mp3"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("vetrina: cannot play the music text.mp3: "), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;  // and the missing 1.jpg
}

// A recording's music is the file's: its track holds the file's samples, looped.
TEST(MusicFile, ARecordingHoldsTheMusicOfTheFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchFolder folder;
  const auto source = SourceSamples(folder);
  const std::string wav = (folder.path / "m.wav").string();
  ASSERT_EQ(
      std::system(("ffmpeg -v error -y -f lavfi -i \"" + std::string(kSource) + "\" " + Quoted(wav))
                      .c_str()),
      0);
  folder.Write("show.toml", "music = \"m.wav\"\n");
  const Outcome o = RunVetrina(folder, {"--headless", "64x36", "--seconds", "2.5", "--show",
                                        "show.toml", "--record", "r.mkv"});
  if (o.err.find("left out") != std::string::npos) GTEST_SKIP() << "built without --record";
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string raw = (folder.path / "r.raw").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + Quoted((folder.path / "r.mkv").string()) +
                         " -f s16le -ac 2 -ar 48000 " + Quoted(raw))
                            .c_str()),
            0);
  const std::string bytes = ReadText(raw);
  std::vector<std::int16_t> recorded(bytes.size() / 2);
  std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
  ASSERT_GT(recorded.size(), 2 * 96000u);
  // The second second of the recording is the source looped, from some frame on; the recorder
  // may resample it, so it is compared as a signal: the frame where it matches best, then the
  // ratio of signal to noise over the whole second there.
  const std::size_t from = 96000, frames = 48000;
  auto error = [&](std::size_t start, std::size_t step) {
    double e = 0;
    for (std::size_t i = 0; i < 2 * frames; i += step) {
      const double d = double(recorded[from + i]) - source[(2 * start + i) % source.size()];
      e += d * d;
    }
    return e;
  };
  std::size_t start = 0;
  for (std::size_t s = 1; s < frames; ++s)
    if (error(s, 2 * 997) < error(start, 2 * 997)) start = s;
  double signal = 0;
  for (std::size_t i = 0; i < 2 * frames; ++i) signal += double(source[i]) * source[i];
  const double snr = 10 * std::log10(signal / std::max(error(start, 1), 1.0));
  EXPECT_GE(snr, 30) << "at frame " << start;
}

}  // namespace
}  // namespace vetrina
