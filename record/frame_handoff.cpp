/*
 * Passes frames from a caller to one worker thread through the single slot waiting_, with mutex_
 * guarding the slot, the flags and the spare buffers. Give fills the slot, Run empties it and
 * calls the work unlocked, and Wait blocks until slot and worker are both idle or some work has
 * failed. They all sleep on one condition variable with different conditions, hence notify_all.
 */
#include "record/frame_handoff.h"

#include <cstring>
#include <utility>

namespace vetrina {

FrameHandoff::FrameHandoff(Work work) : work_(std::move(work)), thread_([this] { Run(); }) {}

FrameHandoff::~FrameHandoff() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool FrameHandoff::Give(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::ptrdiff_t stride, std::int64_t stamp) {
  Frame frame{{}, width, height, stamp};
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !waiting_; });
    if (failed_) return false;
    if (!spares_.empty()) {
      frame.pixels = std::move(spares_.back());
      spares_.pop_back();
    }
  }
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  frame.pixels.resize(row * static_cast<std::size_t>(height));
  // Width 100 makes row 400: a stride of 400 has no gaps and takes one copy, while 512 goes row by
  // row.
  if (stride == static_cast<std::ptrdiff_t>(row))
    std::memcpy(frame.pixels.data(), pixels, frame.pixels.size());
  else
    for (std::int32_t y = 0; y < height; ++y)
      std::memcpy(frame.pixels.data() + row * static_cast<std::size_t>(y), pixels + stride * y,
                  row);
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(frame);
  }
  changed_.notify_all();
  return true;
}

bool FrameHandoff::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || (!waiting_ && !working_); });
  return !failed_;
}

void FrameHandoff::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || failed_ || waiting_; });
    if (stopping_ || failed_) return;
    Frame frame = std::move(*waiting_);
    waiting_.reset();
    working_ = true;
    lock.unlock();
    // The slot is empty again, so a blocked Give can go on while this frame is worked on.
    changed_.notify_all();
    const bool worked = work_(frame);
    lock.lock();
    working_ = false;
    failed_ = failed_ || !worked;
    if (failed_) waiting_.reset();
    spares_.push_back(std::move(frame.pixels));
    changed_.notify_all();
  }
}

}  // namespace vetrina
