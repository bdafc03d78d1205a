/*
 * Walks a folder once without descending into subfolders, then sorts what it gathered, since
 * directory order is unspecified.
 */
#include "app/picture_folder.h"

#include <algorithm>
#include <filesystem>

namespace vetrina {

std::vector<std::string> PicturesInFolder(const std::string& folder, std::error_code& error) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  error.clear();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from error, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code kind;
    if (it->is_regular_file(kind) && !it->path().filename().string().starts_with('.'))
      files.push_back(it->path().string());
  }
  // A walk that fails midway drops the names already gathered.
  if (error) return {};
  std::ranges::sort(files);
  return files;
}

}  // namespace vetrina
