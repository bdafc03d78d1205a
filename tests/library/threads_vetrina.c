/* Four threads using the library at once, as a C caller may: each loads the picture into a new
 * bitmap and into one of its own, reads them back, fails a call and reads its own error, releases
 * what it made. C99 with POSIX threads. Exits 0 when every check of every thread held.
 * Arguments: the 4 x 2 PNG (left half red, right half blue) and the rounds per thread. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vetrina.h"

enum { kThreads = 4 };

struct work {
  const char* picture;
  long rounds;
  const char* failure; /* the first check that failed, or NULL */
};

/* Pixel (x, y) of a w-wide block. */
static uint32_t word_at(const uint8_t* block, int32_t w, int32_t x, int32_t y) {
  uint32_t word;
  memcpy(&word, block + 8 + 4 * ((int64_t)y * w + x), 4);
  return word;
}

static const char* round_of(const char* picture, uint32_t own, int index) {
  uint8_t block[8 + 4 * 8 * 8];
  int32_t w = 0, h = 0;
  uint32_t b = vetrina_load_picture(picture, 0, 0, 0);
  if (b == 0) return "load into a new bitmap";
  if (vetrina_bitmap_size(b, &w, &h) != 0 || w != 4 || h != 2) return "the new bitmap's size";
  if (vetrina_read_pixels(b, block, sizeof block) != 8 + 4 * 4 * 2) return "read the new bitmap";
  if (word_at(block, 4, 0, 0) != 0xFF0000 || word_at(block, 4, 3, 1) != 0x0000FF)
    return "the new bitmap's pixels";
  vetrina_release_bitmap(b);
  /* Fitted into the thread's own 8 x 8 bitmap, cleared with a colour of the thread's own. */
  const uint8_t grey = (uint8_t)(40 * index);
  if (vetrina_load_picture(picture, own, 1, vetrina_back_color(grey, grey, grey)) != own)
    return "load into the thread's bitmap";
  if (vetrina_read_pixels(own, block, sizeof block) != (int64_t)sizeof block)
    return "read the thread's bitmap";
  if (word_at(block, 8, 0, 0) != grey * 0x010101u || word_at(block, 8, 0, 2) != 0xFF0000)
    return "the thread's bitmap holds another thread's drawing";
  /* A failure of this thread's own: its error, whatever the others fail with meanwhile. */
  const char* expected = index % 2 ? "no file" : "a size not positive";
  if (index % 2 ? vetrina_load_picture("/nonexistent.png", 0, 0, 0) != 0
                : vetrina_new_bitmap(-index, 1) != 0)
    return "a call that fails";
  if (strcmp(vetrina_last_error(), expected) != 0) return "the thread's own last error";
  return NULL;
}

static struct work works[kThreads];

static void* run(void* argument) {
  struct work* work = argument;
  const int index = (int)(work - works);
  uint32_t own = vetrina_new_bitmap(8, 8);
  for (long i = 0; i < work->rounds && !work->failure; ++i)
    work->failure = own ? round_of(work->picture, own, index) : "a bitmap of the thread's own";
  vetrina_release_bitmap(own);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    works[i].picture = argv[1];
    works[i].rounds = strtol(argv[2], NULL, 10);
    if (pthread_create(&threads[i], NULL, run, &works[i]) != 0) return 1;
  }
  int failures = 0;
  for (int i = 0; i < kThreads; ++i) {
    pthread_join(threads[i], NULL);
    if (works[i].failure) {
      printf("FAIL: thread %d: %s\n", i, works[i].failure);
      ++failures;
    }
  }
  if (failures == 0) printf("ok\n");
  return failures == 0 ? 0 : 1;
}
