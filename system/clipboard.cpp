// vetrina: reading a picture from the X11 clipboard (XCB).
#include "system/clipboard.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "system/clipboard_connection.h"

namespace vetrina {

namespace {

using Clock = std::chrono::steady_clock;

struct FreeC {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeC>;

// Holds SIGPIPE back from the calling thread for a scope. XCB writes to its socket with writev,
// and a write to a connection that the server, a client's XKillClient or the call's deadline has
// cut raises SIGPIPE, whose default action would end the caller's process. Held, the signal
// stays pending on this thread (a write's SIGPIPE goes to the thread that wrote) and is taken
// here before the mask is restored; one that was pending before the scope is left for the caller.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{};
      while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t old_{};
  bool wasPending_ = false;
};

using Event = Owned<xcb_generic_event_t>;
using PropertyReply = Owned<xcb_get_property_reply_t>;

// The atoms of one call, asked for together.
struct Atoms {
  xcb_atom_t clipboard, targets, incr, into;
  std::array<xcb_atom_t, 3> images;  // in the order of preference
};
constexpr std::array<std::string_view, 7> kAtomNames = {
    "CLIPBOARD", "TARGETS", "INCR", "VETRINA_CLIPBOARD", "image/png", "image/bmp", "image/jpeg"};

// One call on one connection: its window, its deadline and the first reason it failed. Every
// wait is a check of what XCB already holds, then a poll on the connection until the wait's end:
// a check reads what arrived, so nothing that came in is left unseen while the poll waits.
class Reader {
 public:
  Reader(xcb_connection_t* c, Clock::time_point callEnd) : c_(c), callEnd_(callEnd) {}

  ClipboardRead Run(xcb_window_t root) {
    ClipboardBytes bytes = ReadImage(root);
    if (bytes.empty()) Fail(ClipboardOutcome::NoPicture);  // an image target of no bytes
    if (outcome_ != ClipboardOutcome::Read) return {{}, outcome_};
    return {std::move(bytes), outcome_};
  }

 private:
  // Records why the call ends (the first reason is kept) and gives `none` for the caller.
  template <typename T = std::nullptr_t>
  T Fail(ClipboardOutcome why, T none = {}) {
    if (outcome_ == ClipboardOutcome::Read) outcome_ = why;
    return none;
  }
  bool Failed() const { return outcome_ != ClipboardOutcome::Read; }

  // Waits until the connection may have something to read, at most until `end`. False (with the
  // reason recorded) when the connection broke or the time is up.
  bool WaitReadable(Clock::time_point end) {
    if (xcb_connection_has_error(c_)) return Fail(ClipboardOutcome::ConnectionLost, false);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return Fail(ClipboardOutcome::TimedOut, false);
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));  // the next check reads what arrived
    return true;
  }

