// vetrina: reading a picture from the X11 clipboard.
//
//   ClipboardBytes bytes = ReadClipboardImage();  // empty: no picture there
//
// ReadClipboardImage asks the owner of the CLIPBOARD selection for its TARGETS and then for the
// first of image/png, image/bmp and image/jpeg it offers, over a short-lived connection of its own
// with an invisible window. It speaks the whole ICCCM transfer: the answer comes in one property,
// or in pieces (INCR) of any number and size, each piece asked for by deleting the last one.
//
// Limits: each answer of the owner (the conversion, every piece) is waited for at most
// kClipboardAnswerWait (1 s), the whole call lasts at most kClipboardCallWait (20 s), and the
// picture holds at most kClipboardMaxBytes (256 MiB). Past any of them the call gives up.
//
// It only reads: it never takes ownership of the selection and never clears it, so the owner
// keeps serving what the user copied (text included) afterwards; a transfer given up midway is
// left by deleting nothing more, which ICCCM owners take as the end of it.
//
// X errors on its connection (a window destroyed by another client, a property gone) are caught
// by a handler tied to that connection alone, for the length of the call: nothing process-wide
// is changed, so other connections (the window's thread) keep their own handling. Any such error
// ends the call with empty bytes; it never ends the process.
//
// The bytes are a vector of the big-block allocator (system/page_allocator.h): a picture of
// megabytes lands in a few huge pages rather than thousands of small ones.
//
// Empty bytes when there is no display, no owner, no image target, no answer in time, a
// transfer past the bound, or an X error.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "system/page_allocator.h"

namespace vetrina {

inline constexpr auto kClipboardAnswerWait = std::chrono::milliseconds(1000);
inline constexpr auto kClipboardCallWait = std::chrono::seconds(20);
inline constexpr std::size_t kClipboardMaxBytes = std::size_t{256} << 20;

using ClipboardBytes = std::vector<std::uint8_t, PageAllocator<std::uint8_t>>;

ClipboardBytes ReadClipboardImage();

}  // namespace vetrina
