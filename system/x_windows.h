// vetrina: X windows that vetrina draws into but did not make (a screensaver's, the root).
//
//   auto id = ParseWindowId("0x2a00007");  // decimal or 0x hex; none for anything else
//   auto size = ForeignWindowSize(*id);    // its size now; none when there is no such window
//   ForeignWindowInputOnly(*id);           // true for an InputOnly window: nothing shows in it
//   auto root = RootWindowId();            // the root window of DISPLAY's default screen
//   ListenToForeignWindow(sdlWindow);      // keys, clicks, resizes and exposures from it
//   auto x = X11WindowOf(sdlWindow);       // its display's name and X window; none off X11
//
// ForeignWindowSize, ForeignWindowInputOnly and RootWindowId ask the X server of DISPLAY through a
// connection of their own. ListenToForeignWindow adds to the events SDL's own connection selects on
// a window made by SDL_CreateWindowFrom: keys, pointer motion, its size and exposures (which any
// number of clients may select), and button presses, which only one client may: where another (the
// screensaver daemon) has them, clicks do not come and nothing else changes.
//
// A foreign window can go at any time (a screensaver daemon destroys its window when it
// deactivates): a back-end that draws into one calls WatchLentWindow() (system/display_lost.h) so
// that the errors of requests on it end the run as a close does instead of ending the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/display_backend.h"

struct SDL_Window;

namespace vetrina {

std::optional<std::uint64_t> ParseWindowId(std::string_view text);
std::optional<DesktopSize> ForeignWindowSize(std::uint64_t id);
bool ForeignWindowInputOnly(std::uint64_t id);
std::optional<std::uint64_t> RootWindowId();
void ListenToForeignWindow(SDL_Window* window);

struct X11Window {
  std::string display;  // the name SDL's connection reached it by
  std::uint64_t id = 0;
};
std::optional<X11Window> X11WindowOf(SDL_Window* window);

}  // namespace vetrina
