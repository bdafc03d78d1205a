// vetrina-record.so: the recording module (record/recording_module.h), the frames and the music
// encoded and written by FFmpeg's libraries.
//
// The frames are converted (record/yuv420.h) and encoded on a thread of the module's own
// (FrameHandoff), so the presentation draws the next frame meanwhile. The encoders run threads of
// their own (four for the video). An .mp4's index is written last and moved to the
// front by the muxer, which reads the file back by the name the caller gave for it.
//
// Quality and speed (kVideoQualities): the whole picture moves every frame and its text is thin
// and sharp, which costs x264 many bits. 30 s at 1280 x 720, luma PSNR by ffmpeg's psnr filter
// against a lossless recording of the same frames: the default, preset "veryfast" at CRF 19, makes
// 40.3 MB at 39.0 dB for about 1.8 times the CPU of "ultrafast" at CRF 10 (199.6 MB, 48.7 dB);
// "superfast" needs 61.8 MB for 40.0 dB (CRF 20), "faster" 1.6 times veryfast's CPU for 7 % less.
// veryfast's subpixel refinement is lowered one step (subme 1): x264 then takes 27 to 32 % less
// CPU (encoding those frames on 2 cores: 19.2 s against 26.0 s at CRF 19) for 10 % more bytes at
// the same PSNR (43.7 MB at 39.05 dB), which keeps a 2-core machine recording at twice real time.
// VP9 runs in libvpx's real-time mode.
#include "record/recording_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "record/container.h"
#include "record/frame_handoff.h"
#include "record/wave.h"
#include "record/yuv420.h"

namespace vetrina {

namespace {

constexpr AVRational kMilliseconds = {1, 1000};
// The video encoder's frame threads. With two on a 2-core machine the drawing thread and x264
// waited on each other (30 s at 1280 x 720 in 12.2 to 12.5 s, 1.4 cores); four keep more frames in
// flight (10.2 to 11.3 s; 1920 x 1080 in 18.0 s against 20.6 s), for about 40 MB more memory.
constexpr int kVideoThreads = 4;

std::string FfmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// --- RAII for FFmpeg's handles

struct FreeFormat {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct FreeCodec {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeResampler {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeFifo {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FreeIo {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FreeFormat>;
using CodecPtr = std::unique_ptr<AVCodecContext, FreeCodec>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeResampler>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FreeFifo>;
using IoPtr = std::unique_ptr<AVIOContext, FreeIo>;

int WriteToFile(void* opaque, std::uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (int done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    done += static_cast<int>(n);
  }
  return size;
}

std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
  }
  const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// --- the encoders' settings

// Each quality's settings (record/container.h), in the order of RecordingQuality.
struct VideoQuality {
  const char* x264Preset;
  const char* x264Crf;  // "0": lossless
  const char* vp9Crf;   // "0": lossless
};
constexpr VideoQuality kVideoQualities[] = {
    {"veryfast", "23", "40"},  // small
    {"veryfast", "19", "30"},  // good
    {"veryfast", "16", "20"},  // high
    {"ultrafast", "0", "0"},   // lossless
};

void SetVideoOptions(AVCodecContext& c, std::string_view encoder, RecordingQuality quality) {
  const auto index = static_cast<std::size_t>(quality);
  const VideoQuality& q = kVideoQualities[std::min(index, std::size(kVideoQualities) - 1)];
  if (encoder == "libx264") {
    av_opt_set(c.priv_data, "preset", q.x264Preset, 0);
    if (std::string_view(q.x264Preset) == "veryfast")
      av_opt_set(c.priv_data, "x264-params", "subme=1", 0);
    // Constant quality; its 0 is lossless as a constant quantizer of 0.
    av_opt_set(c.priv_data, std::string_view(q.x264Crf) == "0" ? "qp" : "crf", q.x264Crf, 0);
  } else {  // libvpx-vp9
    av_opt_set(c.priv_data, "deadline", "realtime", 0);
    av_opt_set(c.priv_data, "cpu-used", "8", 0);
    av_opt_set(c.priv_data, "row-mt", "1", 0);
    if (std::string_view(q.vp9Crf) == "0")
      av_opt_set(c.priv_data, "lossless", "1", 0);
    else
      av_opt_set(c.priv_data, "crf", q.vp9Crf, 0);
    c.bit_rate = 0;
  }
}

AVSampleFormat AudioSampleFormat(const AVCodec& codec) {
  if (codec.sample_fmts == nullptr) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec.sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16) return *f;
  return codec.sample_fmts[0];
}

struct Encoding {
  const Container* container = nullptr;
  std::string destination;
  int fd = -1;  // the caller's file, which the I/O callbacks write
  IoPtr io;
  FormatPtr format;
  CodecPtr video, audio;  // no audio: the file has a video stream alone
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  ResamplerPtr resampler;
  FifoPtr fifo;
  FramePtr picture, sound;
  PacketPtr packet;
  Wave music;                                      // silence until AddMusic
  std::int64_t musicStartMs = 0;                   // on the recording's timeline
  std::int64_t musicFed = 0;                       // music samples given to the resampler so far
  std::int64_t audioSent = 0;                      // samples given to the audio encoder so far
  std::int64_t lastFrameMs = -1;                   // the time of `picture`, the frame not yet sent
  std::int64_t framesSent = 0;                     // to the video encoder
  std::map<std::int64_t, std::int64_t> durations;  // of the frames sent, by time, until written
  bool started = false;                            // the header is written
  bool done = false;                               // finished or failed
  std::string error;

  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    done = true;
    return false;
  }
  bool FailFfmpeg(std::string_view what, int code) {
    return Fail(std::string(what) + ": " + FfmpegError(code));
  }

