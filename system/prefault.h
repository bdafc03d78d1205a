// vetrina: mapping the pages of a fresh big block before it is first written.
//
//   PrefaultPages(block, bytes);  // every page of [block, block + bytes) is now mapped, writable
//
// A picture-sized block (8 MB at 1920 x 1080) that is written for the first time takes a page
// fault for each of its pages, and under a hypervisor each fault costs far more than the kernel's
// own work: on the reference virtual machine the first pass over a fresh 8 MB block takes 11 to
// 30 ms, a pass over a mapped one 0.3 ms. Most of that is waiting on the host, which serves two
// processors at once: PrefaultPages maps the first half of the block on the calling thread and
// the second half on a helper thread at the same time, which halves the wait. Each half is
// asked of the kernel in one call (MADV_POPULATE_WRITE, where the kernel has it) and then written
// once per page, which also makes the hypervisor's own mapping of the page; a byte 0 is written
// at the start of each page, so the block's contents are not kept (call it on fresh blocks only).
//
// Blocks under kPrefaultFrom bytes are left to fault as they are written. Where no thread can be
// started, the calling thread maps the whole block.
#pragma once

#include <cstddef>

namespace vetrina {

inline constexpr std::size_t kPrefaultFrom = std::size_t{4} << 20;

void PrefaultPages(void* block, std::size_t bytes);

}  // namespace vetrina
