// vetrina: the slideshow, a show's pictures shown in turn.
//
// A Slideshow shows the pictures of its list one after another, each for `intervalMs` of the
// presentation's clock, from the first (the one start-up prepared) on, and steps to the next or
// the previous one at once when a tick set the scene's PictureStep (Right, Left). BeforePass runs
// before every pass with the clock's time and swaps a prepared picture in when one is due
// (SwapInPicture); the frame loop never decodes or stretches a picture.
//
// The picture to come (the next after the one shown, or the one a step asks for) is decoded,
// fitted to the desktop's width (FitPictureFile) and given the start-up tone (kPreparedTone) on a
// thread of the slideshow's own, from pixels alone, while the current one shows; the pixels the
// swap takes out are freed on that thread too. With `waitForPictures` (the headless run, whose
// virtual clock makes a wait free) a due picture is waited for, so a run changes its pictures at
// the same passes every time; otherwise one not yet prepared is shown at the first pass after
// it is, and the pass never waits. The memory of the pictures swapped out is used again for
// the next where their sizes agree.
//
// A picture that cannot be read is named in one line (by FitPictureFile) and left out of the turn
// from then on, and a damaged one is named the first time only; when the first one could not be
// read (`firstShown` false), the next is due at once. When no other picture can be read, the one
// shown stays.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "scene/scene.h"

namespace vetrina {

struct SlideshowSettings {
  std::vector<std::string> pictures;  // fewer than two: no slideshow
  std::int64_t intervalMs = 20000;
  // The presentation's clock in milliseconds; none: the steady clock.
  std::function<std::int64_t()> clock{};
  bool waitForPictures = false;
};

class Slideshow {
 public:
  Slideshow(SlideshowSettings settings, std::int32_t desktopWidth, bool firstShown);
  ~Slideshow();
  Slideshow(const Slideshow&) = delete;
  Slideshow& operator=(const Slideshow&) = delete;

  void BeforePass(Scene& scene);
  // The index in the list of the picture shown.
  std::size_t Shown() const { return shown_; }

 private:
  struct Prepared {
    std::size_t index = 0;
    PixelBuffer current, master;  // empty when the picture could not be read
  };

  std::int64_t Now() const;
  // The readable picture `step` places from `from` (going on past unreadable ones), or `from`.
  std::size_t Neighbour(std::size_t from, std::int32_t step) const;
  void Want(std::size_t index);
  void HandBack(std::optional<Prepared> prepared);
  void Ask(std::size_t index);
  std::optional<Prepared> Take(bool wait);
  void Work(const std::stop_token& stop);

  SlideshowSettings settings_;
  std::int32_t width_;
  std::vector<bool> unreadable_;
  std::size_t shown_ = 0;
  std::size_t wanted_ = 0;  // the picture to come
  std::int32_t direction_ = 1;
  std::optional<std::int64_t> shownAt_;
  bool due_ = false;
  std::optional<Prepared> ready_;  // wanted_ prepared, held until it is due

  // Shared with the thread.
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<std::size_t> asked_;  // not begun yet
  std::optional<std::size_t> working_;
  std::optional<Prepared> done_;
  std::vector<PixelBuffer> toFree_;
  // The thread's alone: whether each picture was read before (its damage then named), or found
  // unreadable.
  enum class Seen : std::uint8_t { kNever, kRead, kUnreadable };
  std::vector<Seen> seen_;
  static std::vector<Seen> StartSeen(std::size_t count, bool firstShown);
  std::jthread worker_;  // last: it starts once everything above is made
};

}  // namespace vetrina
