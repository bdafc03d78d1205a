// vetrina: the clipboard reader's own XCB connection to the display of DISPLAY.
//
//   XcbConnection c = OpenXcbConnection(deadline);
//   if (!c.Get()) return c.Failure();  // NoDisplay, TimedOut or ConnectionLost
//   ... c.Get(), c.Root() ...           // disconnected when c goes
//
// The connection's set-up is bounded by `deadline`: a server that accepts the connection but
// does not answer (stopped) gives TimedOut at the deadline instead of a wait without end.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

#include "system/clipboard.h"

namespace vetrina {

class XcbConnection {
 public:
  XcbConnection(xcb_connection_t* c, xcb_window_t root, ClipboardOutcome failure)
      : c_(c), root_(root), failure_(failure) {}
  xcb_connection_t* Get() const { return c_.get(); }
  // The default screen's root window.
  xcb_window_t Root() const { return root_; }
  // Why there is no connection.
  ClipboardOutcome Failure() const { return failure_; }

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> c_;
  xcb_window_t root_;
  ClipboardOutcome failure_;
};

XcbConnection OpenXcbConnection(std::chrono::steady_clock::time_point deadline);

}  // namespace vetrina
