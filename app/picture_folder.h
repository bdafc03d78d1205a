// vetrina: the pictures of a folder.
//
// PicturesInFolder lists the regular files of a folder (links followed), hidden ones (a name
// starting with ".") left out, by their paths in name order (byte order): the order a slideshow
// shows them in. A folder that cannot be read gives nothing, with `error` set.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace vetrina {

std::vector<std::string> PicturesInFolder(const std::string& folder, std::error_code& error);

}  // namespace vetrina
