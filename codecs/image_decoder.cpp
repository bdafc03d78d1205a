// vetrina: the image decoder's start and stop, file reading, format dispatch and scaling.
#include "codecs/image_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vetrina {

namespace {

// The largest file read: no accepted picture needs more.
constexpr std::uint64_t kMaxFileBytes = 2 * kMaxImageBytes;

// Owns one descriptor and closes it on every return path. A negative value stands for a failed
// open and is not closed; copying is deleted so that no descriptor is closed twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The bytes of a regular file; nullopt for anything else. Opening never blocks (a FIFO with no
// writer opens at once and is then refused as not regular).
std::optional<std::vector<std::uint8_t>> ReadRegularFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  // The checks use the open descriptor rather than the path, so they describe the very file that
  // is read below.
  if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // The sign is tested before the cast to unsigned. The upper limit is 2 x 256 MiB = 512 MiB.
  if (info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = read(file.Get(), bytes.data() + done, bytes.size() - done);
    // A signal before any data arrived is no error: read again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    // The file became shorter after fstat; the resize below drops the unread tail. Bytes added
    // since fstat are not read.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
  // The length is tested first, so std::equal cannot run past the end of a short input.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Area-averaging weights from sn source pixels onto dn output pixels: for each output pixel the
// first source pixel, the number of source pixels, and their weights in 1/65536 (summing to
// exactly 65536).
struct ScaleTaps {
  std::vector<std::int32_t> first, count;
  // Where each output pixel's run of weights begins in the shared weights array.
  std::vector<std::size_t> offset;
  std::vector<std::uint32_t> weights;
};

// Example with sn = 3, dn = 2: step is 1.5. Output 0 covers 0 to 1.5, thus source pixels 0 and 1
// with weights 43691 and 21845; output 1 covers 1.5 to 3, thus pixels 1 and 2 with 21845 and
// 43691. When enlarging, an output pixel that lies inside one source pixel gets a single weight of
// 65536.
ScaleTaps MakeTaps(std::int32_t sn, std::int32_t dn) {
  ScaleTaps taps;
  const double step = static_cast<double>(sn) / dn;
  for (std::int32_t d = 0; d < dn; ++d) {
    const double a = d * step, b = (d + 1) * step;
    const auto s0 = static_cast<std::int32_t>(std::floor(a));
    // Floating-point error can put b slightly above sn, and ceil would then name a pixel past the
    // end.
    const auto s1 = std::min(sn, static_cast<std::int32_t>(std::ceil(b)));
    taps.first.push_back(s0);
    taps.count.push_back(s1 - s0);
    taps.offset.push_back(taps.weights.size());
    std::uint32_t sum = 0;
    for (std::int32_t s = s0; s < s1; ++s) {
      const double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
      const auto w = static_cast<std::uint32_t>(std::lround(cover / step * 65536.0));
      taps.weights.push_back(w);
      sum += w;
    }
    const auto begin = taps.weights.begin() + static_cast<std::ptrdiff_t>(taps.offset.back());
    const auto largest = std::max_element(begin, taps.weights.end()) - taps.weights.begin();
    // The sum may also be too large: at 65537 the unsigned difference wraps round, and adding it
    // takes 1 off the weight. CopyScaled relies on the exact total for its ranges.
    taps.weights[static_cast<std::size_t>(largest)] +=
        65536u - sum;  // rounding remainder onto the largest weight
  }
  return taps;
}

// Scales in two passes, columns first and then rows, so the cost per pixel follows the sum of the
// two tap counts, not their product. Both images must be non-empty; Thumbnail sees to that.
void CopyScaled(const Image& image, Image& out) {
  const std::int32_t dw = out.Width(), dh = out.Height(), sh = image.Height();
  const ScaleTaps xs = MakeTaps(image.Width(), dw), ys = MakeTaps(sh, dh);
  // Horizontal pass: each source row's channels at dw columns, in 1/65536.
  std::vector<std::uint32_t> mid(static_cast<std::size_t>(sh) * static_cast<std::size_t>(dw) * 3);
  for (std::int32_t y = 0; y < sh; ++y) {
    const std::uint32_t* src = image.Row(y);
    std::uint32_t* m = mid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(dw) * 3;
    for (std::int32_t x = 0; x < dw; ++x, m += 3) {
      const std::uint32_t* w = xs.weights.data() + xs.offset[x];
      const std::uint32_t* s = src + xs.first[x];
      std::uint32_t c0 = 0, c1 = 0, c2 = 0;
      for (std::int32_t k = 0; k < xs.count[x]; ++k) {
        // 32 bits are enough: the weights sum to 65536, so a channel reaches at most 255 x 65536 =
        // 16711680.
        c0 += (s[k] & 0xFF) * w[k];
        c1 += ((s[k] >> 8) & 0xFF) * w[k];
        c2 += ((s[k] >> 16) & 0xFF) * w[k];
      }
      // Kept unrounded, so that each channel is rounded to 8 bits only once, after the vertical
      // pass.
      m[0] = c0, m[1] = c1, m[2] = c2;
    }
  }
  // Vertical pass.
  for (std::int32_t y = 0; y < dh; ++y) {
    std::uint32_t* dst = out.Row(y);
    const std::uint32_t* w = ys.weights.data() + ys.offset[y];
    for (std::int32_t x = 0; x < dw; ++x) {
      // The second weighting brings the scale to 1/2^32 and a full channel to 255 x 2^32, which
      // needs 64 bits.
      std::uint64_t c[3] = {0, 0, 0};
      for (std::int32_t k = 0; k < ys.count[y]; ++k) {
        const std::uint32_t* m =
            mid.data() + (static_cast<std::size_t>(ys.first[y] + k) * dw + x) * 3;
        for (int ch = 0; ch < 3; ++ch) c[ch] += static_cast<std::uint64_t>(m[ch]) * w[k];
      }
      const auto r = [](std::uint64_t v) {
        // Adding half of 2^32 rounds to nearest. The result cannot exceed 255, so the channels are
        // joined without masking and byte 3 stays 0.
        return static_cast<std::uint32_t>((v + (1ull << 31)) >> 32);
      };
      dst[x] = r(c[0]) | (r(c[1]) << 8) | (r(c[2]) << 16);
    }
  }
}

}  // namespace

std::int32_t DecoderStart(const DecoderStartInput& input, DecoderToken& token) {
  if (input.version != 1) return 1;
  // No state is kept behind the token: each successful start gives the same value, and DecoderStop
  // has nothing to release.
  token = 1;
  return 0;
}

void DecoderStop(DecoderToken) {}

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return DecodeJpeg(bytes);
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return DecodePng(bytes);
  // Whatever lacks the two signatures above ends here, including data of no known format.
  return DecodeWithSdlImage(bytes);
}

