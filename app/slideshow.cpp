#include "app/slideshow.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <new>
#include <utility>

#include "effects/colour.h"
#include "effects/effects.h"
#include "picture/picture.h"
#include "system/console.h"

namespace vetrina {

Slideshow::Slideshow(SlideshowSettings settings, std::int32_t desktopWidth, bool firstShown)
    : settings_(std::move(settings)),
      width_(desktopWidth),
      unreadable_(settings_.pictures.size(), false),
      seen_(StartSeen(settings_.pictures.size(), firstShown)),
      worker_([this](const std::stop_token& stop) { Work(stop); }) {
  if (!firstShown && !unreadable_.empty()) {
    unreadable_[0] = true;
    due_ = true;
  }
  Want(Neighbour(0, 1));
}

// The first picture was read by start-up, which named its damage, if any.
std::vector<Slideshow::Seen> Slideshow::StartSeen(std::size_t count, bool firstShown) {
  std::vector<Seen> seen(count, Seen::kNever);
  if (firstShown && count > 0) seen[0] = Seen::kRead;
  return seen;
}

Slideshow::~Slideshow() { worker_.request_stop(); }

std::int64_t Slideshow::Now() const {
  if (settings_.clock) return settings_.clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::size_t Slideshow::Neighbour(std::size_t from, std::int32_t step) const {
  const std::size_t n = unreadable_.size();
  std::size_t i = from;
  for (std::size_t k = 1; k < n; ++k) {
    i = step > 0 ? (i + 1) % n : (i + n - 1) % n;
    if (!unreadable_[i]) return i;
  }
  return from;
}

void Slideshow::BeforePass(Scene& scene) {
  const std::int64_t now = Now();
  if (!shownAt_) shownAt_ = now;
  if (const std::int32_t step = std::exchange(scene.PictureStep, 0); step != 0) {
    direction_ = step;
    Want(Neighbour(shown_, step));
    due_ = true;
  }
  if (now - *shownAt_ >= settings_.intervalMs) due_ = true;
  for (;;) {
    if (wanted_ == shown_) {  // no other picture can be read
      due_ = false;
      return;
    }
    if (!ready_) ready_ = Take(due_ && settings_.waitForPictures);
    if (!ready_) return;
    if (ready_->master.Empty()) {
      unreadable_[ready_->index] = true;
      ready_.reset();
      Want(Neighbour(shown_, direction_));
      continue;
    }
    if (!due_) return;
    SwapInPicture(scene, ready_->current, ready_->master);  // ready_ holds the previous pixels
    shown_ = wanted_;
    shownAt_ = now;
    due_ = false;
    direction_ = 1;
    Want(Neighbour(shown_, 1));
    return;
  }
}

// The picture to come; a prepared one of another (or the pixels a change swapped out, whose index
// is the one shown) go back to the thread with the ask, to be used again or freed.
void Slideshow::Want(std::size_t index) {
  wanted_ = index;
  if (ready_ && ready_->index == index && index != shown_) return;
  std::lock_guard lock(mutex_);
  if (ready_) HandBack(std::exchange(ready_, std::nullopt));
  if (index != shown_) Ask(index);
  wake_.notify_all();
}

// With the lock held: the pixels go to the thread to be freed.
void Slideshow::HandBack(std::optional<Prepared> prepared) {
  if (!prepared) return;
  toFree_.push_back(std::move(prepared->current));
  toFree_.push_back(std::move(prepared->master));
}

// With the lock held: the thread prepares `index` next, in place of one asked for earlier that
// it has not begun; a prepared picture of another index is freed.
void Slideshow::Ask(std::size_t index) {
  if (done_ && done_->index == index) return;
  HandBack(std::exchange(done_, std::nullopt));
  if (working_ == index)
    asked_.reset();
  else
    asked_ = index;
}

std::optional<Slideshow::Prepared> Slideshow::Take(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) wake_.wait(lock, [this] { return done_.has_value(); });
  return std::exchange(done_, std::nullopt);
}

namespace {

// On the slideshow's thread: the picture fitted and tone-adjusted as start-up shows it; empty
// when it cannot be read or memory runs out.
// The memory of `spares` is used again where it fits.
void PreparePixels(const std::string& file, std::int32_t width, bool nameDamage,
                   std::vector<PixelBuffer>& spares, PixelBuffer& current, PixelBuffer& master) {
  master = FitPictureFile(file, width, nameDamage, &spares);
  if (master.Empty()) return;
  try {
    const auto spare = std::ranges::find_if(spares, [&](const PixelBuffer& p) {
      return p.Width() == master.Width() && p.Height() == master.Height();
    });
    if (spare != spares.end()) current = std::move(*spare);
    current = master;  // into the spare's memory, when it is held by no one else
    ToneAdjustPixels(current, kPreparedTone);
  } catch (const std::bad_alloc&) {
    std::cerr << "vetrina: cannot show the picture " << Shown(file) << ": out of memory\n";
    master = {};
    current = {};
  }
}

}  // namespace

// Prepares what is asked for and frees what is handed back, holding the lock only to take and
// give; a picture found unreadable once is not read (nor named) again. What comes back with the
// next picture asked for (a change) is that picture's memory where the sizes agree, so a change
// neither gives back nor maps afresh the blocks of a picture (each costs the frame loop: the
// kernel stops every thread of the process to forget a mapping).
void Slideshow::Work(const std::stop_token& stop) {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait(lock, stop, [this] { return asked_ || !toFree_.empty(); })) return;
    std::vector<PixelBuffer> spares = std::exchange(toFree_, {});
    const std::optional<std::size_t> job = std::exchange(asked_, std::nullopt);
    working_ = job;
    lock.unlock();
    if (!job) continue;
    Prepared prepared{.index = *job, .current = {}, .master = {}};
    Seen& seen = seen_[*job];
    if (seen != Seen::kUnreadable)
      PreparePixels(settings_.pictures[*job], width_, seen == Seen::kNever, spares,
                    prepared.current, prepared.master);
    seen = prepared.master.Empty() ? Seen::kUnreadable : Seen::kRead;
    lock.lock();
    working_.reset();
    if (!asked_) done_ = std::move(prepared);
    wake_.notify_all();
    lock.unlock();
  }  // the spares left, and a picture prepared for nothing, are freed here without the lock
}

}  // namespace vetrina
