#include "system/quiet_libraries.h"

#include <dlfcn.h>

#include <memory>

namespace vetrina {
namespace {

// ALSA's snd_lib_error_handler_t and snd_lib_error_set_handler.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

extern "C" void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

}  // namespace

// RTLD_NODELETE keeps the library, and the handler set in it, past the close.
void SilenceAlsa() {
  const Library alsa(dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!alsa) return;
  const auto set =
      reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa.get(), "snd_lib_error_set_handler"));
  if (set != nullptr) set(DropAlsaError);
}

}  // namespace vetrina
