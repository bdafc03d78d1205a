// The C API of libvetrina (include/vetrina.h) over the process's graphic window facility.
//
// Every call takes one process-wide lock around its work and catches every exception at its
// edge: what went wrong becomes the calling thread's last error and the call's failure value.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "codecs/image_decoder.h"
#include "gfx/canvas_ops.h"
#include "gfx/graphic_window.h"
#include "loader/convert.h"
#include "vetrina.h"

namespace {

using vetrina::GraphicWindow;
using vetrina::Handle;

// The texts of vetrina_last_error, as the header lists them.
constexpr const char* kNoFile = "no file";
constexpr const char* kNotAPicture = "not a picture";
constexpr const char* kTooLarge = "too large";
constexpr const char* kSizeNotPositive = "a size not positive";
constexpr const char* kNoClipboardPicture = "no clipboard picture";
constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kNoSuchHandle = "a handle that names nothing";
constexpr const char* kInternalError = "an internal error";

thread_local const char* last_error = "";

// Returns failure after recording why.
template <typename Result>
Result Fail(Result failure, const char* why) {
  last_error = why;
  return failure;
}

// The process's facility with the decoder started, once, on first use.
GraphicWindow& Facility() {
  // A function-local static is initialised on the first call only, and threads arriving meanwhile
  // wait for it. The empty braces give the default input, whose version of 1 is the one
  // DecoderStart accepts.
  static const bool started = [] {
    vetrina::DecoderToken token{};
    return vetrina::DecoderStart({}, token) == 0;
  }();
  (void)started;
  return vetrina::ProcessGraphicWindow();
}

// The one lock of every call (a static of Serialised would be one per instantiation).
std::mutex& CallLock() {
  static std::mutex lock;
  return lock;
}

// Runs call(facility) alone in the process; an exception becomes failure and its error.
template <typename Result, typename Call>
Result Serialised(Result failure, Call call) noexcept {
  try {
    const std::lock_guard hold(CallLock());
    return call(Facility());
  } catch (const std::bad_alloc&) {
    return Fail(failure, kOutOfMemory);
  } catch (const std::length_error&) {
    return Fail(failure, kTooLarge);
  } catch (...) {
    return Fail(failure, kInternalError);
  }
}

// Makes target current; false when it names nothing.
bool MakeCurrent(GraphicWindow& facility, Handle target) {
  // The switch comes first and is judged afterwards by asking the facility what is current, so
  // each exported function that goes through here also changes the current target.
  facility.Attach(target, true);
  return target != 0 && facility.Current() == target;
}

// Whether target names a target, the current one left as it was.
bool Names(GraphicWindow& facility, Handle target) {
  const Handle before = facility.Current();
  const bool found = MakeCurrent(facility, target);
  facility.Attach(before, true);
  return found;
}

// Why a picture could not be loaded: the path itself, or what the decoder said of its content.
const char* LoadFailure(const char* fileName, const std::string& problem) {
  if (problem == vetrina::kOutOfMemory || problem == vetrina::kNeedsMoreMemory) return kOutOfMemory;
  if (problem == vetrina::kTooLarge) return kTooLarge;
  if (!*fileName) return kNoClipboardPicture;
  struct stat status {};
  if (stat(fileName, &status) != 0 || !S_ISREG(status.st_mode) || access(fileName, R_OK) != 0)
    return kNoFile;
  return kNotAPicture;
}

std::uint32_t LoadPicture(const char* fileName, std::uint32_t target, std::int32_t keepAspect,
                          std::int32_t backColor) {
  if (!fileName) fileName = "";
  return Serialised<std::uint32_t>(0, [&](GraphicWindow& facility) -> std::uint32_t {
    if (target != 0 && !Names(facility, target)) {
      facility.Attach(target, true);  // as a failed drawing into it does: none current
      return Fail(0u, kNoSuchHandle);
    }
    std::string problem;
    const Handle drawn =
        vetrina::ConvertPicture(facility, fileName, target, keepAspect, backColor, &problem);
    if (drawn != 0) return drawn;
    return Fail(0u, LoadFailure(fileName, problem));
  });
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t vetrina_load_picture(const char* fileName,
                                                                     uint32_t target,
                                                                     int32_t keepAspect,
                                                                     int32_t backColor) {
  return LoadPicture(fileName, target, keepAspect, backColor);
}

__attribute__((visibility("default"))) uint32_t fGDIp_2hBMP(const char* fileName, uint32_t target,
                                                            int32_t keepAspect, int32_t backColor) {
  return LoadPicture(fileName, target, keepAspect, backColor);
}

__attribute__((visibility("default"))) uint32_t vetrina_new_bitmap(int32_t width, int32_t height) {
  return Serialised<uint32_t>(0, [&](GraphicWindow& facility) -> uint32_t {
    if (width <= 0 || height <= 0) return Fail(0u, kSizeNotPositive);
    if (!vetrina::CanvasSizeAllowed(width, height)) return Fail(0u, kTooLarge);
    const Handle h = facility.NewBitmap(width, height);
    if (h == 0) return Fail(0u, kOutOfMemory);
    facility.Attach(h, true);
    return h;
  });
}

__attribute__((visibility("default"))) int32_t vetrina_bitmap_size(uint32_t target, int32_t* width,
                                                                   int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return Serialised<int32_t>(-1, [&](GraphicWindow& facility) -> int32_t {
    if (!MakeCurrent(facility, target)) return Fail(-1, kNoSuchHandle);
    const vetrina::DesktopSize size = facility.CanvasSize();
    if (width) *width = size.width;
    if (height) *height = size.height;
    return 0;
  });
}

__attribute__((visibility("default"))) int64_t vetrina_read_pixels(uint32_t target, uint8_t* out,
                                                                   int64_t capacity) {
  return Serialised<int64_t>(-1, [&](GraphicWindow& facility) -> int64_t {
    if (!MakeCurrent(facility, target)) return Fail(int64_t{-1}, kNoSuchHandle);
    const vetrina::PixelBuffer pixels = facility.ReadPixels();
    const auto bytes = pixels.Bytes();
    const auto size = static_cast<int64_t>(bytes.size());
    if (out && capacity >= size) std::memcpy(out, bytes.data(), bytes.size());
    return size;
  });
}

__attribute__((visibility("default"))) int32_t vetrina_make_current(uint32_t target) {
  return Serialised<int32_t>(-1, [&](GraphicWindow& facility) -> int32_t {
    return MakeCurrent(facility, target) ? 0 : Fail(-1, kNoSuchHandle);
  });
}

__attribute__((visibility("default"))) void vetrina_release_bitmap(uint32_t target) {
  Serialised<int32_t>(-1, [&](GraphicWindow& facility) -> int32_t {
    const bool found = MakeCurrent(facility, target);
    if (found) facility.ReleaseBitmap();
    return found || target == 0 ? 0 : Fail(-1, kNoSuchHandle);
  });
}

__attribute__((visibility("default"))) const char* vetrina_last_error(void) { return last_error; }

__attribute__((visibility("default"))) int32_t vetrina_version(const char** text) {
  if (text) *text = VETRINA_VERSION_STRING;
  return VETRINA_VERSION;
}

}  // extern "C"
