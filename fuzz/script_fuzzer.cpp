// libFuzzer entry point: FeedScript (fuzz/inputs.h).
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vetrina::fuzz::FeedScript({data, size});
  return 0;
}
