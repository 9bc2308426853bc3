// Memory of large buffers.
#pragma once

#include <cstddef>

namespace os {

// Asks the kernel to back the whole 2 MiB pages within the `bytes` at `start` with huge pages,
// before the buffer is first written: a large buffer then costs one page fault for every 2 MiB
// instead of for every 4 KiB. Does nothing for a buffer of less than a few huge pages, or where
// the kernel declines.
void adviseHugePages(void* start, std::size_t bytes);

// `bytes` (a multiple of `alignment`, a power of two) at an address that is a multiple of
// `alignment`; null without memory. Only alignedFree gives the block back.
void* alignedAlloc(std::size_t alignment, std::size_t bytes);
void alignedFree(void* block);

}  // namespace os
