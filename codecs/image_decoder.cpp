// vetrina: the image decoder's start and stop, file reading, format dispatch and scaling.
#include "codecs/image_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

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

// The size of the file open at fd when it is a regular file no larger than any accepted
// picture needs; 0 otherwise.
std::uint64_t RegularSize(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes)
    return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// The bytes of a regular file, read to its end.
std::optional<std::vector<std::uint8_t>> ReadWhole(int fd, std::uint64_t size) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Whether a file begins with a BMP's "BM"; the read leaves the file's offset where it was.
bool IsBmpFile(int fd) {
  std::uint8_t magic[2] = {};
  return pread(fd, magic, 2, 0) == 2 && magic[0] == 'B' && magic[1] == 'M';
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

// The horizontal pass of the area averaging: a source row's three channels at the output columns
// [left, right), in 1/65536. The last two rows made are kept, which is every row that two output
// rows in a row share, whether the picture grows or shrinks, so each source row is made once.
class HorizontalRows {
 public:
  HorizontalRows(const Image& image, const ScaleTaps& xs, std::int32_t left, std::int32_t right)
      : image_(image), xs_(xs), left_(left), width_(right - left) {
    for (auto& slot : slots_) slot.resize(static_cast<std::size_t>(width_) * 3);
  }

  const std::uint32_t* Row(std::int32_t sy) {
    for (int k = 0; k < 2; ++k)
      if (made_[k] == sy) return slots_[k].data();
    const int k = next_;
    next_ ^= 1;
    made_[k] = sy;
    const std::uint32_t* src = image_.Row(sy);
    std::uint32_t* m = slots_[k].data();
    for (std::int32_t x = left_; x < left_ + width_; ++x, m += 3) {
      const std::uint32_t* w = xs_.weights.data() + xs_.offset[x];
      const std::uint32_t* s = src + xs_.first[x];
      std::uint32_t c0 = 0, c1 = 0, c2 = 0;
      for (std::int32_t t = 0; t < xs_.count[x]; ++t) {
        c0 += (s[t] & 0xFF) * w[t];
        c1 += ((s[t] >> 8) & 0xFF) * w[t];
        c2 += ((s[t] >> 16) & 0xFF) * w[t];
      }
      m[0] = c0, m[1] = c1, m[2] = c2;
    }
    return slots_[k].data();
  }

 private:
  const Image& image_;
  const ScaleTaps& xs_;
  std::int32_t left_, width_;
  std::vector<std::uint32_t> slots_[2];
  std::int32_t made_[2] = {-1, -1};
  int next_ = 0;
};

// The part `part` of the picture scaled to dw x dh, its row y written at out(y) (part.left's
// pixel first). Beside the output it takes memory for three rows of the part only.
template <class RowOut>
void ScaleInto(const Image& image, std::int32_t dw, std::int32_t dh, const Rect& part, RowOut out) {
  const ScaleTaps xs = MakeTaps(image.Width(), dw), ys = MakeTaps(image.Height(), dh);
  HorizontalRows rows(image, xs, part.left, part.right);
  const auto n = static_cast<std::size_t>(part.Width()) * 3;
  std::vector<std::uint64_t> sum(n);
  const auto r = [](std::uint64_t v) {
    return static_cast<std::uint32_t>((v + (1ull << 31)) >> 32);
  };
  for (std::int32_t y = part.top; y < part.bottom; ++y) {
    std::fill(sum.begin(), sum.end(), 0);
    const std::uint32_t* w = ys.weights.data() + ys.offset[y];
    for (std::int32_t t = 0; t < ys.count[y]; ++t) {
      const std::uint32_t* m = rows.Row(ys.first[y] + t);
      for (std::size_t i = 0; i < n; ++i) sum[i] += static_cast<std::uint64_t>(m[i]) * w[t];
    }
    std::uint32_t* dst = out(y);
    for (std::size_t i = 0; i < n; i += 3)
      *dst++ = r(sum[i]) | (r(sum[i + 1]) << 8) | (r(sum[i + 2]) << 16);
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

std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes, std::string* problem) {
  try {
    if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return DecodeJpeg(bytes, problem);
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
      return DecodePng(bytes, problem);
    if (StartsWith(bytes, {'I', 'I', '*', 0}) || StartsWith(bytes, {'M', 'M', 0, '*'}))
      return DecodeTiff(bytes, problem);
    if (StartsWith(bytes, {'R', 'I', 'F', 'F'}) && bytes.size() >= 12 &&
        std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP"))
      return DecodeWebp(bytes, problem);
    if (StartsWith(bytes, {'B', 'M'})) return DecodeBmp(bytes, true, problem);
    if (StartsWith(bytes, {'G', 'I', 'F', '8'})) return DecodeWithSdlImage(bytes, problem);
    return DecodeTga(bytes, problem);
  } catch (const std::bad_alloc&) {
    NoteProblem(problem, kOutOfMemory);
    return {};
  }
}

std::optional<Image> ImageFromClipboardBytes(std::span<const std::uint8_t> bytes,
                                             std::string* problem) {
  // A bare bitmap starts with the size of its info header; no file format starts so.
  constexpr std::uint8_t kInfoHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  const bool dib = bytes.size() >= 4 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 &&
                   std::ranges::find(kInfoHeaderSizes, bytes[0]) != std::end(kInfoHeaderSizes);
  if (!dib) return DecodeImage(bytes, problem);
  try {
    return DecodeBmp(bytes, false, problem);
  } catch (const std::bad_alloc&) {
    NoteProblem(problem, kOutOfMemory);
    return {};
  }
}

std::optional<Image> LoadImageFile(const std::string& path, std::string* problem) {
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    // Opening never blocks: a FIFO with no writer opens at once and is then refused.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const std::uint64_t size = RegularSize(file.Get());
    if (size == 0) return {};
    // A BMP is read in pieces: a plain one is as large as its picture, so a whole copy of the
    // file would stand beside the picture.
    if (IsBmpFile(file.Get())) return ReadBmpFile(file.Get(), size, problem);
    bytes = ReadWhole(file.Get(), size);
  } catch (const std::bad_alloc&) {
    NoteProblem(problem, kOutOfMemory);
    return {};
  }
  if (!bytes) return {};
  return DecodeImage(*bytes, problem);
}

void CompositeOverBlack(Image& image) {
  const auto over = [](std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; };
  for (std::uint32_t& p : image.Words()) {
    const std::uint32_t a = p >> 24;
    p = a == 255 ? p & 0xFFFFFFu
                 : over(p >> 16 & 255, a) << 16 | over(p >> 8 & 255, a) << 8 | over(p & 255, a);
  }
}

Image Thumbnail(const Image& image, std::int32_t w, std::int32_t h) {
  if (image.Empty() || !ImageSizeAccepted(w > 0 ? w : 0, h > 0 ? h : 0)) return {};
  Image out = Image::Unset(w, h);
  if (w == image.Width() && h == image.Height()) {
    std::copy(image.Words().begin(), image.Words().end(), out.Words().begin());
  } else {
    ScaleInto(image, w, h, Rect{0, 0, w, h}, [&out](std::int32_t y) { return out.Row(y); });
  }
  return out;
}

void DrawImageScaled(const Image& image, Canvas& canvas, std::int32_t x, std::int32_t y,
                     std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0 || image.Empty()) return;
  const Rect cut = Rect{x, y, x + w, y + h}.Intersect(canvas.Bounds());
  if (cut.Empty() || !ImageSizeAccepted(w, h)) return;
  if (w == image.Width() && h == image.Height()) {
    const auto bytes = static_cast<std::size_t>(cut.Width()) * 4;
    for (std::int32_t row = cut.top; row < cut.bottom; ++row)
      std::memcpy(canvas.Row(row) + cut.left, image.Row(row - y) + (cut.left - x), bytes);
    return;
  }
  // Only the visible part is scaled, straight into the canvas.
  const Rect part{cut.left - x, cut.top - y, cut.right - x, cut.bottom - y};
  ScaleInto(image, w, h, part, [&](std::int32_t row) { return canvas.Row(row + y) + cut.left; });
}

}  // namespace vetrina
