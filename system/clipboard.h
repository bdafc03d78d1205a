// vetrina: reading a picture from the X11 clipboard.
//
//   ClipboardRead read = ReadClipboard();      // read.outcome says why bytes are empty
//   ClipboardBytes bytes = ReadClipboardImage();  // the same, bytes only: empty, no picture
//
// ReadClipboard asks the owner of the CLIPBOARD selection for its TARGETS and then for the first
// of image/png, image/bmp and image/jpeg it offers, over a short-lived XCB connection of its own
// with an invisible window. It speaks the whole ICCCM transfer: the answer comes in one property,
// or in pieces (INCR) of any number and size, each piece asked for by deleting the last one.
//
// Limits: each answer of the owner (the conversion, every piece) is waited for at most
// kClipboardAnswerWait (1 s), the whole call lasts at most `within` (kClipboardCallWait, 20 s, by
// default; the connection's set-up included), and the picture holds at most kClipboardMaxBytes
// (256 MiB). Past any of them the call gives up. Every wait is a poll on the connection with the
// call's deadline, so an X server that stops answering (stopped, or gone without closing the
// connection) ends the call at the deadline.
//
// It only reads: it never takes ownership of the selection and never clears it, so the owner
// keeps serving what the user copied (text included) afterwards; a transfer given up midway is
// left by deleting nothing more, which ICCCM owners take as the end of it.
//
// Nothing of the call reaches the rest of the process: X errors and a lost connection (the owner
// killing our connection with XKillClient, the server ending) come back from XCB as values and
// end the call with an outcome; no Xlib handler, process-wide or not, is involved, and a caller's
// own X handlers are never called. A write to a connection already cut raises no SIGPIPE in the
// caller: the signal is held back from the calling thread for the call and taken there.
//
// The bytes are a vector of the big-block allocator (system/page_allocator.h): a picture of
// megabytes lands in a few huge pages rather than thousands of small ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "system/page_allocator.h"

namespace vetrina {

inline constexpr auto kClipboardAnswerWait = std::chrono::milliseconds(1000);
inline constexpr auto kClipboardCallWait = std::chrono::milliseconds(20'000);
inline constexpr std::size_t kClipboardMaxBytes = std::size_t{256} << 20;

using ClipboardBytes = std::vector<std::uint8_t, PageAllocator<std::uint8_t>>;

enum class ClipboardOutcome {
  Read,            // the bytes are the picture's
  NoDisplay,       // no X server could be reached (DISPLAY unset, wrong, refused)
  NoPicture,       // no owner, no image target offered, or the owner refused the conversion
  TimedOut,        // the owner or the server did not answer in time
  ConnectionLost,  // the connection broke during the call (killed by a client, the server ended)
  Failed,          // an X error, a malformed answer, or a picture larger than the bound
};

struct ClipboardRead {
  ClipboardBytes bytes;  // empty unless outcome is Read
  ClipboardOutcome outcome = ClipboardOutcome::NoDisplay;
};

ClipboardRead ReadClipboard(std::chrono::milliseconds within = kClipboardCallWait);

// ReadClipboard().bytes.
ClipboardBytes ReadClipboardImage();

}  // namespace vetrina