  // The reply to the request of `sequence`, from the server, within the call's end.
  template <typename R>
  Owned<R> Await(unsigned int sequence) {
    if (xcb_flush(c_) <= 0) return Fail(ClipboardOutcome::ConnectionLost);
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(c_, sequence, &reply, &error)) {
        Owned<R> out(static_cast<R*>(reply));
        if (error) {
          std::free(error);
          return Fail(ClipboardOutcome::Failed);
        }
        if (!out) return Fail(ClipboardOutcome::ConnectionLost);
        return out;
      }
      if (!WaitReadable(callEnd_)) return nullptr;
    }
  }

  // The next event of our window that `wanted` accepts, within one answer's wait and the call's
  // end. Null on time out, a lost connection, an X error (a request without a reply failed:
  // a window or property gone), or our window destroyed. Events of other windows are dropped.
  template <typename Wanted>
  Event NextEvent(Wanted wanted) {
    if (xcb_flush(c_) <= 0) return Fail(ClipboardOutcome::ConnectionLost);
    const auto end = std::min(Clock::now() + kClipboardAnswerWait, callEnd_);
    for (;;) {
      while (Event event{xcb_poll_for_event(c_)}) {
        const std::uint8_t type = event->response_type & 0x7F;  // sent events have 0x80 set
        if (type == 0) return Fail(ClipboardOutcome::Failed);
        if (type == XCB_DESTROY_NOTIFY &&
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == window_)
          return Fail(ClipboardOutcome::Failed);
        if (wanted(*event)) return event;
      }
      if (!WaitReadable(end)) return nullptr;
    }
  }

  std::optional<Atoms> InternAtoms() {
    std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies{};
    for (std::size_t k = 0; k < kAtomNames.size(); ++k)
      cookies[k] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(kAtomNames[k].size()),
                                   kAtomNames[k].data());
    std::array<xcb_atom_t, kAtomNames.size()> atoms{};
    for (std::size_t k = 0; k < kAtomNames.size(); ++k) {
      const auto reply = Await<xcb_intern_atom_reply_t>(cookies[k].sequence);
      if (!reply) return std::nullopt;
      atoms[k] = reply->atom;
    }
    return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], {atoms[4], atoms[5], atoms[6]}};
  }

  // An unmapped input-only window that hears of its properties and its end. The server destroys
  // it with the connection.
  bool CreateWindow(xcb_window_t root) {
    window_ = xcb_generate_id(c_);
    if (window_ == static_cast<xcb_window_t>(-1))
      return Fail(ClipboardOutcome::ConnectionLost, false);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return true;
  }

  // Our property, whole and deleted; null when larger than the bound or on failure.
  PropertyReply TakeProperty() {
    const auto cookie = xcb_get_property(c_, 1, window_, atoms_.into, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                         static_cast<std::uint32_t>(kClipboardMaxBytes / 4));
    PropertyReply reply = Await<xcb_get_property_reply_t>(cookie.sequence);
    if (reply && reply->bytes_after != 0) return Fail(ClipboardOutcome::Failed);
    return reply;
  }

  // Asks the owner to convert the selection to `target` into our property, and takes its answer
  // (null: refused, not answered in time, or a failure).
  PropertyReply Convert(xcb_atom_t target) {
    xcb_convert_selection(c_, window_, atoms_.clipboard, target, atoms_.into, XCB_CURRENT_TIME);
    const Event event = NextEvent([](const xcb_generic_event_t& e) {
      return (e.response_type & 0x7F) == XCB_SELECTION_NOTIFY;
    });
    if (!event) return nullptr;
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
      return Fail(ClipboardOutcome::NoPicture);
    PropertyReply answer = TakeProperty();
    if (answer && answer->type == XCB_NONE) return Fail(ClipboardOutcome::Failed);
    return answer;
  }

  bool IsNewValue(const xcb_generic_event_t& e) const {
    if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
    return p.window == window_ && p.atom == atoms_.into && p.state == XCB_PROPERTY_NEW_VALUE;
  }

  // An INCR transfer, after its INCR property was taken (the deletion asks for the first piece):
  // taking a piece asks for the next one, and a piece of no bytes ends it. Events of pieces we
  // have not asked for yet (the INCR property's own) find no property and are passed over. The
  // bytes grow in huge pages from the first piece: in 4 KB pages, the fresh memory of every
  // growth, faulted in page by page, cost more than the transfer.
  ClipboardBytes ReadPieces() {
    ClipboardBytes bytes;
    bytes.reserve(kHugeFrom);
    for (;;) {
      if (!NextEvent([this](const xcb_generic_event_t& e) { return IsNewValue(e); })) return {};
      const PropertyReply piece = TakeProperty();
      if (!piece) return {};
      if (piece->type == XCB_NONE) continue;
      const auto size = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
      if (size == 0) return bytes;
      if (piece->format != 8 || size > kClipboardMaxBytes - bytes.size())
        return Fail(ClipboardOutcome::Failed, ClipboardBytes{});
      const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
      bytes.insert(bytes.end(), data, data + size);
    }
  }

  ClipboardBytes ReadTarget(xcb_atom_t target) {
    const PropertyReply answer = Convert(target);
    if (!answer) return {};
    if (answer->type == atoms_.incr) return ReadPieces();
    const auto size = static_cast<std::size_t>(xcb_get_property_value_length(answer.get()));
    if (answer->format != 8 || size == 0) return Fail(ClipboardOutcome::Failed, ClipboardBytes{});
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(answer.get()));
    return {data, data + size};
  }

  ClipboardBytes ReadImage(xcb_window_t root) {
    const std::optional<Atoms> atoms = InternAtoms();
    if (!atoms) return {};
    atoms_ = *atoms;
    const auto owner = Await<xcb_get_selection_owner_reply_t>(
        xcb_get_selection_owner(c_, atoms_.clipboard).sequence);
    if (!owner) return {};
    if (owner->owner == XCB_NONE) return Fail(ClipboardOutcome::NoPicture, ClipboardBytes{});
    if (!CreateWindow(root)) return {};
    const PropertyReply targets = Convert(atoms_.targets);
    if (!targets) return {};
    if (targets->format != 32) return Fail(ClipboardOutcome::Failed, ClipboardBytes{});
    const std::span<const xcb_atom_t> offered(
        static_cast<const xcb_atom_t*>(xcb_get_property_value(targets.get())), targets->value_len);
    for (const xcb_atom_t wanted : atoms_.images)
      if (std::ranges::find(offered, wanted) != offered.end()) return ReadTarget(wanted);
    return Fail(ClipboardOutcome::NoPicture, ClipboardBytes{});
  }

  xcb_connection_t* c_;
  Clock::time_point callEnd_;
  xcb_window_t window_ = XCB_NONE;
  Atoms atoms_{};
  ClipboardOutcome outcome_ = ClipboardOutcome::Read;
};

}  // namespace

ClipboardRead ReadClipboard(std::chrono::milliseconds within) {
  const auto end = Clock::now() + within;
  const SigpipeHeld held;  // outlives the connection, whose end may write too
  XcbConnection connection = OpenXcbConnection(end);
  if (!connection.Get()) return {{}, connection.Failure()};
  ClipboardRead read = Reader(connection.Get(), end).Run(connection.Root());
  if (read.outcome != ClipboardOutcome::Read && connection.PastDeadline())
    read = {{}, ClipboardOutcome::TimedOut};
  return read;
}

ClipboardBytes ReadClipboardImage() { return ReadClipboard().bytes; }

}  // namespace vetrina
