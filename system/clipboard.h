// vetrina: reading a picture from the X11 clipboard.
//
//   std::vector<std::uint8_t> bytes = ReadClipboardImage();  // empty: no picture there
//   std::optional<Image> image = ImageFromClipboardBytes(bytes);
//
// ReadClipboardImage asks the owner of the CLIPBOARD selection for its TARGETS and then for the
// first of image/png, image/bmp and image/jpeg it offers, over a short-lived connection of its own
// with an invisible window, waiting at most about a second for each answer. It only reads: it
// never takes ownership of the selection and never clears it, so what the user copied (text
// included) is still there afterwards. Empty bytes when there is no display, no owner, no image
// target, no answer in time, or an incremental (INCR) transfer, which is not accepted.
#pragma once

#include <cstdint>
#include <vector>

namespace vetrina {

std::vector<std::uint8_t> ReadClipboardImage();

}  // namespace vetrina
