/* dlopen("libvetrina.so.1") and one call through dlsym("fGDIp_2hBMP"), with nothing started
 * before. Argument 1: a picture file. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef uint32_t (*Converter)(const char*, uint32_t, int32_t, int32_t);

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* library = dlopen("libvetrina.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    printf("FAIL: dlopen: %s\n", dlerror());
    return 1;
  }
  Converter convert;
  *(void**)&convert = dlsym(library, "fGDIp_2hBMP"); /* the POSIX way to a function pointer */
  if (!convert) {
    printf("FAIL: dlsym: %s\n", dlerror());
    return 1;
  }
  if (convert(argv[1], 0, 0, 0) == 0 || convert("/nonexistent.png", 0, 0, 0) != 0) {
    printf("FAIL: the call through dlsym\n");
    return 1;
  }
  if (dlsym(library, "_ZN7vetrina20ProcessGraphicWindowEv")) {
    printf("FAIL: a C++ name is visible\n");
    return 1;
  }
  dlclose(library);
  printf("ok\n");
  return 0;
}
