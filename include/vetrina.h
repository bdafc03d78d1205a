/* vetrina.h: the picture loader of vetrina and the few calls of its graphic window facility that
 * a caller needs to use the loader's result. C99; the library is libvetrina.so.1 (pkg-config
 * vetrina; CMake find_package(vetrina), target vetrina::vetrina). man 3 vetrina says the same.
 *
 *   uint32_t b = vetrina_load_picture("photo.jpg", 0, 0, 0);  // a new bitmap, the picture's size
 *   if (b == 0) { fprintf(stderr, "photo.jpg: %s\n", vetrina_last_error()); return 1; }
 *   int32_t w, h;
 *   vetrina_bitmap_size(b, &w, &h);
 *   int64_t size = vetrina_read_pixels(b, NULL, 0);               // 8 + 4 w h
 *   uint8_t* block = malloc((size_t)size);
 *   vetrina_read_pixels(b, block, size);
 *   vetrina_release_bitmap(b);
 *
 * Targets. The library holds targets named by 32-bit handles (0 names none): memory bitmaps
 * here. Handles stay valid until released, for every thread of the process.
 *
 * Colours: two orders, one in and one out.
 *   in   backColor of vetrina_load_picture       0x00BBGGRR  red in the low byte (0x0000FF red)
 *   out  the pixel words of vetrina_read_pixels  0x00RRGGBB  blue in the low byte (0x0000FF blue)
 * vetrina_back_color(r, g, b) builds the first. A pixel word's bytes in memory are blue, green,
 * red, 0: the layout of cairo's CAIRO_FORMAT_RGB24, pixman's x8r8g8b8 and SDL's
 * SDL_PIXELFORMAT_RGB888, so the rows after the 8-byte head can be handed to those as they are
 * (stride 4 x width).
 *
 * Alpha: bitmaps have none; byte 3 of every pixel word is 0. A picture with alpha (PNG, GIF, WebP,
 * TIFF, TGA) is laid over black, each colour x alpha / 255: a transparent pixel reads 0x000000, a
 * white one at half alpha 0x808080. Drawing into an existing bitmap replaces its pixels under the
 * picture; it never blends with them. A 32-bit BMP's fourth byte is not alpha and is dropped.
 *
 * vetrina_load_picture(fileName, target, keepAspect, backColor) -> handle or 0
 *   Decodes a picture and draws it into a target. fileName (UTF-8 or the system's bytes, NULL
 *   taken as "") names a JPEG, PNG, BMP, GIF, WebP, TIFF or TGA file, its format told by its
 *   content; an empty fileName takes the picture on the X11 clipboard (read, never cleared; needs
 *   DISPLAY).
 *   - target 0: a new memory bitmap of exactly the picture's size gets the picture one to one;
 *     keepAspect and backColor are not used.
 *   - an existing target, keepAspect 0: the picture stretched to the target's whole size.
 *   - an existing target, keepAspect not 0: unless backColor is -2 the target is first cleared
 *     with backColor (0x00BBGGRR; -1: the background colour, 0xF0F0F0 either way round), then
 *     the picture is drawn as large as fits with its proportions, centred. The ratio h / w is
 *     held with two decimals (value x 100, an exact half to even) and every later step uses that
 *     value: if ratio x cw > ch, the width is (w / h held likewise) x ch rounded (halves to
 *     even), at most cw, at x = (cw - width) / 2 truncated; otherwise the height is
 *     ratio x cw rounded, at y = (ch - height) / 2 truncated. 1600 x 920 into 1000 x 1000 gives
 *     x 0, y 210, 1000 x 580.
 *   Result: the handle drawn into; 0 on failure, and then nothing is drawn and no new bitmap is
 *   left behind. Nothing needs starting before the first call.
 *   Errors: "no file", "not a picture", "too large", "no clipboard picture", "a handle that names
 *   nothing", "out of memory" (see vetrina_last_error).
 * fGDIp_2hBMP(fileName, target, keepAspect, backColor)
 *   The same function under its first name, kept for the programs that call it so.
 *
 * vetrina_new_bitmap(width, height) -> handle or 0
 *   A memory bitmap of width x height black pixels. Errors: "a size not positive", "too large"
 *   (more than 256 MiB of pixels), "out of memory".
 * vetrina_bitmap_size(target, &width, &height) -> 0, or -1
 *   The target's size in pixels (0 x 0 on -1; either pointer may be NULL).
 *   Error: "a handle that names nothing".
 * vetrina_read_pixels(target, out, capacity) -> bytes of the pixel block, or -1
 *   The target's pixels as a block: width and height (int32, little-endian), then width x height
 *   pixel words of 32 bits (little-endian), top row first, each row left to right; a word is
 *   red x 65536 + green x 256 + blue. The block is 8 + 4 x width x height bytes, which is
 *   returned; it is written to out only when capacity is at least that (out may be NULL with
 *   capacity 0, to ask for the size). Error: "a handle that names nothing".
 * vetrina_make_current(target) -> 0, or -1 (then none is current)
 *   Error: "a handle that names nothing".
 * vetrina_release_bitmap(target)
 *   Destroys a memory bitmap; nothing for 0. A handle that names nothing (one released before)
 *   sets "a handle that names nothing" and changes nothing else.
 *
 * The current target. The library's facility has at most one current target, the one its
 *   drawing acts on: vetrina_load_picture (on success), vetrina_new_bitmap, vetrina_bitmap_size,
 *   vetrina_read_pixels and vetrina_make_current leave the target they were given current, since
 *   the facility measures and reads only its current target; vetrina_release_bitmap leaves none.
 *   No call here depends on which one is current: a caller never needs vetrina_make_current,
 *   which is kept for the programs that call it.
 *
 * Errors. vetrina_last_error() -> text, never NULL
 *   Why the last failing call of the calling thread failed, "" while none has; a call that
 *   succeeds leaves it as it was. Each thread has its own. The texts, fixed (compare them):
 *     "no file"                      the file does not exist, cannot be read or is not a file
 *     "not a picture"                the file is none of the formats above, or is damaged
 *     "too large"                    a bitmap, or a picture to load, of more than 256 MiB of pixels
 *     "a size not positive"          a bitmap with a width or height of 0 or less
 *     "no clipboard picture"         no display, nobody owns the clipboard, it holds no picture
 *                                    (text only, say) or one that cannot be decoded
 *     "out of memory"                the memory ran out, or decoding the picture would take more
 *                                    than 1.5 times its pixels and 64 MB (no call ends the process
 *                                    for it)
 *     "a handle that names nothing"  a target handle of none, never made or released
 *     "an internal error"            a fault of the library's own (a lock the system refused)
 *
 * Versions. VETRINA_VERSION_MAJOR, _MINOR and _PATCH, VETRINA_VERSION (major x 10000 +
 *   minor x 100 + patch) and VETRINA_VERSION_STRING are the header's; vetrina_version(&text)
 *   returns the library's number in the same form and, if text is not NULL, points it at the
 *   library's version as a static text ("0.2.0").
 *
 * Threads. Every call may be made from any thread at any time: the calls are serialised inside
 *   the library (one at a time per process; a call waits for the one running), so two threads
 *   never see a bitmap half drawn. The targets are the process's, not a thread's: a handle made
 *   by one thread is used and released by any other, and a thread that releases a bitmap another
 *   is still using makes the other's next call fail with "a handle that names nothing".
 *   In the vetrina program, which exports fGDIp_2hBMP too, the facility is the presentation's,
 *   used by its main thread. */
