// The user's cache.
#include "app/cache_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vetrina {
namespace {

// errno counts only once mkdir has failed. A folder that is already there passes as made and keeps
// the mode it has.
bool MadeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string GlyphFilePath() {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    return {};
  }
  // mkdir makes one level at a time, so the cache folder has to come before the one inside it.
  if (!MadeFolder(cache) || !MadeFolder(cache + "/vetrina")) return {};
  return cache + "/vetrina/turned-glyphs";
}

}  // namespace vetrina