  std::string Open(const std::string& path, int file, const std::string& readBack,
                   const VetrinaRecordingSettings& settings);
  std::string NewEncoder(const std::string& name, CodecPtr& context, AVStream*& stream,
                         const AVCodec*& codec);
  std::string StartEncoder(AVCodecContext& c, const AVCodec& codec, AVStream& stream,
                           const std::string& name);
  std::string OpenVideo(std::int32_t width, std::int32_t height, RecordingQuality quality);
  std::string OpenAudio();
  bool Start();
  bool SendPicture(std::int64_t untilMs);
  bool Drain(AVCodecContext& codec, AVStream& stream, const AVFrame* frame);
  bool WriteFailed();
  bool FeedMusic(std::int64_t untilMs);
  bool SendAudio(int samples);
  bool EncodeAudio(bool all, std::int64_t totalSamples);
  bool AudioUntil(std::int64_t ms, bool all);
};

std::string Encoding::Open(const std::string& path, int file, const std::string& readBack,
                           const VetrinaRecordingSettings& settings) {
  const std::int32_t width = settings.width, height = settings.height;
  container = FindContainer(path);
  destination = path;
  if (container == nullptr) return "unknown file type; known: " + KnownExtensions();
  if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0)
    return "the video needs an even width and height of at least 2, not " + std::to_string(width) +
           "x" + std::to_string(height);
  AVFormatContext* f = nullptr;
  const std::string muxer(container->muxer);
  if (avformat_alloc_output_context2(&f, nullptr, muxer.c_str(), nullptr) < 0 || f == nullptr)
    return "this FFmpeg cannot write " + muxer;
  format.reset(f);
  if (settings.quality < 0 || settings.quality > static_cast<int>(RecordingQuality::Lossless))
    return "no such quality: " + std::to_string(settings.quality);
  const auto quality = static_cast<RecordingQuality>(settings.quality);
  if (auto problem = OpenVideo(width, height, quality); !problem.empty()) return problem;
  if (settings.audio != 0)
    if (auto problem = OpenAudio(); !problem.empty()) return problem;
  fd = file;
  constexpr int kBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (buffer == nullptr) return "out of memory";
  io.reset(avio_alloc_context(buffer, kBuffer, 1, &fd, nullptr, WriteToFile, SeekInFile));
  if (!io) {
    av_free(buffer);
    return "out of memory";
  }
  format->pb = io.get();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The muxer reads the file back by this name when it moves the index to the front.
  format->url = av_strdup(readBack.c_str());
  if (format->url == nullptr) return "out of memory";
  packet.reset(av_packet_alloc());
  return packet ? "" : "out of memory";
}

// A context for the encoder called name and a stream of the file for it.
std::string Encoding::NewEncoder(const std::string& name, CodecPtr& context, AVStream*& stream,
                                 const AVCodec*& codec) {
  codec = avcodec_find_encoder_by_name(name.c_str());
  if (codec == nullptr) return "this FFmpeg has no " + name + " encoder";
  context.reset(avcodec_alloc_context3(codec));
  stream = avformat_new_stream(format.get(), nullptr);
  return context && stream ? "" : "out of memory";
}

// Opens the encoder set up in c and gives its stream c's parameters and time base.
std::string Encoding::StartEncoder(AVCodecContext& c, const AVCodec& codec, AVStream& stream,
                                   const std::string& name) {
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int e = avcodec_open2(&c, &codec, nullptr); e < 0)
    return "cannot start the " + name + " encoder: " + FfmpegError(e);
  avcodec_parameters_from_context(stream.codecpar, &c);
  stream.time_base = c.time_base;
  return {};
}

std::string Encoding::OpenVideo(std::int32_t width, std::int32_t height, RecordingQuality quality) {
  const std::string name(container->video);
  const AVCodec* codec = nullptr;
  if (auto problem = NewEncoder(name, video, videoStream, codec); !problem.empty()) return problem;
  picture.reset(av_frame_alloc());
  if (!picture) return "out of memory";
  AVCodecContext& c = *video;
  c.width = width;
  c.height = height;
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.time_base = kMilliseconds;
  c.thread_count = kVideoThreads;
  c.colorspace = AVCOL_SPC_BT709;
  c.color_primaries = AVCOL_PRI_BT709;
  c.color_trc = AVCOL_TRC_BT709;
  c.color_range = AVCOL_RANGE_MPEG;
  SetVideoOptions(c, name, quality);
  if (auto problem = StartEncoder(c, *codec, *videoStream, name); !problem.empty()) return problem;
  picture->format = c.pix_fmt;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return "out of memory";
  return {};
}

std::string Encoding::OpenAudio() {
  const std::string name(container->audio);
  const AVCodec* codec = nullptr;
  if (auto problem = NewEncoder(name, audio, audioStream, codec); !problem.empty()) return problem;
  sound.reset(av_frame_alloc());
  if (!sound) return "out of memory";
  AVCodecContext& c = *audio;
  c.sample_rate = container->audioRate;
  c.sample_fmt = AudioSampleFormat(*codec);
  c.time_base = {1, c.sample_rate};
  av_channel_layout_default(&c.ch_layout, 2);
  if (name != "flac") c.bit_rate = 192000;
  if (auto problem = StartEncoder(c, *codec, *audioStream, name); !problem.empty()) return problem;
  fifo.reset(av_audio_fifo_alloc(c.sample_fmt, 2, 1 << 16));
  return fifo ? "" : "out of memory";
}

// The music's samples (silence where there is none) become the encoder's format and rate.
bool Encoding::FeedMusic(std::int64_t untilMs) {
  const int rate = music.Empty() ? container->audioRate : music.rate;
  if (!resampler) {
    SwrContext* s = nullptr;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    if (swr_alloc_set_opts2(&s, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
        swr_init(s) < 0) {
      swr_free(&s);
      return Fail("cannot convert the music");
    }
    resampler.reset(s);
  }
  const std::int64_t until = untilMs * rate / 1000;
  const std::int64_t skip = musicStartMs * rate / 1000;  // music samples before the timeline's 0
  std::vector<std::int16_t> chunk;
  while (musicFed < until) {
    const int n = static_cast<int>(std::min<std::int64_t>(until - musicFed, 4096));
    chunk.assign(static_cast<std::size_t>(n) * 2, 0);
    for (int i = 0; i < n; ++i) music.Stereo(musicFed + i - skip, &chunk[2 * i]);
    musicFed += n;
    const auto* in = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const int room = swr_get_out_samples(resampler.get(), n);
    if (av_audio_fifo_realloc(fifo.get(), av_audio_fifo_size(fifo.get()) + room) < 0)
      return Fail("out of memory");
    std::vector<std::uint8_t*> planes(2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(room) * 2 * 4);
    planes[0] = out.data();
    planes[1] = out.data() + static_cast<std::size_t>(room) * 4;
    const int got = swr_convert(resampler.get(), planes.data(), room, &in, n);
    if (got < 0) return Fail("cannot convert the music");
    av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes.data()), got);
  }
  return true;
}

// One frame of `samples` from the fifo (silence past its end) to the encoder.
bool Encoding::SendAudio(int samples) {
  av_frame_unref(sound.get());
  sound->format = audio->sample_fmt;
  sound->sample_rate = audio->sample_rate;
  sound->nb_samples = samples;
  av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
  if (av_frame_get_buffer(sound.get(), 0) < 0) return Fail("out of memory");
  av_samples_set_silence(sound->data, 0, samples, 2, audio->sample_fmt);
  av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->data), samples);
  sound->pts = audioSent;
  audioSent += samples;
  return Drain(*audio, *audioStream, sound.get());
}

