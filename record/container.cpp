/*
 * Looks up file extensions and quality names by linear search in two constant tables, from which
 * the lists for messages are also built, so a new row shows up in both.
 */
#include "record/container.h"

#include <cctype>

namespace vetrina {

namespace {

// Extensions stay lower case with their dot, since FindContainer lowers only the path's;
// SetVideoOptions gives any video encoder but libx264 the VP9 options.
constexpr Container kContainers[] = {
    {".mp4", "mp4", "libx264", "aac", 44100},
    {".mkv", "matroska", "libx264", "flac", 44100},
    {".webm", "webm", "libvpx-vp9", "libopus", 48000},
};

struct QualityName {
  std::string_view name;
  RecordingQuality quality;
};

constexpr QualityName kQualities[] = {
    {"small", RecordingQuality::Small},
    {"good", RecordingQuality::Good},
    {"high", RecordingQuality::High},
    {"lossless", RecordingQuality::Lossless},
};

// "'a', 'b', 'c'": one field of each row, for messages.
template <typename Row, std::size_t N>
std::string QuotedList(const Row (&rows)[N], std::string_view Row::*field) {
  std::string list;
  for (const Row& row : rows) list += (list.empty() ? "'" : ", '") + std::string(row.*field) + "'";
  return list;
}

}  // namespace

const Container* FindContainer(std::string_view path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot puts that dot in a directory's name: "a.mp4/take" has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return nullptr;
  std::string extension(path.substr(dot));
  // std::tolower is undefined for negative values, which a plain char may hold.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Container& c : kContainers)
    if (c.extension == extension) return &c;
  return nullptr;
}

std::string KnownExtensions() { return QuotedList(kContainers, &Container::extension); }

std::optional<RecordingQuality> FindQuality(std::string_view name) {
  // Case matters here: "Good" finds nothing.
  for (const QualityName& q : kQualities)
    if (q.name == name) return q.quality;
  return {};
}

std::string KnownQualities() { return QuotedList(kQualities, &QualityName::name); }

}  // namespace vetrina
