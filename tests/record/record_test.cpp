// Recordings of short headless runs, read back by ffprobe and decoded by ffmpeg: the streams and
// codecs by extension, the frame count and duration against the passes (with a pause) and against
// the count reported, a decoded frame against the PNG dump of the same pass (exactly when
// lossless), the audio against the embedded wave across its loop point, no audio when muted, the
// failures that must leave no file, and SIGINT finishing the file and saying what it holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "codecs/png_file.h"
#include "record/yuv420.h"
#include "tests/app/run_vetrina.h"

namespace vetrina::testing {
namespace {

const fs::path kPicture = fs::path(VETRINA_SOURCE_DIR) / "assets/1.jpg";
const fs::path kWave = fs::path(VETRINA_BINARY_DIR) / "assets/music.wav";
const fs::path kModule = VETRINA_RECORDING_MODULE_FILE;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[65536];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

// Runs vetrina on the real picture in folder; long runs under a busy machine get five minutes.
Outcome Record(const ScratchFolder& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"--picture", kPicture.string()});
  std::string command =
      "cd " + Quoted(folder.path.string()) + " && timeout -s KILL 300 " + Quoted(kVetrina.string());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const int status = std::system((command + " >.out 2>.err </dev/null").c_str());
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(folder.path / ".out"),
            ReadText(folder.path / ".err")};
  fs::remove(folder.path / ".out");
  fs::remove(folder.path / ".err");
  return o;
}

std::string Probe(const fs::path& file, const std::string& entries) {
  return Output("ffprobe -v error -count_frames -of default=nw=1 -show_entries " + entries + " " +
                Quoted(file.string()));
}

// Interleaved 16-bit stereo samples decoded by ffmpeg (at 44.1 kHz).
std::vector<std::int16_t> DecodeAudio(const fs::path& file) {
  const std::string raw =
      Output("ffmpeg -v error -i " + Quoted(file.string()) + " -f s16le -ac 2 -ar 44100 -");
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The wave's samples: the data chunk of the canonical 44-byte header the build writes.
std::vector<std::int16_t> WaveSamples() {
  const std::string bytes = ReadText(kWave);
  std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// Correlation of the recorded left channel with the looping wave started `lag` frames in.
double Correlation(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& wave,
                   std::size_t lag, std::size_t from, std::size_t to) {
  const std::size_t frames = wave.size() / 2;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double a = got[2 * i], b = wave[2 * ((i + lag) % frames)];
    sab += a * b;
    saa += a * a;
    sbb += b * b;
  }
  return sab / std::sqrt(saa * sbb + 1e-9);
}

// The lag (in frames, up to a tenth of a second) at which the recording best matches the wave.
std::size_t BestLag(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& wave) {
  std::size_t best = 0;
  double bestCorrelation = -2;
  for (std::size_t lag = 0; lag < 4410; ++lag) {
    const double c = Correlation(got, wave, lag, 44100, 44100 + 4410);
    if (c > bestCorrelation) bestCorrelation = c, best = lag;
  }
  return best;
}

struct Form {
  std::string extension, video, audio;
  bool lossless;
};

// 18.6 s crosses the 18 s loop point of the music; the pause (passes 100 to 119 show no frame,
// and each space sleeps 100 ms) must hold the last frame, not shorten the timeline.
TEST(Record, StreamsTimelineAndMusicOfEachForm) {
  if (!fs::exists(kPicture) || !fs::exists(kWave)) GTEST_SKIP() << "no picture or wave";
  const Form forms[] = {{".mkv", "h264", "flac", true},
                        {".mp4", "h264", "aac", false},
                        {".webm", "vp9", "opus", false}};
  const auto wave = WaveSamples();
  for (const Form& form : forms) {
    SCOPED_TRACE(form.extension);
    ScratchFolder folder;
    folder.Write("pause.keys", "100 key space\n120 key space\n");
    const fs::path file = folder.path / ("out" + form.extension);
    const Outcome run = Record(folder, {"--headless", "64x36", "--seconds", "18.6", "--script",
                                        "pause.keys", "--record", file.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Probe(file, "stream=codec_type,codec_name"),
              "codec_name=" + form.video + "\ncodec_type=video\ncodec_name=" + form.audio +
                  "\ncodec_type=audio\n");
    // Frames from t = 0 every 20 ms, but none in the 20 paused passes; the pause's two sleeps
    // of 100 ms push the later ones back. The closing line counts the same.
    const std::string count = std::to_string((18600 - 200) / 20 - 20);
    EXPECT_EQ(Probe(file, "stream=nb_read_frames -select_streams v"),
              "nb_read_frames=" + count + "\n");
    EXPECT_NE(run.err.find("\nvetrina: recorded " + count + " frames, 18.6 s, "), std::string::npos)
        << run.err;
    EXPECT_NEAR(std::stod(Probe(file, "format=duration").substr(9)), 18.6, 0.03);
    const auto got = DecodeAudio(file);
    ASSERT_NEAR(static_cast<double>(got.size()) / 2.0, 18.6 * 44100, 44100 * 0.03);
    const std::size_t lag = BestLag(got, wave);
    const std::size_t frames = got.size() / 2 - 2205;
    if (form.lossless) {
      // The first frame comes one pass (20 ms) after the music starts: the file begins there.
      EXPECT_EQ(lag, 882u);
      std::size_t differing = 0;
      for (std::size_t i = 0; i < got.size(); ++i)
        differing += got[i] != wave[(i + 2 * lag) % wave.size()];
      EXPECT_EQ(differing, 0u);
    } else {
      EXPECT_GT(Correlation(got, wave, lag, 2205, frames), 0.99);
      // across the loop point alone
      EXPECT_GT(Correlation(got, wave, lag, 17 * 44100, frames), 0.99);
    }
  }
}

// PSNR over all the bytes of two pictures of the same size: over the planes of two yuv420p
// pictures, it is ffmpeg's psnr filter's "average" (the planes' squared errors weighted by their
// sizes).
double Psnr(const std::string& a, const std::string& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size()) + 1e-12));
}