// Encodes whole frames from the fifo; with `all`, the rest up to totalSamples too.
bool Encoding::EncodeAudio(bool all, std::int64_t totalSamples) {
  const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
  while (av_audio_fifo_size(fifo.get()) >= frameSize && audioSent + frameSize <= totalSamples)
    if (!SendAudio(frameSize)) return false;
  if (!all) return true;
  while (audioSent < totalSamples)
    if (!SendAudio(static_cast<int>(std::min<std::int64_t>(frameSize, totalSamples - audioSent))))
      return false;
  return Drain(*audio, *audioStream, nullptr);
}

// The music up to ms on the timeline, in whole encoder frames; with `all`, to ms exactly and the
// encoder drained. Nothing without an audio stream.
bool Encoding::AudioUntil(std::int64_t ms, bool all) {
  if (!audio) return true;
  return FeedMusic(ms) && EncodeAudio(all, ms * audio->sample_rate / 1000);
}

bool Encoding::WriteFailed() {
  if (io->error == 0) return false;
  return Fail("cannot write " + destination + ": " + FfmpegError(io->error));
}

// Sends a frame (null: the end) and writes every packet the encoder has ready.
bool Encoding::Drain(AVCodecContext& codec, AVStream& stream, const AVFrame* frame) {
  if (const int e = avcodec_send_frame(&codec, frame); e < 0) return FailFfmpeg("encoding", e);
  for (;;) {
    const int e = avcodec_receive_packet(&codec, packet.get());
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) break;
    if (e < 0) return FailFfmpeg("encoding", e);
    if (auto held = durations.find(packet->pts); &codec == video.get() && held != durations.end()) {
      packet->duration = held->second;
      durations.erase(held);
    }
    av_packet_rescale_ts(packet.get(), codec.time_base, stream.time_base);
    packet->stream_index = stream.index;
    if (const int w = av_interleaved_write_frame(format.get(), packet.get()); w < 0)
      return WriteFailed() || FailFfmpeg("cannot write " + destination, w);
    if (WriteFailed()) return false;
  }
  return true;
}