#ifndef VETRINA_H
#define VETRINA_H

#include <stdint.h>

#define VETRINA_VERSION_MAJOR 0
#define VETRINA_VERSION_MINOR 2
#define VETRINA_VERSION_PATCH 0
#define VETRINA_VERSION_STRING "0.2.0"
#define VETRINA_VERSION \
  (VETRINA_VERSION_MAJOR * 10000 + VETRINA_VERSION_MINOR * 100 + VETRINA_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

uint32_t vetrina_load_picture(const char* fileName, uint32_t target, int32_t keepAspect,
                              int32_t backColor);
uint32_t fGDIp_2hBMP(const char* fileName, uint32_t target, int32_t keepAspect, int32_t backColor);

uint32_t vetrina_new_bitmap(int32_t width, int32_t height);
int32_t vetrina_bitmap_size(uint32_t target, int32_t* width, int32_t* height);
int64_t vetrina_read_pixels(uint32_t target, uint8_t* out, int64_t capacity);
int32_t vetrina_make_current(uint32_t target);
void vetrina_release_bitmap(uint32_t target);

const char* vetrina_last_error(void);
int32_t vetrina_version(const char** text);

/* A backColor (0x00BBGGRR) from red, green and blue. */
static inline int32_t vetrina_back_color(uint8_t red, uint8_t green, uint8_t blue) {
  return (int32_t)((uint32_t)blue << 16 | (uint32_t)green << 8 | red);
}

#ifdef __cplusplus
}
#endif

#endif