std::optional<Image> ImageFromClipboardBytes(std::span<const std::uint8_t> bytes) {
  // A bare bitmap starts with the size of its info header; no file format starts so.
  constexpr std::uint8_t kInfoHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  // The four bytes are a little-endian 32-bit size, so a 40-byte header begins 40, 0, 0, 0. The
  // length test must come first, as it guards the indexing.
  const bool dib = bytes.size() >= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 &&
                   std::ranges::find(kInfoHeaderSizes, bytes[0]) != std::end(kInfoHeaderSizes);
  return dib ? DecodeBmp(bytes, false) : DecodeImage(bytes);
}

std::optional<Image> LoadImageFile(const std::string& path) {
  auto bytes = ReadRegularFile(path);
  if (!bytes) return {};
  // The decoder gets only a view, so bytes has to live until it returns.
  return DecodeImage(*bytes);
}

Image Thumbnail(const Image& image, std::int32_t w, std::int32_t h) {
  // A negative side is turned into 0, which ImageSizeAccepted refuses. This has to precede the
  // allocation in the Image constructor.
  if (image.Empty() || !ImageSizeAccepted(w > 0 ? w : 0, h > 0 ? h : 0)) return {};
  Image out(w, h);
  if (w == image.Width() && h == image.Height()) {
    std::copy(image.Words().begin(), image.Words().end(), out.Words().begin());
  } else {
    CopyScaled(image, out);
  }
  return out;
}

void DrawImageScaled(const Image& image, Canvas& canvas, std::int32_t x, std::int32_t y,
                     std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0 || image.Empty()) return;
  // Cutting first means that a rectangle wholly off the canvas costs no scaling.
  const Rect cut = Rect{x, y, x + w, y + h}.Intersect(canvas.Bounds());
  if (cut.Empty()) return;
  Image scaled;
  // Points at the original when no scaling is needed. scaled is declared outside the branch
  // because from may point at it during the copy.
  const Image* from = &image;
  if (w != image.Width() || h != image.Height()) {
    scaled = Thumbnail(image, w, h);
    if (scaled.Empty()) return;
    from = &scaled;
  }
  const auto bytes = static_cast<std::size_t>(cut.Width()) * 4;
  // Canvas coordinates become picture coordinates by subtracting x and y: with x = -10 the cut
  // starts at canvas column 0 and reads from picture column 10.
  for (std::int32_t row = cut.top; row < cut.bottom; ++row)
    std::memcpy(canvas.Row(row) + cut.left, from->Row(row - y) + (cut.left - x), bytes);
}

}  // namespace vetrina
