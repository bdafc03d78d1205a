// Turned glyphs kept between runs.
#include "gfx/glyph_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "gfx/byte_hash.h"

namespace vetrina {
namespace {

struct FileHeader {
  std::uint64_t magic;
  std::uint32_t format, freetype;
  std::uint64_t generation;  // new at each start over
};
constexpr std::uint64_t kHeaderBytes = GlyphFile::kHeaderBytes;
static_assert(sizeof(FileHeader) == kHeaderBytes);
constexpr std::uint64_t kRecordHeaderBytes = sizeof(GlyphFile::RecordHeader);
// What a read of a glyph takes at least: most glyphs whole. Reads that go forward take more.
constexpr std::size_t kFirstReadBytes = 2048;
constexpr std::size_t kAheadBytes = std::size_t{64} << 10;
// The index's slots: at least kLeastSlots, at most kLoadNum / kLoadDen of them taken (linear
// probing stays short at that load on an even hash).
constexpr std::size_t kLeastSlots = 1024;
constexpr std::size_t kLoadNum = 7, kLoadDen = 8;
// Records added go to the file together, once they are this many bytes or the file closes: an
// append is four calls (the lock and its release, the size, the write).
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;

std::uint64_t CheckOf(const GlyphFile::RecordHeader& r, std::span<const std::uint8_t> coverage) {
  std::uint64_t h = Mix(kGoldenGamma, r.instance);
  h = Mix(h, r.code | std::uint64_t{r.bin} << 32);
  h = Mix(h, static_cast<std::uint32_t>(r.left) | std::uint64_t{static_cast<std::uint32_t>(r.top)}
                                                      << 32);
  h = Mix(h, r.width | std::uint64_t{r.height} << 16 | std::uint64_t{r.spare} << 32);
  return MixBytes(h, coverage);
}

// What the index knows a key by: 32 bits of its hash, which also place it. Two keys of one tag
// share a slot, the later one's record taking it: the other is rendered again.
std::uint32_t TagOf(const GlyphFile::Key& k) {
  return static_cast<std::uint32_t>(Mix(Mix(k.instance * kGoldenGamma, k.code), k.bin) >> 32);
}

// Up to `bytes` from offset: fewer at the file's end, 0 when none can be read.
std::size_t ReadSome(int fd, void* to, std::size_t bytes, std::uint64_t offset) {
  ssize_t n;
  while ((n = ::pread(fd, to, bytes, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
  }
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

bool WriteAt(int fd, const void* from, std::size_t bytes, std::uint64_t offset) {
  const auto* at = static_cast<const std::uint8_t*>(from);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, at, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n, bytes -= static_cast<std::size_t>(n), offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// An exclusive flock on the file while it lives; other runs sharing the file wait.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { ::flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

bool CutAt(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

std::optional<std::uint64_t> SizeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::unique_ptr<GlyphFile> GlyphFile::Open(const std::string& path, std::uint32_t freetype) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  std::unique_ptr<GlyphFile> file(new GlyphFile(fd, freetype));
  const FileLock lock(fd);
  const std::optional<std::uint64_t> size = SizeOf(fd);
  if (!size) return nullptr;
  const std::optional<std::uint64_t> generation = file->Generation();
  if (!generation || *size + kRoomBytes > kMostBytes)
    return file->Start() ? std::move(file) : nullptr;
  file->generation_ = *generation;
  std::vector<Slot> found;
  file->Catch(kHeaderBytes, *size, found);
  // The table the size the records want, so that it takes no more room for the rest of the run.
  file->Rebuild(found.size() + found.size() / 8);
  for (const Slot& slot : found) file->Place(slot);
  return file;
}

GlyphFile::~GlyphFile() {
  Flush();
  ::close(fd_);
}

// The header's generation when it is this format's and FreeType's.
std::optional<std::uint64_t> GlyphFile::Generation() const {
  FileHeader header{};
  if (ReadSome(fd_, &header, kHeaderBytes, 0) != kHeaderBytes || header.magic != kMagic ||
      header.format != kFormat || header.freetype != freetype_)
    return std::nullopt;
  return header.generation;
}

// Empties the file down to a header of this format and FreeType, of a new generation.
bool GlyphFile::Start() {
  // Another start over differs by its moment and process, and a random number would say no more.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  generation_ =
      Mix(Mix(static_cast<std::uint64_t>(now.tv_sec), static_cast<std::uint64_t>(now.tv_nsec)),
          static_cast<std::uint64_t>(::getpid()));
  const FileHeader header{kMagic, kFormat, freetype_, generation_};
  end_ = kHeaderBytes;
  return CutAt(fd_, 0) && WriteAt(fd_, &header, kHeaderBytes, 0);
}

// Takes in the records from `at` on, up to the first that does not lie within the file's size or
// gives no image within bounds, each in found; the file is cut there, so that appends follow
// whole records. The headers are read through the window Read uses after.
void GlyphFile::Catch(std::uint64_t at, std::uint64_t size, std::vector<Slot>& found) {
  window_.resize(std::max(window_.size(), kAheadBytes));
  from_ = have_ = 0;
  while (at + kRecordHeaderBytes <= size) {
    if (at < from_ || at + kRecordHeaderBytes > from_ + have_) {
      from_ = at;
      have_ = ReadSome(fd_, window_.data(), std::min<std::uint64_t>(window_.size(), size - at), at);
      if (have_ < kRecordHeaderBytes) break;
    }
    RecordHeader r;
    std::memcpy(&r, window_.data() + (at - from_), kRecordHeaderBytes);
    const std::uint64_t bytes = std::uint64_t{r.width} * r.height;
    if (r.width > kMostSide || r.height > kMostSide || r.spare != 0 ||
        at + kRecordHeaderBytes + bytes > size)
      break;
    found.push_back({TagOf({r.instance, r.code, r.bin}), static_cast<std::uint32_t>(at)});
    at += kRecordHeaderBytes + bytes;
  }
  end_ = at;
  // What lies past the whole records is cut off, and leaves the window.
  have_ = at > from_ ? std::min<std::uint64_t>(have_, at - from_) : 0;
  // Appended after what could not be read, a record would never be read.
  if (at != size && !CutAt(fd_, at)) full_ = true;
}

void GlyphFile::Index(const Slot& slot) {
  if ((count_ + 1) * kLoadDen > slots_.size() * kLoadNum) Rebuild(count_ + 1 + count_ / 2);
  Place(slot);
}

// A table for `records` keys at most at the table's load, the slots there put again.
void GlyphFile::Rebuild(std::size_t records) {
  std::vector<Slot> old(std::max<std::size_t>(kLeastSlots, records * kLoadDen / kLoadNum + 1));
  old.swap(slots_);
  count_ = 0;
  for (const Slot& s : old)
    if (s.offset != 0) Place(s);
}

// The slot a tag is looked for from: the tag scaled to the table (it is spread evenly).
std::size_t GlyphFile::Home(std::uint32_t tag) const {
  return static_cast<std::size_t>((std::uint64_t{tag} * slots_.size()) >> 32);
}

// The slot that holds tag, or the free one where it would go.
std::size_t GlyphFile::SlotOf(std::uint32_t tag) const {
  std::size_t i = Home(tag);
  while (slots_[i].offset != 0 && slots_[i].tag != tag) i = i + 1 == slots_.size() ? 0 : i + 1;
  return i;
}

void GlyphFile::Place(const Slot& slot) {
  Slot& at = slots_[SlotOf(slot.tag)];
  if (at.offset == 0) ++count_;
  at = slot;  // of a tag placed before, the later record of the key
}

const GlyphFile::Slot* GlyphFile::Find(const Key& key) const {
  if (slots_.empty()) return nullptr;
  const Slot& at = slots_[SlotOf(TagOf(key))];
  return at.offset != 0 ? &at : nullptr;
}

// At least `bytes` of the file from offset (nullptr where it has fewer), valid until the next
// call, through a window of what was read last. A run reads the glyphs mostly in the order that
// the run before it wrote them, so a read just past the window reads kAheadBytes; any other reads
// `wanted`.
const std::uint8_t* GlyphFile::Bytes(std::uint64_t offset, std::size_t bytes, std::size_t wanted) {
  if (offset >= from_ && offset + bytes <= from_ + have_) return window_.data() + (offset - from_);
  const bool ahead = offset >= from_ + have_ && offset < from_ + have_ + kAheadBytes;
  wanted = std::max({bytes, wanted, ahead ? kAheadBytes : std::size_t{0}});
  if (window_.size() < wanted) window_.resize(wanted);
  from_ = offset;
  have_ = ReadSome(fd_, window_.data(), wanted, offset);
  return have_ >= bytes ? window_.data() : nullptr;
}

std::optional<GlyphFile::Image> GlyphFile::Read(const Key& key) {
  const Slot* slot = Find(key);
  if (!slot) return Pending(key);
  const std::uint8_t* at = Bytes(slot->offset, kRecordHeaderBytes, kFirstReadBytes);
  if (!at) return std::nullopt;
  RecordHeader r;
  std::memcpy(&r, at, kRecordHeaderBytes);
  if (Key{r.instance, r.code, r.bin} != key || r.width > kMostSide || r.height > kMostSide)
    return std::nullopt;
  const std::size_t bytes = std::size_t{r.width} * r.height;
  at = Bytes(slot->offset, kRecordHeaderBytes + bytes, 0);
  if (!at) return std::nullopt;
  const std::span<const std::uint8_t> coverage(at + kRecordHeaderBytes, bytes);
  if (r.check != CheckOf(r, coverage)) return std::nullopt;
  return Image{r.left, r.top, r.width, r.height, coverage};
}

void GlyphFile::Add(const Key& key, const Image& image) {
  if (full_ || image.width < 0 || image.height < 0 || image.width > kMostSide ||
      image.height > kMostSide ||
      image.coverage.size() != static_cast<std::size_t>(image.width) * image.height)
    return;
  RecordHeader r{key.instance,
                 key.code,
                 key.bin,
                 image.left,
                 image.top,
                 static_cast<std::uint16_t>(image.width),
                 static_cast<std::uint16_t>(image.height),
                 0,
                 0};
  r.check = CheckOf(r, image.coverage);
  const std::size_t at = pending_.size();
  pending_.resize(at + kRecordHeaderBytes + image.coverage.size());
  std::memcpy(pending_.data() + at, &r, kRecordHeaderBytes);
  if (!image.coverage.empty())
    std::memcpy(pending_.data() + at + kRecordHeaderBytes, image.coverage.data(),
                image.coverage.size());
  pendingKeys_.push_back({key, at});
  if (pending_.size() >= kFlushBytes) Flush();
}

// The records added since the last flush, in one write at the file's end. What other runs wrote
// since is taken in first (a file started over by one of them, from its header on), and the
// records it holds already are left out: hacks started together on several screens render the
// same glyphs.
void GlyphFile::Flush() {
  if (pending_.empty()) return;
  const FileLock lock(fd_);
  const std::optional<std::uint64_t> size = SizeOf(fd_);
  const std::optional<std::uint64_t> generation = Generation();
  if (!size || !generation) {  // another FreeType's now
    full_ = true;
  } else {
    if (*generation != generation_ || *size < end_) {
      generation_ = *generation;
      slots_.clear();
      count_ = 0;
      end_ = kHeaderBytes;
    }
    std::vector<Slot> found;
    if (*size > end_) Catch(end_, *size, found);
    for (const Slot& slot : found) Index(slot);
    if (!full_) Append();
  }
  pending_.clear();
  pendingKeys_.clear();
}

// Writes the pending records that the file does not hold at end_; those it holds go first.
void GlyphFile::Append() {
  std::size_t kept = 0;
  std::vector<std::pair<Key, std::size_t>> keys;
  for (std::size_t i = 0; i < pendingKeys_.size(); ++i) {
    const auto& [key, at] = pendingKeys_[i];
    const std::size_t next =
        i + 1 < pendingKeys_.size() ? pendingKeys_[i + 1].second : pending_.size();
    if (Find(key)) continue;
    std::memmove(pending_.data() + kept, pending_.data() + at, next - at);
    keys.push_back({key, kept});
    kept += next - at;
  }
  if (kept == 0) return;
  if (end_ + kept > kMostBytes) {
    full_ = true;
  } else if (!WriteAt(fd_, pending_.data(), kept, end_)) {
    // The disk is full, or the file cannot be written: this run writes no more, and what part
    // was written goes (else the next Open cuts it).
    full_ = true;
    CutAt(fd_, end_);
  } else {
    for (const auto& [key, at] : keys) Index({TagOf(key), static_cast<std::uint32_t>(end_ + at)});
    end_ += kept;
  }
}

// A record added but not written yet.
std::optional<GlyphFile::Image> GlyphFile::Pending(const Key& key) const {
  for (auto it = pendingKeys_.rbegin(); it != pendingKeys_.rend(); ++it) {
    if (it->first != key) continue;
    RecordHeader r;
    std::memcpy(&r, pending_.data() + it->second, kRecordHeaderBytes);
    return Image{
        r.left,
        r.top,
        r.width,
        r.height,
        {pending_.data() + it->second + kRecordHeaderBytes, std::size_t{r.width} * r.height}};
  }
  return std::nullopt;
}

std::uint64_t FaceIdentity(const std::string& file, std::int32_t index, std::int32_t em) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) st = {};
  std::uint64_t h = MixBytes(0x243F6A8885A308D3u,
                             {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  for (const std::uint64_t v :
       {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
        static_cast<std::uint64_t>(st.st_mtim.tv_nsec), static_cast<std::uint64_t>(index),
        static_cast<std::uint64_t>(em)})
    h = Mix(h, v);
  return h;
}

std::uint64_t InstanceIdentity(std::uint64_t face, std::int32_t angle, bool bold, bool italic) {
  return Mix(Mix(face, static_cast<std::uint32_t>(angle)), (bold ? 1u : 0u) | (italic ? 2u : 0u));
}

}  // namespace vetrina
