#include <malloc.h>

#include "platform/os/memory.h"

namespace os {

// Windows gives large pages only to memory allocated for them by a process that holds the right to
// lock pages in memory; the buffers of a call are ordinary memory and stay as they are.
void adviseHugePages(void*, std::size_t) {}

// The C library of Windows has no aligned_alloc: its aligned blocks have their own allocator.
void* alignedAlloc(std::size_t alignment, std::size_t bytes) {
  return _aligned_malloc(bytes, alignment);
}

void alignedFree(void* block) { _aligned_free(block); }

}  // namespace os
