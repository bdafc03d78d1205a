// libFuzzer entry point: FeedImage (fuzz/inputs.h).
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vetrina::fuzz::FeedImage({data, size});
  return 0;
}
