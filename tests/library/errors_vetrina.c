/* A library user's checks of what the header promises beyond drawing: the version, the error
 * texts, the colour orders and alpha. C99, only vetrina.h. Exits 0 when every check holds, else
 * prints the failed ones.
 * Arguments: the 4 x 2 PNG (left half red, right half blue), alpha.png (3 x 1: transparent white,
 * white at alpha 128, opaque green), a file that is no picture, a folder, the version that
 * pkg-config gives, and optionally huge.png (8192 x 8192, 256 MiB of pixels) for the out-of-memory
 * case. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "vetrina.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAIL: %s\n", what);
    ++failures;
  }
}

static void check_error(const char* expected, const char* what) {
  const char* got = vetrina_last_error();
  if (got == NULL || strcmp(got, expected) != 0) {
    printf("FAIL: %s: the last error is \"%s\", not \"%s\"\n", what, got ? got : "(null)",
           expected);
    ++failures;
  }
}

/* Pixel (x, y) of target as the word read back. */
static uint32_t pixel(uint32_t target, int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  uint32_t word = 0xFFFFFFFFu;
  if (vetrina_bitmap_size(target, &w, &h) != 0 || x >= w || y >= h) return word;
  int64_t size = vetrina_read_pixels(target, NULL, 0);
  uint8_t* block = malloc((size_t)size);
  if (block && vetrina_read_pixels(target, block, size) == size)
    memcpy(&word, block + 8 + 4 * ((int64_t)y * w + x), 4);
  free(block);
  return word;
}

static void version(const char* expected) {
  const char* text = NULL;
  char macros[32];
  check(vetrina_version(NULL) == VETRINA_VERSION, "vetrina_version() == VETRINA_VERSION");
  check(vetrina_version(&text) == VETRINA_VERSION && text && strcmp(text, expected) == 0,
        "the library's version text is pkg-config's");
  check(strcmp(VETRINA_VERSION_STRING, expected) == 0, "VETRINA_VERSION_STRING is pkg-config's");
  snprintf(macros, sizeof macros, "%d.%d.%d", VETRINA_VERSION_MAJOR, VETRINA_VERSION_MINOR,
           VETRINA_VERSION_PATCH);
  check(strcmp(macros, expected) == 0, "the MAJOR.MINOR.PATCH macros");
}

/* A JPEG whose frame header claims 20000 x 20000 pixels (more than 256 MiB of them), written to
 * a new file whose name goes into path. */
