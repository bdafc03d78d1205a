#include "system/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <thread>

namespace vetrina {
namespace {

std::size_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// Maps the pages of [from, from + bytes), from page-aligned; a kernel without MADV_POPULATE_WRITE
// refuses it and the writes fault the pages in as usual.
void MapPages(char* from, std::size_t bytes, std::size_t page) {
  madvise(from, bytes, MADV_POPULATE_WRITE);
  for (std::size_t at = 0; at < bytes; at += page) *static_cast<volatile char*>(from + at) = 0;
}

}  // namespace

void PrefaultPages(void* block, std::size_t bytes) {
  if (block == nullptr || bytes < kPrefaultFrom) return;
  const std::size_t page = PageSize();
  // Whole pages only: the block's first and last pages may be shared with other memory, whose
  // bytes must not change.
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end <= first) return;
  char* const from = reinterpret_cast<char*>(first);
  const std::size_t whole = end - first;
  const std::size_t half = whole / 2 / page * page;
  try {
    std::thread helper(MapPages, from + half, whole - half, page);
    MapPages(from, half, page);
    helper.join();
  } catch (const std::system_error&) {
    MapPages(from, whole, page);
  }
}

}  // namespace vetrina