std::string FrameFile(const ScratchFolder& folder, int pass) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", pass);
  return (folder.path / "frames" / name).string();
}

// The codec's loss alone: the decoded frame against the PNG dump of its pass put through
// ffmpeg's own 4:2:0 conversion (bilinear from full-resolution chroma, BT.709, limited range), so
// the chroma subsampling both make does not count. The last pass is the
// busiest of the run. At the default quality a frame of 640 x 360 keeps 36 dB and more; the dump of
// a pass before or after, whose background has moved, is far below.
TEST(Record, DecodedFrameMatchesTheDumpOfItsPass) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  fs::create_directories(folder.path / "frames");
  const fs::path file = folder.path / "out.mp4";
  const Outcome run = Record(folder, {"--headless", "640x360", "--frames", "60", "--dump-frames",
                                      "frames", "--record", file.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const int pass : {1, 30, 60}) {
    SCOPED_TRACE(pass);
    const std::string decoded =
        Output("ffmpeg -v error -i " + Quoted(file.string()) + " -vf 'select=eq(n\\," +
               std::to_string(pass - 1) + ")' -frames:v 1 -f rawvideo -pix_fmt yuv420p -");
    const std::string dumped =
        Output("ffmpeg -v error -i " + Quoted(FrameFile(folder, pass)) +
               " -vf scale=flags=bilinear+full_chroma_inp:out_color_matrix=bt709:out_range=tv"
               " -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(decoded.size(), 640u * 360 * 3 / 2);
    ASSERT_EQ(dumped.size(), decoded.size());
    EXPECT_GE(Psnr(decoded, dumped), 35.0);
  }
}

// --quality lossless keeps the frames shown exactly: every decoded picture is, byte for byte, the
// 4:2:0 conversion of the PNG dumped at its pass (so the dumps, written on a thread of their own,
// hold the frames shown as well). --mute leaves the audio stream out.
TEST(Record, LosslessHoldsTheFramesShownAndMuteHasNoAudio) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  constexpr int kFrames = 12, kWidth = 64, kHeight = 36;
  constexpr std::size_t kPictureBytes = kWidth * kHeight * 3 / 2;
  for (const std::string extension : {".mkv", ".webm"}) {
    SCOPED_TRACE(extension);
    ScratchFolder folder;
    fs::create_directories(folder.path / "frames");
    const fs::path file = folder.path / ("out" + extension);
    const Outcome run = Record(
        folder, {"--headless", "64x36", "--frames", std::to_string(kFrames), "--quality",
                 "lossless", "--mute", "--dump-frames", "frames", "--record", file.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Probe(file, "stream=codec_type"), "codec_type=video\n");
    const std::string decoded = Output("ffmpeg -v error -i " + Quoted(file.string()) +
                                       " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(decoded.size(), kFrames * kPictureBytes);
    for (int pass = 1; pass <= kFrames; ++pass) {
      const PixelBuffer shown = ReadPng(FrameFile(folder, pass));
      ASSERT_EQ(shown.Width(), kWidth) << pass;
      std::string expected(kPictureBytes, '\0');
      auto* y = reinterpret_cast<std::uint8_t*>(expected.data());
      std::uint8_t* u = y + kWidth * kHeight;
      ConvertToYuv420(shown.Words(), kWidth, kWidth, kHeight,
                      {y, kWidth, u, kWidth / 2, u + kWidth * kHeight / 4, kWidth / 2});
      EXPECT_EQ(decoded.substr((pass - 1) * kPictureBytes, kPictureBytes), expected) << pass;
    }
  }
}

// The same run with standard error on a terminal (script(1) gives it a pty) and in a file.
TEST(Record, ProgressRedrawsOneLineOnATerminalAndWritesLinesElsewhere) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const std::string args =
      " --picture " + Quoted(kPicture.string()) + " --headless 64x36 --frames 100 --record out.mp4";
  const std::string shown = Output("cd " + Quoted(folder.path.string()) + " && script -qec " +
                                   Quoted(Quoted(kVetrina.string()) + args) + " /dev/null");
  const std::string closing = "\r\x1b[Kvetrina: recorded 100 frames, 2.0 s, ";
  const auto end = shown.rfind(closing);
  ASSERT_NE(end, std::string::npos) << shown;
  EXPECT_EQ(shown.find("left", end), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\rvetrina: recording ["), 0u) << shown;
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "the bar is redrawn in place";
  EXPECT_EQ(shown.substr(shown.size() - 13), "x real time\r\n");

  const Outcome logged =
      Record(folder, {"--headless", "64x36", "--frames", "100", "--record", "out.mp4"});
  ASSERT_EQ(logged.code, 0);
  EXPECT_EQ(logged.err.find('\r'), std::string::npos) << logged.err;
  EXPECT_NE(logged.err.find("\nvetrina: recording 90 of 100 frames, 1.8 s, "), std::string::npos)
      << logged.err;
  EXPECT_NE(logged.err.find("\nvetrina: recorded 100 frames, 2.0 s, "), std::string::npos)
      << logged.err;
}

// SIGINT on a terminal (script(1) gives it a pty; timeout sends the signal after 5 s): the bar
// gives way to a line that counts what the file holds, with nothing "left".
TEST(Record, InterruptOnATerminalEndsWithWhatWasWritten) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const std::string run = "timeout --foreground -s INT 5 " + Quoted(kVetrina.string()) +
                          " --picture " + Quoted(kPicture.string()) +
                          " --headless 64x36 --frames 2000000 --record out.mp4";
  const std::string shown = Output("cd " + Quoted(folder.path.string()) + " && script -qec " +
                                   Quoted(run) + " /dev/null");
  const std::string frames =
      Probe(folder.path / "out.mp4", "stream=nb_read_frames -select_streams v");
  ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
  const std::string closing =
      "\r\x1b[Kvetrina: recorded " + frames.substr(15, frames.size() - 16) + " frames, ";
  const auto end = shown.rfind(closing);
  ASSERT_NE(end, std::string::npos) << shown;
  EXPECT_EQ(shown.find("left", end), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 13), "x real time\r\n") << shown;
}

TEST(Record, FailuresLeaveNoFile) {
  ScratchFolder folder;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {{"--headless", "64x36", "--record", "out.avi"}, 2, "unknown file type"},
      {{"--headless", "63x36", "--record", "out.mp4"}, 2, "even width and height"},
      {{"--window", "64x36", "--record", "out.mp4"}, 2, "--record needs --headless"},
      {{"--headless", "64x36", "--record", "missing/out.mp4"}, 3, "No such file or directory"},
      {{"--headless", "64x36", "--frames", "100000", "--record", "folder.mp4"},
       3,
       "Is a directory"},
  };
  fs::create_directory(folder.path / "folder.mp4");
  for (const Case& c : cases) {
    const Outcome run = Record(folder, c.args);
    EXPECT_EQ(run.code, c.code) << c.args.back();
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  fs::remove(folder.path / "folder.mp4");
  EXPECT_TRUE(fs::is_empty(folder.path));
}

// The largest file the process holds open in folder, written so far (a file with no name too).
std::uintmax_t OpenFileSize(pid_t pid, const fs::path& folder) {
  std::uintmax_t largest = 0;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.string().starts_with(folder.string()))
      largest = std::max(largest, fs::file_size(fd.path(), error));
  }
  return largest;
}

