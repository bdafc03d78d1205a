// make_music: composes vetrina's looping music and writes it as a RIFF WAVE file.
//
//   make_music OUT.wav
//
// 16-bit stereo PCM at 44 100 Hz, exactly 18 seconds. The piece is eight bars of 4/4 at 106 2/3
// beats a minute over the chords Am, F, C, G (two bars each): soft pads, a low bass, a bell-like
// melody in A minor pentatonic with a ping-pong echo, and a faint arpeggio. Every sound is mixed
// into the 18 s buffer circularly (a note or an echo that runs past the end goes on at the start),
// so the file is exactly one period of a periodic signal and loops without a click. No randomness:
// every run writes the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <span>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 18 * kRate;
constexpr double kBeat = 18.0 / 32.0;  // seconds: 32 beats in the loop
constexpr double kPeak = 0.63;         // about -4 dBFS

struct Mix {
  std::vector<double> left = std::vector<double>(kFrames);
  std::vector<double> right = std::vector<double>(kFrames);
};

// One note: its timbre is a few harmonics, each decaying at its own rate.
struct Note {
  double start = 0;   // seconds from the loop start
  double length = 0;  // seconds until the envelope reaches silence
  double hertz = 0;
  double gain = 0;
  double pan = 0;      // -1 left .. 1 right
  double attack = 0;   // seconds
  double release = 0;  // seconds of fade at the end
  double decay = 0;    // seconds of exponential decay; 0 holds the level
  std::span<const double> harmonics;
};

constexpr std::array kPadHarmonics{1.0, 0.32, 0.16, 0.06};
constexpr std::array kBellHarmonics{1.0, 0.28, 0.0, 0.07};
constexpr std::array kBassHarmonics{1.0, 0.18};

double Hertz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

double Envelope(const Note& n, double t) {
  double level = 1.0;
  if (t < n.attack) level = 0.5 - 0.5 * std::cos(std::numbers::pi * t / n.attack);
  if (n.decay > 0) level *= std::exp(-t / n.decay);
  const double left = n.length - t;
  if (left < n.release) level *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / n.release);
  return level;
}

double Voice(const Note& n, double t) {
  double sum = 0;
  for (std::size_t k = 0; k < n.harmonics.size(); ++k) {
    const double h = static_cast<double>(k + 1);
    // Upper harmonics fade faster, which softens the tail of every note.
    const double fade = n.decay > 0 ? std::exp(-t * (h - 1.0) / n.decay) : 1.0;
    sum += n.harmonics[k] * fade * std::sin(2.0 * std::numbers::pi * n.hertz * h * t);
  }
  return sum;
}

void AddNote(Mix& mix, const Note& n) {
  const double angle = (n.pan + 1.0) * std::numbers::pi / 4.0;
  const double gl = n.gain * std::cos(angle), gr = n.gain * std::sin(angle);
  const int first = static_cast<int>(std::lround(n.start * kRate));
  const int count = static_cast<int>(std::lround(n.length * kRate));
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double s = Envelope(n, t) * Voice(n, t);
    const int at = (first + i) % kFrames;
    mix.left[at] += gl * s;
    mix.right[at] += gr * s;
  }
}

struct Chord {
  int root;                // MIDI note of the bass
  std::array<int, 4> pad;  // MIDI notes of the pad
};

constexpr std::array<Chord, 4> kChords{{
    {45, {57, 60, 64, 67}},  // Am7
    {41, {53, 57, 60, 64}},  // Fmaj7
    {48, {55, 60, 64, 67}},  // C
    {43, {55, 59, 62, 64}},  // G6
}};

void AddPads(Mix& mix) {
  for (std::size_t c = 0; c < kChords.size(); ++c) {
    const double start = static_cast<double>(c) * 8.0 * kBeat;
    for (std::size_t v = 0; v < 4; ++v) {
      const double midi = kChords[c].pad[v];
      for (double detune : {-0.05, 0.05}) {  // two voices a tenth of a semitone apart
        AddNote(mix, {start, 8.0 * kBeat + 1.6, Hertz(midi + detune), 0.055,
                      detune * 14.0 + (static_cast<double>(v) - 1.5) * 0.12, 1.3, 1.9, 0,
                      kPadHarmonics});
      }
    }
  }
}

void AddBass(Mix& mix) {
  for (int bar = 0; bar < 8; ++bar) {
    const Chord& chord = kChords[static_cast<std::size_t>(bar / 2)];
    for (int half = 0; half < 2; ++half) {
      const double start = (bar * 4.0 + half * 2.5) * kBeat;
      const double midi = chord.root + (half == 1 ? 7.0 : 0.0);
      AddNote(mix, {start, half == 0 ? 2.6 * kBeat : 1.6 * kBeat, Hertz(midi), 0.22, 0, 0.03, 0.25,
                    1.6, kBassHarmonics});
    }
  }
}

struct MelodyNote {
  double beat;
  int midi;
  double beats;
};

