// vetrina: the clipboard reader's own XCB connection to the display of DISPLAY.
//
//   XcbConnection c = OpenXcbConnection(deadline);
//   if (!c.Get()) return c.Failure();  // NoDisplay, TimedOut or ConnectionLost
//   ... c.Get(), c.Root() ...           // disconnected when c goes
//   if (c.PastDeadline()) ...           // the connection was cut at the deadline
//
// The whole life of the connection is bounded by `deadline`: at the deadline its socket is shut
// down, so whatever waits on it inside XCB (the set-up, a flush, a read) ends and the connection
// comes back with an error. A server that accepts the connection but does not answer (stopped)
// gives TimedOut at the deadline instead of a wait without end.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "system/clipboard.h"

namespace vetrina {

class SocketWatchdog;

class XcbConnection {
 public:
  XcbConnection(xcb_connection_t* c, xcb_window_t root, ClipboardOutcome failure,
                std::unique_ptr<SocketWatchdog> watchdog = nullptr);
  XcbConnection(XcbConnection&&) noexcept;
  ~XcbConnection();
  xcb_connection_t* Get() const { return c_.get(); }
  // The default screen's root window.
  xcb_window_t Root() const { return root_; }
  // Why there is no connection.
  ClipboardOutcome Failure() const { return failure_; }
  // True once the deadline has cut the connection.
  bool PastDeadline() const;

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> c_;
  xcb_window_t root_;
  ClipboardOutcome failure_;
  std::unique_ptr<SocketWatchdog> watchdog_;  // last: stopped before the connection goes
};

XcbConnection OpenXcbConnection(std::chrono::steady_clock::time_point deadline);

}  // namespace vetrina
