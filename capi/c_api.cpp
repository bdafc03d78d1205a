// The C API of libvetrina (include/vetrina.h) over the process's graphic window facility.
#include <algorithm>
#include <cstring>

#include "codecs/image_decoder.h"
#include "gfx/graphic_window.h"
#include "loader/convert.h"
#include "vetrina.h"

namespace {

using vetrina::GraphicWindow;
using vetrina::Handle;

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

// Makes target current; false when it names nothing.
bool MakeCurrent(GraphicWindow& facility, Handle target) {
  // The switch comes first and is judged afterwards by asking the facility what is current, so
  // each exported function that goes through here also changes the current target.
  facility.Attach(target, true);
  return target != 0 && facility.Current() == target;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t fGDIp_2hBMP(const char* fileName, uint32_t target,
                                                            int32_t keepAspect, int32_t backColor) {
  // A null fileName goes on as an empty string, so ConvertPicture is never handed a null pointer.
  return vetrina::ConvertPicture(Facility(), fileName ? fileName : "", target, keepAspect,
                                 backColor);
}

__attribute__((visibility("default"))) uint32_t vetrina_new_bitmap(int32_t width, int32_t height) {
  GraphicWindow& facility = Facility();
  const Handle h = facility.NewBitmap(width, height);
  // A new bitmap becomes the current target at once; after a failure (0) this call attaches
  // nothing.
  if (h != 0) facility.Attach(h, true);
  return h;
}

__attribute__((visibility("default"))) int32_t vetrina_bitmap_size(uint32_t target, int32_t* width,
                                                                   int32_t* height) {
  GraphicWindow& facility = Facility();
  const bool found = MakeCurrent(facility, target);
  // For an unknown target the outputs are still written, from a default DesktopSize. Either
  // pointer may be null.
  const vetrina::DesktopSize size = found ? facility.CanvasSize() : vetrina::DesktopSize{};
  if (width) *width = size.width;
  if (height) *height = size.height;
  return found ? 0 : -1;
}

__attribute__((visibility("default"))) int64_t vetrina_read_pixels(uint32_t target, uint8_t* out,
                                                                   int64_t capacity) {
  GraphicWindow& facility = Facility();
  if (!MakeCurrent(facility, target)) return -1;
  const vetrina::PixelBuffer pixels = facility.ReadPixels();
  const auto bytes = pixels.Bytes();
  const auto size = static_cast<int64_t>(bytes.size());
  // The copy is all or nothing, and the size needed is returned either way. With 16 bytes of
  // pixels and a capacity of 12 nothing is copied and 16 comes back, so a caller can ask with a
  // null out first and must compare the result with its capacity.
  if (out && capacity >= size) std::memcpy(out, bytes.data(), bytes.size());
  return size;
}

__attribute__((visibility("default"))) int32_t vetrina_make_current(uint32_t target) {
  return MakeCurrent(Facility(), target) ? 0 : -1;
}

__attribute__((visibility("default"))) void vetrina_release_bitmap(uint32_t target) {
  GraphicWindow& facility = Facility();
  // ReleaseBitmap takes no handle, so the target has to be made current first; an unknown one
  // releases nothing.
  if (MakeCurrent(facility, target)) facility.ReleaseBitmap();
}

}  // extern "C"