// A minor pentatonic over the four chords; the last phrase leads back to the first note.
constexpr std::array<MelodyNote, 30> kMelody{{
    {0, 76, 1.5}, {1.5, 74, 0.5}, {2, 72, 1},     {3, 69, 1},    {4, 72, 1},      {5, 76, 1},
    {6, 79, 2},   {8, 81, 1.5},   {9.5, 79, 0.5}, {10, 76, 1},   {11, 72, 1},     {12, 74, 2},
    {14, 72, 1},  {15, 69, 1},    {16, 67, 1},    {17, 72, 1},   {18, 76, 1.5},   {19.5, 74, 0.5},
    {20, 76, 1},  {21, 79, 1},    {22, 76, 2},    {24, 74, 1.5}, {25.5, 76, 0.5}, {26, 74, 1},
    {27, 67, 1},  {28, 74, 1},    {29, 72, 1},    {30, 74, 1},   {31, 72, 0.5},   {31.5, 74, 0.5},
}};

void AddMelody(Mix& mix) {
  for (const MelodyNote& m : kMelody) {
    const double length = m.beats * kBeat + 0.9;
    AddNote(mix,
            {m.beat * kBeat, length, Hertz(m.midi), 0.2, 0.15, 0.012, 0.35, 0.75, kBellHarmonics});
  }
}

// Eighth notes running up and down the pad chord an octave higher, alternating sides.
void AddArpeggio(Mix& mix) {
  constexpr std::array<std::size_t, 8> kOrder{0, 1, 2, 3, 2, 1, 2, 3};
  for (int step = 0; step < 64; ++step) {
    const Chord& chord = kChords[static_cast<std::size_t>(step / 16)];
    const double midi = chord.pad[kOrder[static_cast<std::size_t>(step % 8)]] + 12.0;
    AddNote(mix, {step * 0.5 * kBeat, 0.7, Hertz(midi), 0.045, step % 2 == 0 ? -0.6 : 0.6, 0.006,
                  0.2, 0.22, kBellHarmonics});
  }
}

// A ping-pong echo: each repeat crosses to the other side, quieter; circular like the notes.
Mix Echo(const Mix& dry, double seconds, double feedback, int repeats) {
  Mix wet;
  const int delay = static_cast<int>(std::lround(seconds * kRate));
  double gain = 1.0;
  for (int r = 1; r <= repeats; ++r) {
    gain *= feedback;
    const bool cross = r % 2 == 1;
    const std::vector<double>& from_l = cross ? dry.right : dry.left;
    const std::vector<double>& from_r = cross ? dry.left : dry.right;
    const int shift = (delay * r) % kFrames;
    for (int i = 0; i < kFrames; ++i) {
      const int src = (i - shift + kFrames) % kFrames;
      wet.left[i] += gain * from_l[src];
      wet.right[i] += gain * from_r[src];
    }
  }
  return wet;
}

void AddInto(Mix& to, const Mix& from, double gain) {
  for (int i = 0; i < kFrames; ++i) {
    to.left[i] += gain * from.left[i];
    to.right[i] += gain * from.right[i];
  }
}

Mix Compose() {
  Mix mix, bells;
  AddPads(mix);
  AddBass(mix);
  AddMelody(bells);
  AddArpeggio(bells);
  AddInto(mix, bells, 1.0);
  AddInto(mix, Echo(bells, 0.75 * kBeat, 0.38, 4), 1.0);
  AddInto(mix, Echo(mix, 0.0517, 0.3, 3), 0.6);  // a short, soft room
  return mix;
}

void Normalise(Mix& mix) {
  double peak = 1e-9;
  for (int i = 0; i < kFrames; ++i)
    peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
  for (int i = 0; i < kFrames; ++i) {
    mix.left[i] *= kPeak / peak;
    mix.right[i] *= kPeak / peak;
  }
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

std::int16_t Sample(double x) {
  return static_cast<std::int16_t>(std::clamp(std::lround(x * 32767.0), -32768L, 32767L));
}

std::vector<std::uint8_t> WaveBytes(const Mix& mix) {
  constexpr std::uint32_t data_size = kFrames * 4;
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_size);
  PutTag(out, "RIFF");
  Put32(out, 36 + data_size);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 2);  // channels
  Put32(out, kRate);
  Put32(out, kRate * 4);  // bytes a second
  Put16(out, 4);          // bytes a frame
  Put16(out, 16);         // bits a sample
  PutTag(out, "data");
  Put32(out, data_size);
  for (int i = 0; i < kFrames; ++i) {
    Put16(out, static_cast<std::uint16_t>(Sample(mix.left[i])));
    Put16(out, static_cast<std::uint16_t>(Sample(mix.right[i])));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_music OUT.wav\n");
    return 2;
  }
  Mix mix = Compose();
  Normalise(mix);
  const std::vector<std::uint8_t> bytes = WaveBytes(mix);
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
