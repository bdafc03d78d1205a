/*
 * Finds a recording's container and encoders by file extension in one constant table, which also
 * supplies the list for messages. FindContainer returns a pointer into that table, so callers must
 * not free it.
 */
#include "record/container.h"

#include <cctype>

namespace vetrina {

namespace {

constexpr Container kContainers[] = {
    {".mp4", "mp4", "libx264", "aac", 44100},
    {".mkv", "matroska", "libx264", "flac", 44100},
    {".webm", "webm", "libvpx-vp9", "libopus", 48000},
};

}  // namespace

const Container* FindContainer(std::string_view path) {
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "clips.v2/take" has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return nullptr;
  std::string extension(path.substr(dot));
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Container& c : kContainers)
    if (c.extension == extension) return &c;
  return nullptr;
}

std::string KnownExtensions() {
  std::string list;
  for (const Container& c : kContainers)
    list += (list.empty() ? "'" : ", '") + std::string(c.extension) + "'";
  return list;
}

}  // namespace vetrina
