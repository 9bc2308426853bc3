#include <malloc.h>
#include <windows.h>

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

// Committed memory is charged to the page file but takes physical pages only once written;
// decommitting gives both back.
void* mapPages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapPages(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

void discardPages(void* start, std::size_t bytes) { VirtualFree(start, bytes, MEM_DECOMMIT); }

}  // namespace os
