/* vetrina.h: the picture loader of vetrina and the few calls of its graphic window facility that
 * a caller needs to use the loader's result. C99; the library is libvetrina.so.1.
 *
 *   uint32_t b = fGDIp_2hBMP("photo.jpg", 0, 0, 0);     // a new bitmap of the picture's size
 *   int32_t w, h;
 *   vetrina_bitmap_size(b, &w, &h);
 *   uint8_t* block = malloc((size_t)vetrina_read_pixels(b, NULL, 0));
 *   vetrina_read_pixels(b, block, (int64_t)8 + 4 * (int64_t)w * h);
 *   vetrina_release_bitmap(b);
 *
 * Targets. The facility holds targets named by 32-bit handles (0 names none): memory bitmaps
 * here. At most one target is current. Handles stay valid until released.
 *
 * fGDIp_2hBMP(fileName, target, keepAspect, backColor) -> handle or 0
 *   Decodes a picture and draws it into a target. fileName (UTF-8 or the system's bytes, NULL
 *   taken as "") names a JPEG, PNG, BMP, GIF, WebP, TIFF or TGA file, its format told by its
 *   content; an empty fileName takes the picture on the X11 clipboard (read, never cleared; needs
 *   DISPLAY).
 *   - target 0: a new memory bitmap of exactly the picture's size gets the picture one to one;
 *     keepAspect and backColor are not used.
 *   - an existing target, keepAspect 0: the picture stretched to the target's whole size.
 *   - an existing target, keepAspect not 0: unless backColor is -2 the target is first cleared
 *     with backColor (0x00BBGGRR; -1: the facility's background colour 0xF0F0F0), then the
 *     picture is drawn as large as fits with its proportions, centred. The ratio h / w is held
 *     with two decimals (value x 100, an exact half to even) and every later step uses that
 *     value: if ratio x cw > ch, the width is (w / h held likewise) x ch rounded (halves to
 *     even), at most cw, at x = (cw - width) / 2 truncated; otherwise the height is
 *     ratio x cw rounded, at y = (ch - height) / 2 truncated. 1600 x 920 into 1000 x 1000 gives
 *     x 0, y 210, 1000 x 580.
 *   Result: the handle drawn into, which is then the current target; 0 on any failure (no file,
 *   a file that cannot be decoded, no picture on the clipboard, a target that names nothing),
 *   and then nothing is drawn and no new bitmap is left behind. The first call starts the
 *   decoder; nothing needs starting before.
 *
 * vetrina_new_bitmap(width, height) -> handle or 0
 *   A memory bitmap of width x height black pixels (0 when a side is not positive or the
 *   bitmap would pass 256 MiB); made current.
 * vetrina_bitmap_size(target, &width, &height) -> 0, or -1 when target names nothing
 *   The target's size in pixels (0 x 0 on -1); makes it current.
 * vetrina_read_pixels(target, out, capacity) -> bytes of the pixel block, or -1
 *   The target's pixels as a block: width and height (int32, little-endian), then width x height
 *   pixel words of 32 bits (little-endian), top row first, each row left to right; a word is
 *   red x 65536 + green x 256 + blue. The block is 8 + 4 x width x height bytes, which is
 *   returned; it is written to out only when capacity is at least that (out may be NULL with
 *   capacity 0, to ask for the size). -1 when target names nothing. Makes it current.
 * vetrina_make_current(target) -> 0, or -1 when target names nothing (then none is current)
 * vetrina_release_bitmap(target)
 *   Destroys a memory bitmap; nothing for 0 or a handle that names nothing. None is current
 *   afterwards.
 *
 * Threads: one facility per process; call from one thread at a time. */
#ifndef VETRINA_H
#define VETRINA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t fGDIp_2hBMP(const char* fileName, uint32_t target, int32_t keepAspect, int32_t backColor);

uint32_t vetrina_new_bitmap(int32_t width, int32_t height);
int32_t vetrina_bitmap_size(uint32_t target, int32_t* width, int32_t* height);
int64_t vetrina_read_pixels(uint32_t target, uint8_t* out, int64_t capacity);
int32_t vetrina_make_current(uint32_t target);
void vetrina_release_bitmap(uint32_t target);

#ifdef __cplusplus
}
#endif

#endif
