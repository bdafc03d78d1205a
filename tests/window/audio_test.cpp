#include "system/audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/window/x_session.h"

namespace vetrina {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutLe(Bytes& b, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A RIFF WAVE file, stereo 44100 Hz PCM of `bits` (16 or 24) a sample, whose every sample differs
// from every other.
Bytes SyntheticWave(std::uint32_t frames, Bytes* samples, int bits = 16) {
  const int size_of = bits / 8;
  for (std::uint32_t i = 0; i < frames * 2; ++i) PutLe(*samples, i * 7 + 1, size_of);
  auto size = static_cast<std::uint32_t>(samples->size());
  Bytes wave = {'R', 'I', 'F', 'F'};
  PutLe(wave, 36 + size, 4);
  for (char c : std::string("WAVEfmt ")) wave.push_back(static_cast<std::uint8_t>(c));
  PutLe(wave, 16, 4);
  PutLe(wave, 1, 2);  // PCM
  PutLe(wave, 2, 2);
  PutLe(wave, 44100, 4);
  PutLe(wave, 44100 * 2 * size_of, 4);
  PutLe(wave, 2 * size_of, 2);
  PutLe(wave, bits, 2);
  for (char c : std::string("data")) wave.push_back(static_cast<std::uint8_t>(c));
  PutLe(wave, size, 4);
  wave.insert(wave.end(), samples->begin(), samples->end());
  return wave;
}

long FileSize(const std::string& path) {
  struct stat s = {};
  return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : 0;
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vetrina-audio-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    out_ = dir_ + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
  }
  void TearDown() override {
    unlink(out_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, out_;
};

// Copied samples, and kept ones played where they lie (an odd chunk before the data, so the walk
// over the chunks is checked too).
TEST_F(Audio, PlaysTheWaveFromItsFirstSampleAndLoopsIt) {
  for (const WaveBytes mode : {WaveBytes::kCopied, WaveBytes::kKept}) {
    SCOPED_TRACE(mode == WaveBytes::kKept ? "kept" : "copied");
    Bytes samples;
    Bytes wave = SyntheticWave(3001, &samples);  // an odd length: loop and buffer never align
    if (mode == WaveBytes::kKept) {
      const Bytes odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
      wave.insert(wave.begin() + 36, odd.begin(), odd.end());
      wave[4] = static_cast<std::uint8_t>(
          wave[4] + odd.size());  // the RIFF size (its low byte does not carry here)
    }
    {
      LoopingMusic music = PlayLoopingWave(wave, mode);
      ASSERT_TRUE(music.Playing());
      if (mode == WaveBytes::kCopied) wave.assign(wave.size(), 0);  // the player has its copy
      EXPECT_TRUE(testing::WaitUntil([&] { return FileSize(out_) > 6 * long(samples.size()); }));
    }
    std::ifstream in(out_, std::ios::binary);
    Bytes played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The output may play silence before the device starts; no sample of the wave is silent.
    std::size_t start = 0;
    while (start + 1 < played.size() && played[start] == 0 && played[start + 1] == 0) start += 2;
    ASSERT_GT(played.size() - start, 4 * samples.size());
    EXPECT_EQ(start % 4, 0u) << "the music starts between two frames";
    std::size_t wrong = 0;
    for (std::size_t i = start; i < played.size(); ++i) {
      wrong += played[i] != samples[(i - start) % samples.size()];
    }
    EXPECT_EQ(wrong, 0u) << "of " << played.size() - start << " bytes played";
    unlink(out_.c_str());
  }
}

// Samples SDL does not play as they lie (24-bit) are decoded into a copy, even when the bytes
// are kept: SDL widens each to 32 bits.
TEST_F(Audio, PlaysOtherEncodingsFromADecodedCopy) {
  Bytes samples;
  const Bytes wave = SyntheticWave(3001, &samples, 24);
  Bytes widened;
  for (std::size_t i = 0; i < samples.size(); i += 3)
    widened.insert(widened.end(), {0, samples[i], samples[i + 1], samples[i + 2]});
  {
    LoopingMusic music = PlayLoopingWave(wave, WaveBytes::kKept);
    ASSERT_TRUE(music.Playing());
    EXPECT_TRUE(testing::WaitUntil([&] { return FileSize(out_) > 2 * long(widened.size()); }));
  }
  std::ifstream in(out_, std::ios::binary);
  Bytes played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto start =
      std::search(played.begin(), played.end(), widened.begin(), widened.begin() + 8);
  ASSERT_NE(start, played.end()) << "the first frame is never played";
  ASSERT_GE(played.end() - start, static_cast<std::ptrdiff_t>(widened.size()));
  EXPECT_TRUE(std::equal(widened.begin(), widened.end(), start));
}

TEST_F(Audio, AnyFailureGivesSilence) {
  Bytes samples;
  Bytes wave = SyntheticWave(100, &samples);
  Bytes no_data(wave.begin(), wave.begin() + 44);  // a header whose data is missing
  Bytes not_riff = wave;
  not_riff[0] = 'X';
  for (const Bytes& bad : {Bytes{}, not_riff, no_data}) {
    EXPECT_FALSE(PlayLoopingWave(bad).Playing()) << bad.size() << " bytes";
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(PlayLoopingWave(wave).Playing()) << "no audio output";
}

}  // namespace
}  // namespace vetrina