static int write_wide_jpeg(char* path) {
  static const unsigned char header[] = {
      0xFF, 0xD8,                                     /* start of image */
      0xFF, 0xC0, 0x00, 0x11, 0x08, 0x4E, 0x20, 0x4E, /* frame: 8 bits, 20000 rows, */
      0x20, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, /* 20000 columns, 3 components */
      0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, /* scan of the 3 components */
      0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  int ok = f && fwrite(header, 1, sizeof header, f) == sizeof header;
  return (f && fclose(f) == 0) && ok;
}

static void errors(const char* picture, const char* not_picture, const char* folder) {
  check(strcmp(vetrina_last_error(), "") == 0, "no error before any call failed");
  char wide[] = "/tmp/vetrina-wide-XXXXXX";
  check(write_wide_jpeg(wide), "a JPEG header is written");
  struct {
    const char* file;
    uint32_t target;
    const char* error;
  } loads[] = {
      {"/nonexistent/missing.png", 0, "no file"},
      {folder, 0, "no file"},
      {not_picture, 0, "not a picture"},
      {wide, 0, "too large"},
      {picture, 4242, "a handle that names nothing"},
      {"", 0, "no clipboard picture"}, /* the script unsets DISPLAY */
  };
  for (size_t i = 0; i < sizeof loads / sizeof loads[0]; ++i) {
    check(vetrina_load_picture(loads[i].file, loads[i].target, 1, 0) == 0, loads[i].error);
    check_error(loads[i].error, loads[i].file);
  }
  remove(wide);
  struct {
    int32_t width, height;
    const char* error;
  } bitmaps[] = {
      {0, 5, "a size not positive"},
      {5, -1, "a size not positive"},
      {8193, 8192, "too large"},
      {INT32_MAX, INT32_MAX, "too large"},
  };
  for (size_t i = 0; i < sizeof bitmaps / sizeof bitmaps[0]; ++i) {
    check(vetrina_new_bitmap(bitmaps[i].width, bitmaps[i].height) == 0, bitmaps[i].error);
    check_error(bitmaps[i].error, "vetrina_new_bitmap");
  }

  uint32_t b = fGDIp_2hBMP(picture, 0, 0, 0);
  check(b != 0, "a picture loads");
  check_error("too large", "a call that succeeds leaves the last error");
  vetrina_release_bitmap(b);
  int32_t w = 7, h = 7;
  check(vetrina_bitmap_size(b, &w, &h) == -1 && w == 0 && h == 0, "a released handle's size");
  check_error("a handle that names nothing", "vetrina_bitmap_size of a released handle");
  check(vetrina_bitmap_size(vetrina_new_bitmap(1, 1), NULL, NULL) == 0, "NULL size pointers");
  check(vetrina_read_pixels(b, NULL, 0) == -1, "read_pixels of a released handle");
  check(vetrina_make_current(0) == -1, "make_current(0)");
  vetrina_load_picture(NULL, 0, 0, 0);
  check_error("no clipboard picture", "NULL is the clipboard");
  vetrina_release_bitmap(b);
  check_error("a handle that names nothing", "releasing twice");
}

static void colours(const char* picture, const char* alpha) {
  uint32_t t = vetrina_new_bitmap(8, 8);
  check(vetrina_back_color(255, 0, 0) == 0x0000FF, "vetrina_back_color(255, 0, 0) is 0x0000FF");
  check(vetrina_load_picture(picture, t, 1, vetrina_back_color(0x12, 0x34, 0x56)) == t &&
            pixel(t, 0, 0) == 0x123456 && pixel(t, 0, 2) == 0xFF0000,
        "a back colour of (0x12, 0x34, 0x56) reads back as the pixel word 0x123456");
  uint32_t a = vetrina_load_picture(alpha, 0, 0, 0);
  check(a != 0 && pixel(a, 0, 0) == 0x000000 && pixel(a, 1, 0) == 0x808080 &&
            pixel(a, 2, 0) == 0x00FF00,
        "alpha is laid over black: transparent 0x000000, half 0x808080, opaque as it is");
  check(vetrina_load_picture(alpha, t, 0, 0) == t && pixel(t, 0, 0) == 0x000000 &&
            pixel(t, 7, 7) == 0x00FF00,
        "drawn into a bitmap, alpha replaces the pixels under it");
  vetrina_release_bitmap(a);
  vetrina_release_bitmap(t);
}

/* The process's address space in bytes, from /proc/self/statm (pages of 4 KiB). */
static rlim_t address_space(void) {
  unsigned long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm) {
    if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
    fclose(statm);
  }
  return (rlim_t)pages * 4096;
}

/* With the address space capped 128 MiB above what it is, a picture that needs 256 MiB fails with
 * "out of memory", and the library still works afterwards. */
static void out_of_memory(const char* picture, const char* big) {
  struct rlimit old, capped;
  getrlimit(RLIMIT_AS, &old);
  capped = old;
  capped.rlim_cur = address_space() + ((rlim_t)128 << 20);
  check(setrlimit(RLIMIT_AS, &capped) == 0, "setrlimit");
  check(vetrina_load_picture(big, 0, 0, 0) == 0, "a picture past the memory");
  check_error("out of memory", "a picture past the memory");
  check(vetrina_new_bitmap(8192, 8192) == 0, "a bitmap past the memory");
  check_error("out of memory", "a bitmap past the memory");
  setrlimit(RLIMIT_AS, &old);
  uint32_t b = vetrina_load_picture(picture, 0, 0, 0);
  check(b != 0 && pixel(b, 0, 0) == 0xFF0000, "the library works after running out");
  vetrina_release_bitmap(b);
}

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  version(argv[5]);
  errors(argv[1], argv[3], argv[4]);
  colours(argv[1], argv[2]);
  if (argc > 6) out_of_memory(argv[1], argv[6]);
  if (failures == 0) printf("ok\n");
  return failures == 0 ? 0 : 1;
}
