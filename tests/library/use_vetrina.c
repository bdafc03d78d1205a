/* A program of a library user: C99, only vetrina.h. Exits 0 when every check holds, else prints
 * the failed ones. Argument 1: a 4 x 2 PNG (left half red, right half blue); argument 2, if any:
 * "clipboard", when the X11 clipboard holds that picture as image/png. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vetrina.h"

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAIL: %s\n", what);
    ++failures;
  }
}

/* Pixel (x, y) of target, as red x 65536 + green x 256 + blue. */
static uint32_t pixel(uint32_t target, int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  if (vetrina_bitmap_size(target, &w, &h) != 0 || x >= w || y >= h) return 0xFFFFFFFFu;
  int64_t size = vetrina_read_pixels(target, NULL, 0);
  uint8_t* block = malloc((size_t)size);
  uint32_t word = 0xFFFFFFFFu;
  if (block && vetrina_read_pixels(target, block, size) == size)
    memcpy(&word, block + 8 + 4 * ((int64_t)y * w + x), 4);
  free(block);
  return word;
}

static uint32_t bitmap_of(int32_t w, int32_t h) {
  uint32_t b = vetrina_new_bitmap(w, h);
  check(b != 0, "a new bitmap");
  return b;
}

int main(int argc, char** argv) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00, grey = 0xF0F0F0;
  if (argc < 2) return 2;
  /* A file into target 0: a new bitmap of the picture's own size, current. */
  uint32_t b = fGDIp_2hBMP(argv[1], 0, 0, 0);
  int32_t w = 0, h = 0;
  check(b != 0, "file into target 0");
  check(vetrina_bitmap_size(b, &w, &h) == 0 && w == 4 && h == 2, "the new bitmap is 4 x 2");
  check(pixel(b, 0, 0) == red && pixel(b, 3, 1) == blue, "the new bitmap holds the picture");
  int64_t size = vetrina_read_pixels(b, NULL, 0);
  check(size == 8 + 4 * 4 * 2, "the block is 8 + 4 w h bytes");
  uint8_t small[8];
  check(vetrina_read_pixels(b, small, 8) == size, "a short buffer gets only the size");
  vetrina_release_bitmap(b);
  check(vetrina_make_current(b) == -1, "a released bitmap names nothing");

  /* Into an existing 8 x 8 bitmap: stretched, or fitted (4 x 2 -> 8 x 4 at y 2) with each
   * backColor form around it. */
  uint32_t t = bitmap_of(8, 8);
  check(fGDIp_2hBMP(argv[1], t, 0, 0) == t, "stretched into an existing bitmap");
  check(pixel(t, 0, 0) == red && pixel(t, 7, 7) == blue, "the stretch fills the bitmap");
  check(fGDIp_2hBMP(argv[1], t, 1, 0x00FF00) == t, "fitted, cleared green (0x00BBGGRR)");
  check(pixel(t, 0, 0) == green && pixel(t, 0, 2) == red && pixel(t, 7, 5) == blue &&
            pixel(t, 7, 6) == green,
        "fitted at (0, 2, 8, 4), green around");
  check(fGDIp_2hBMP(argv[1], t, 1, -1) == t && pixel(t, 0, 0) == grey,
        "fitted, cleared with the background colour");
  uint32_t u = bitmap_of(8, 8);
  check(fGDIp_2hBMP(argv[1], u, 0, 0) == u, "stretched again");
  check(fGDIp_2hBMP(argv[1], u, 1, -2) == u && pixel(u, 0, 0) == red && pixel(u, 7, 7) == blue,
        "fitted with -2: the stretched picture stays around");
  check(vetrina_make_current(u) == 0, "an existing bitmap can be made current");

  /* Failures: 0, nothing new. */
  check(fGDIp_2hBMP("/nonexistent/missing.png", 0, 0, 0) == 0, "a missing file gives 0");
  check(fGDIp_2hBMP(argv[1], 4242, 1, 0) == 0, "a handle that names nothing gives 0");
  check(vetrina_new_bitmap(0, 5) == 0, "no bitmap of width 0");

  if (argc > 2 && strcmp(argv[2], "clipboard") == 0) {
    uint32_t c = fGDIp_2hBMP("", 0, 0, 0);
    check(c != 0 && vetrina_bitmap_size(c, &w, &h) == 0 && w == 4 && h == 2,
          "the clipboard's picture into target 0");
    check(pixel(c, 0, 0) == red, "the clipboard's picture's pixels");
  }
  vetrina_release_bitmap(t);
  vetrina_release_bitmap(u);
  if (failures == 0) printf("ok\n");
  return failures == 0 ? 0 : 1;
}
