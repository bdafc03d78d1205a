// vetrina: X windows that vetrina draws into but did not make (a screensaver's, the root).
//
//   auto id = ParseWindowId("0x2a00007");  // decimal or 0x hex; none for anything else
//   auto size = ForeignWindowSize(*id);    // its size now; none when there is no such window
//   auto root = RootWindowId();            // the root window of DISPLAY's default screen
//   ListenToForeignWindow(sdlWindow);      // keys, clicks, resizes and exposures from it
//   ForeignWindowWatch watch;              // its end noted, not fatal: watch.Gone()
//
// ForeignWindowSize and RootWindowId ask the X server of DISPLAY through a connection of their
// own. ListenToForeignWindow adds to the events SDL's own connection selects on a window made by
// SDL_CreateWindowFrom: keys, pointer motion, its size and exposures (which any number of clients
// may select), and button presses, which only one client may: where another (the screensaver
// daemon) has them, clicks do not come and nothing else changes.
//
// A foreign window can go at any time (a screensaver daemon destroys its window when it
// deactivates); the next request on it is an X error, which Xlib's default handler would answer
// by ending the process from the thread that met it. While a ForeignWindowWatch lives, BadWindow
// and BadDrawable errors (a request on a window that is no more: the foreign one, or its parent
// as SDL asks about it) only set Gone(); other errors go to the handler there was before. Only
// for a back-end that draws into a foreign window and makes none of its own. One watch at a
// time; it is process-wide, as X error handlers are.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system/display_backend.h"

struct SDL_Window;

namespace vetrina {

std::optional<std::uint64_t> ParseWindowId(std::string_view text);
std::optional<DesktopSize> ForeignWindowSize(std::uint64_t id);
std::optional<std::uint64_t> RootWindowId();
void ListenToForeignWindow(SDL_Window* window);

class ForeignWindowWatch {
 public:
  ForeignWindowWatch();
  ~ForeignWindowWatch();
  ForeignWindowWatch(const ForeignWindowWatch&) = delete;
  ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;
  bool Gone() const;
};

}  // namespace vetrina