// An .mp4 gets its index before the media data (written last, then moved to the front), so a
// player can start before it has the whole file.
bool Encoding::Start() {
  started = true;
  AVDictionary* options = nullptr;
  if (container->muxer == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
  const int e = avformat_write_header(format.get(), &options);
  av_dict_free(&options);
  if (e < 0) return WriteFailed() || FailFfmpeg("cannot write " + destination, e);
  return !WriteFailed();
}

// A frame is sent once the next one's time, and so its own duration, is known.
bool Encoding::SendPicture(std::int64_t untilMs) {
  if (lastFrameMs < 0) return true;
  picture->pts = lastFrameMs;
  durations[lastFrameMs] = untilMs - lastFrameMs;
  ++framesSent;
  return Drain(*video, *videoStream, picture.get());
}

// --- the calls of the module, each on an Encoding

bool AddMusic(Encoding& s, std::span<const std::uint8_t> wave, std::int64_t startMs) {
  if (s.done) return false;
  if (!s.audio) return s.Fail("the recording has no audio stream for the music");
  if (s.resampler) return s.Fail("the music came after the recording started");
  auto parsed = ParseWave(wave);
  if (!parsed) return s.Fail("the music is no 16-bit PCM wave");
  s.music = std::move(*parsed);
  s.musicStartMs = startMs;
  return true;
}

// On the handoff's thread: the frame's rows lie without gaps.
bool AddFrame(Encoding& s, const FrameHandoff::Frame& frame) {
  const std::int64_t ms = frame.stamp;
  if (s.done) return false;
  if (!s.started && !s.Start()) return false;
  // A later frame within the same millisecond replaces the one not yet sent.
  if (ms > s.lastFrameMs && !s.SendPicture(ms)) return false;
  if (av_frame_make_writable(s.picture.get()) < 0) return s.Fail("out of memory");
  AVFrame& p = *s.picture;
  ConvertToYuv420(reinterpret_cast<const std::uint32_t*>(frame.pixels.data()), frame.width,
                  frame.width, frame.height,
                  {p.data[0], p.linesize[0], p.data[1], p.linesize[1], p.data[2], p.linesize[2]});
  s.lastFrameMs = std::max(ms, s.lastFrameMs);
  return s.AudioUntil(ms, false);
}

bool Finish(Encoding& s, std::int64_t endMs) {
  if (s.done) return false;
  if (!s.started && !s.Start()) return false;
  endMs = std::max(endMs, s.lastFrameMs + 1);
  if (!s.SendPicture(endMs) || !s.Drain(*s.video, *s.videoStream, nullptr) ||
      !s.AudioUntil(endMs, true))
    return false;
  if (const int e = av_write_trailer(s.format.get()); e < 0)
    return s.WriteFailed() || s.FailFfmpeg("cannot write " + s.destination, e);
  avio_flush(s.io.get());
  if (s.WriteFailed()) return false;
  s.done = true;
  return true;
}

// A call's failure to allocate, reported as the recording's failure instead of thrown across.
template <typename Call>
int Guarded(Encoding& s, Call call) {
  try {
    return call() ? 1 : 0;
  } catch (const std::exception&) {
    s.Fail("out of memory");
    return 0;
  }
}

}  // namespace
}  // namespace vetrina