// Where the recording goes: an existing file keeps its mode and its other names, a FIFO is
// written into, a name as long as a file name may be is fine.
TEST(Record, EveryKindOfTarget) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const std::string longName = std::string(250, 'n') + ".mp4";
  folder.Write("linked.mp4", "old");
  fs::permissions(folder.path / "linked.mp4", static_cast<fs::perms>(0600));
  fs::create_hard_link(folder.path / "linked.mp4", folder.path / "other-name");
  ASSERT_EQ(mkfifo((folder.path / "fifo.mkv").c_str(), 0600), 0);
  std::thread reader([&] {
    EXPECT_EQ(std::system(("cat " + Quoted((folder.path / "fifo.mkv").string()) + " > " +
                           Quoted((folder.path / "from-fifo").string()))
                              .c_str()),
              0);
  });
  for (const std::string& target : {std::string("linked.mp4"), longName, std::string("fifo.mkv")}) {
    const Outcome run =
        Record(folder, {"--headless", "64x36", "--frames", "5", "--record", target});
    EXPECT_EQ(run.code, 0) << run.err;
  }
  reader.join();
  EXPECT_EQ(fs::status(folder.path / "linked.mp4").permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(fs::hard_link_count(folder.path / "linked.mp4"), 2u);
  EXPECT_TRUE(fs::is_fifo(folder.path / "fifo.mkv"));
  for (const char* name : {"other-name", "from-fifo"})
    EXPECT_EQ(Probe(folder.path / name, "stream=nb_read_frames -select_streams v"),
              "nb_read_frames=5\n")
        << name;
  EXPECT_EQ(Probe(folder.path / longName, "stream=nb_read_frames -select_streams v"),
            "nb_read_frames=5\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 5);
}

// A signal already pending when main begins (held by a mask the child inherits) still finishes a
// playable file, however slow the start-up.
TEST(Record, SignalAtMainFinishesAPlayableFile) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const fs::path file = folder.path / "out.mp4";
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  const pid_t child = fork();
  if (child == 0) {
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execl(kVetrina.c_str(), "vetrina", "--picture", kPicture.c_str(), "--headless", "640x360",
          "--seconds", "20", "--record", file.c_str(), nullptr);
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Probe(file, "stream=nb_read_frames -select_streams v"), "nb_read_frames=1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// Killed outright during the recording, the program leaves no file of any name.
TEST(Record, KilledOutrightLeavesNothing) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const pid_t child = fork();
  if (child == 0) {
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execl(kVetrina.c_str(), "vetrina", "--picture", kPicture.c_str(), "--headless", "64x36",
          "--frames", "2000000", "--record", (folder.path / "out.mp4").c_str(), nullptr);
    _exit(127);
  }
  while (OpenFileSize(child, folder.path) < 20000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(fs::is_empty(folder.path));
}

// FFmpeg is the module's alone: the program needs none of its libraries, and the module lets out
// one name, its table of calls.
TEST(Record, OnlyTheModuleLinksFfmpeg) {
  const std::string needed = Output("readelf -d " + Quoted(kVetrina.string()));
  ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libav"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("libsw"), std::string::npos) << needed;
  EXPECT_NE(Output("readelf -d " + Quoted(kModule.string())).find("libavcodec"), std::string::npos);
  const std::string exported =
      Output("nm -D --defined-only " + Quoted(kModule.string()) + " | awk '{print $3}'");
  EXPECT_EQ(exported, "vetrina_recording_calls\n");
}

// The module is looked for beside the program's own file only: a copy of the program elsewhere
// cannot record, even with the module at the same place from its working directory and on
// LD_LIBRARY_PATH; a symbolic link to the program in another folder records.
TEST(Record, ModuleIsFoundFromTheProgramsOwnFileOnly) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const fs::path work = folder.path / "work/bin";
  const fs::path decoy = (work / fs::relative(kModule, kVetrina.parent_path())).lexically_normal();
  fs::create_directories(work);
  fs::create_directories(decoy.parent_path());
  fs::copy_file(kModule, decoy);
  fs::create_directories(folder.path / "copy/bin");
  fs::copy_file(kVetrina, folder.path / "copy/bin/vetrina");
  fs::create_symlink(kVetrina, work / "link");
  const std::string run = "cd " + Quoted(work.string()) +
                          " && LD_LIBRARY_PATH=" + Quoted(decoy.parent_path().string()) + " ";
  const std::string args = " --picture " + Quoted(kPicture.string()) +
                           " --headless 64x36 --frames 5 --record out.mp4 2>&1; echo code=$?";
  const std::string copy = Output(run + "../../copy/bin/vetrina" + args);
  EXPECT_NE(copy.find("vetrina: --record: this vetrina cannot record: "), std::string::npos)
      << copy;
  EXPECT_NE(copy.find("code=2"), std::string::npos) << copy;
  EXPECT_FALSE(fs::exists(work / "out.mp4"));

  fs::remove(decoy);
  const std::string linked = Output(run + "./link" + args);
  EXPECT_NE(linked.find("code=0"), std::string::npos) << linked;
  EXPECT_EQ(Probe(work / "out.mp4", "stream=nb_read_frames -select_streams v"),
            "nb_read_frames=5\n");
}

// A 64 KiB tmpfs in a mount namespace of our own (unshare): the disk fills during the run.
TEST(Record, FullDiskIsAFailureWithNoFileLeft) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  fs::create_directories(folder.path / "tiny");
  const std::string tiny = Quoted((folder.path / "tiny").string());
  if (std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + tiny + "' 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "no mount namespace for a tmpfs";
  const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + tiny +
                              " && " + Quoted(kVetrina.string()) + " --picture " +
                              Quoted(kPicture.string()) +
                              " --headless 320x180 --frames 200 --record " + tiny +
                              "/out.mp4 2>&1; echo code=$?; ls -A " + tiny + "'";
  const std::string out = Output(command);
  EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
  EXPECT_NE(out.find("code=3"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find("code=3") + 7), "") << "files left behind";
}

TEST(Record, InterruptFinishesAPlayableFile) {
  if (!fs::exists(kPicture)) GTEST_SKIP() << "assets/1.jpg is not there yet";
  ScratchFolder folder;
  const fs::path file = folder.path / "out.mp4";
  const fs::path said = folder.path / "err.txt";
  const pid_t child = fork();
  if (child == 0) {
    if (freopen(said.c_str(), "w", stderr) == nullptr) _exit(126);
    execl(kVetrina.c_str(), "vetrina", "--picture", kPicture.c_str(), "--headless", "64x36",
          "--frames", "2000000", "--record", file.c_str(), nullptr);
    _exit(127);
  }
  // Wait until the file being written holds some frames.
  while (OpenFileSize(child, folder.path) < 20000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string frames = Probe(file, "stream=nb_read_frames -select_streams v");
  ASSERT_EQ(frames.rfind("nb_read_frames=", 0), 0u) << frames;
  const int n = std::stoi(frames.substr(15));
  EXPECT_GT(n, 0);
  // The last line says what the file holds, not what was left to do.
  const std::string err = ReadText(said);
  const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
  EXPECT_EQ(last.rfind("vetrina: recorded " + std::to_string(n) + " frames, ", 0), 0u) << err;
  EXPECT_EQ(last.find("left"), std::string::npos) << err;
  // The duration is the frames' own: 20 ms each, the last held for one pass.
  EXPECT_NEAR(std::stod(Probe(file, "format=duration").substr(9)), n * 0.02, 0.03);
  // The index (moov) comes before the media data, for players that start before the end.
  const std::string boxes = Output("ffprobe -v trace " + Quoted(file.string()) + " 2>&1");
  const auto moov = boxes.find("type:'moov' parent:'root'");
  ASSERT_NE(moov, std::string::npos) << boxes;
  EXPECT_LT(moov, boxes.find("type:'mdat' parent:'root'"));
}

}  // namespace
}  // namespace vetrina::testing
