#include "platform/os/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace os {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this, the few faults saved are not worth a system call.
constexpr std::size_t kMinBytes = 4 * kHugePage;

}  // namespace

void adviseHugePages(void* start, std::size_t bytes) {
  if (bytes < kMinBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* alignedAlloc(std::size_t alignment, std::size_t bytes) {
  return std::aligned_alloc(alignment, bytes);
}

void alignedFree(void* block) { std::free(block); }

void* mapPages(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void unmapPages(void* block, std::size_t bytes) { munmap(block, bytes); }

void discardPages(void* start, std::size_t bytes) { madvise(start, bytes, MADV_DONTNEED); }

}  // namespace os
