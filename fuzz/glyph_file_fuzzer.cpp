// libFuzzer entry point: FeedGlyphFile (fuzz/inputs.h).
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vetrina::fuzz::FeedGlyphFile({data, size});
  return 0;
}
