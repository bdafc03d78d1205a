// libFuzzer entry point: FeedCommandLine (fuzz/inputs.h).
#include "fuzz/inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vetrina::fuzz::FeedCommandLine({data, size});
  return 0;
}