// The frames go to the encoding through the handoff, which ends first; the other calls wait for
// it to be idle, so the encoding is only ever used by one thread at a time.
struct VetrinaRecording {
  vetrina::Encoding encoding;
  vetrina::FrameHandoff frames{[this](const vetrina::FrameHandoff::Frame& f) {
    return Guarded(encoding, [&] { return AddFrame(encoding, f); }) != 0;
  }};
};

namespace {

using vetrina::Encoding;

VetrinaRecording* Open(const char* path, int fd, const char* readBack,
                       const VetrinaRecordingSettings* settings, char* error,
                       std::size_t errorSize) {
  std::string problem;
  try {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
    auto r = std::make_unique<VetrinaRecording>();
    problem = r->encoding.Open(path, fd, readBack, *settings);
    if (problem.empty()) return r.release();
  } catch (const std::exception&) {
    problem = "out of memory";
  }
  if (errorSize > 0) std::snprintf(error, errorSize, "%s", problem.c_str());
  return nullptr;
}

int Music(VetrinaRecording* r, const std::uint8_t* wave, std::size_t size, std::int64_t startMs) {
  if (!r->frames.Wait()) return 0;
  return Guarded(r->encoding, [&] { return AddMusic(r->encoding, {wave, size}, startMs); });
}

// What is wrong with a frame's size, or "".
std::string FrameProblem(const Encoding& s, std::int32_t width, std::int32_t height,
                         std::ptrdiff_t stride) {
  if (width != s.video->width || height != s.video->height)
    return "a frame of another size than the video's";
  if (stride < std::ptrdiff_t{width} * 4 || stride > std::numeric_limits<int>::max())
    return "a frame whose rows are closer than its width or too far apart";
  return {};
}

// A wrong frame fails its own call; a failure of the encoding fails the next call.
int Frame(VetrinaRecording* r, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
          std::ptrdiff_t stride, std::int64_t ms) {
  try {
    if (auto problem = FrameProblem(r->encoding, width, height, stride); !problem.empty()) {
      if (r->frames.Wait()) r->encoding.Fail(std::move(problem));
      return 0;
    }
    return r->frames.Give(pixels, width, height, stride, ms) ? 1 : 0;
  } catch (const std::exception&) {
    if (r->frames.Wait()) r->encoding.Fail("out of memory");
    return 0;
  }
}

int End(VetrinaRecording* r, std::int64_t endMs) {
  if (!r->frames.Wait()) return 0;
  return Guarded(r->encoding, [&] { return Finish(r->encoding, endMs); });
}

const char* Message(const VetrinaRecording* r) { return r->encoding.error.c_str(); }

std::int64_t Frames(const VetrinaRecording* r) { return r->encoding.framesSent; }

void Close(VetrinaRecording* r) { delete r; }

constexpr VetrinaRecordingCalls kCalls = {Open, Music, Frame, End, Frames, Message, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VetrinaRecordingCalls*
vetrina_recording_calls(std::uint32_t version) {
  return version == vetrina::kRecordingCallsVersion ? &kCalls : nullptr;
}
