// vetrina: turned glyphs kept between runs, in a file of the user's cache.
//
// A rocking font turns through some two hundred angles, and each angle renders its characters at
// four pen bins: the first minute of the presentation renders tens of thousands of turned
// glyphs, and every start renders them again. A GlyphFile keeps the coverage images that turned
// font instances rendered, so that a later run reads them instead. What is read is what was
// rendered, byte for byte, so the frames are the same with the file, without it, or with a
// damaged one.
//
// The file: a header (kMagic, kFormat, the FreeType version that rendered the glyphs, the
// generation), then records one after another, each a RecordHeader and its coverage (width x
// height bytes, rows top to bottom). A record is known by its Key: the instance
// (InstanceIdentity: the font file's path, device, inode, size and modification time, face
// index, em, angle and synthesized styles, in 64 bits), the character and the bin. Records are
// only ever appended.
//
// The file is outside input. Open reads the records' headers and takes those that lie within the
// file and give an image within kMostSide pixels a side; the first that does not ends the
// records, and the file is cut there (what a run that died mid-write leaves). Of a key written
// twice, the later record counts. Read gives a record only when its key and its check (a hash of
// its header and coverage) agree with what it holds; else the glyph is rendered again, and
// written again. A file of another format or FreeType is started over at Open. Appends stop at
// kMostBytes, and Open starts over a file with less than kRoomBytes left below it: the glyphs of
// shows long gone make way (some 29 MB hold every glyph of the built-in show).
//
// Several runs may share the file (a screensaver hack per screen, started together): Open and each
// flush hold an exclusive flock. A flush first takes in the records other runs wrote since, and
// writes only the glyphs the file does not hold; a run that started the file over is told by the
// header's generation (new at each start over: a hash of its moment and process), and is then read
// from its header on. A flush that fails to write whole is cut off again, and the run writes no
// more. A run reads the records there when it opened the file, those other runs wrote before its
// flushes, and those it added itself. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vetrina {

class GlyphFile {
 public:
  static constexpr std::uint64_t kMagic = 0x7367796c47727456u;  // "VtrGlygs", little-endian
  static constexpr std::uint32_t kFormat = 2;
  static constexpr std::uint64_t kHeaderBytes = 24;
  static constexpr std::uint64_t kMostBytes = std::uint64_t{64} << 20;
  static constexpr std::uint64_t kRoomBytes = std::uint64_t{1} << 20;
  static constexpr std::int32_t kMostSide = 4096;
  static_assert(kMostBytes <= UINT32_MAX, "a record's offset is kept in 32 bits");

  struct Key {
    std::uint64_t instance = 0;
    std::uint32_t code = 0;  // the character
    std::uint32_t bin = 0;   // binY x bins + binX
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct RecordHeader {
    std::uint64_t instance;
    std::uint32_t code, bin;
    std::int32_t left, top;
    std::uint16_t width, height;
    std::uint32_t spare;  // 0
    std::uint64_t check;  // of the fields above and the coverage
  };
  static_assert(sizeof(RecordHeader) == 40);

  // A glyph as read: its box (as GlyphImage has it) and coverage, valid until the next Read or
  // Add.
  struct Image {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::span<const std::uint8_t> coverage;
  };

  // The file at path, made (0600) when missing; nullptr when it cannot be opened or made.
  // freetype is the version of the FreeType that renders (FT_Library_Version, packed).
  static std::unique_ptr<GlyphFile> Open(const std::string& path, std::uint32_t freetype);
  ~GlyphFile();
  GlyphFile(const GlyphFile&) = delete;
  GlyphFile& operator=(const GlyphFile&) = delete;

  // The glyph of key, when the file holds it whole.
  std::optional<Image> Read(const Key& key);
  // Appends a glyph that Read did not give (its record then is the key's); nothing when the file
  // is full or cannot be written. Records go to the file some 64 KB at a time, and at Flush.
  void Add(const Key& key, const Image& image);
  // Writes the records added since the last flush (the destructor does too).
  void Flush();
  // Records known (read at Open, or written since).
  std::size_t Count() const { return count_; }

 private:
  // Open addressing on a key's tag (32 bits of its hash), probing on from the tag's place:
  // where its record lies (0: the slot is free, the file's header being there).
  struct Slot {
    std::uint32_t tag = 0, offset = 0;
  };
  GlyphFile(int fd, std::uint32_t freetype) : fd_(fd), freetype_(freetype) {}
  std::optional<std::uint64_t> Generation() const;
  bool Start();
  void Catch(std::uint64_t at, std::uint64_t size, std::vector<Slot>& found);
  void Append();
  void Index(const Slot& slot);
  void Rebuild(std::size_t records);
  std::size_t Home(std::uint32_t tag) const;
  std::size_t SlotOf(std::uint32_t tag) const;
  void Place(const Slot& slot);
  const Slot* Find(const Key& key) const;
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t bytes, std::size_t wanted);
  std::optional<Image> Pending(const Key& key) const;

  int fd_ = -1;
  std::uint32_t freetype_ = 0;
  std::uint64_t generation_ = 0;  // of the file as indexed
  std::uint64_t end_ = 0;         // where the records indexed end
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  bool full_ = false;
  std::vector<std::uint8_t> pending_;                     // records added, not written yet
  std::vector<std::pair<Key, std::size_t>> pendingKeys_;  // and where in pending_ each lies
  std::vector<std::uint8_t> window_;  // the file's bytes [from_, from_ + have_), read last
  std::uint64_t from_ = 0;
  std::size_t have_ = 0;
};

// The 64 bits a glyph file knows a face at one size by: the font file's path and, from stat, its
// device, inode, size and modification time (all 0 when it cannot be read), the face index and
// the em. An instance of the face adds its angle and synthesized styles (InstanceIdentity).
std::uint64_t FaceIdentity(const std::string& file, std::int32_t index, std::int32_t em);
std::uint64_t InstanceIdentity(std::uint64_t face, std::int32_t angle, bool bold, bool italic);

}  // namespace vetrina
