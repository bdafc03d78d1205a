// vetrina: frames handed from the drawing thread to a thread of their own, one at a time.
//
// A FrameHandoff runs `work` on every frame given to Give, in the order given, on a thread it
// owns. Give copies the frame's rows into a buffer of the handoff and returns at once, unless a
// frame given earlier still waits to be taken: then it waits for that first. So the drawing of
// the next frame overlaps the work on the last one, with at most two frames held (one worked on,
// one waiting).
//
//   Give(pixels, width, height, stride, stamp)  false once some work has failed (the frame is
//                                               dropped); stamp is the caller's: a time, a pass
//   Wait()                                      returns when every frame given is worked on; false
//                                               when some work failed
//
// After a failure the thread takes no more frames, so what the work wrote about it may be read
// once Give or Wait has said false. The destructor drops a frame still waiting and ends the thread
// after the frame being worked on. Work must not throw.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vetrina {

class FrameHandoff {
 public:
  // Rows of 32-bit pixels, width * 4 bytes each, without gaps.
  struct Frame {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t stamp = 0;  // as given
  };
  using Work = std::function<bool(const Frame&)>;

  explicit FrameHandoff(Work work);
  FrameHandoff(const FrameHandoff&) = delete;
  FrameHandoff& operator=(const FrameHandoff&) = delete;
  ~FrameHandoff();

  bool Give(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
            std::ptrdiff_t stride, std::int64_t stamp);
  bool Wait();

 private:
  void Run();

  Work work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Frame> waiting_;                   // given, not yet taken
  std::vector<std::vector<std::uint8_t>> spares_;  // buffers worked on, for the next frames
  bool working_ = false;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace vetrina
