#include "platform/gbmhelp/gbmmem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/gbmhelp/alloc_testing.h"
#include "platform/os/memory.h"

namespace {

constexpr std::size_t kAlignment = 64;

// Allocations are refused above this size: no object may be larger than the largest
// difference of two pointers, and refusing here keeps the allocator's own size arithmetic
// clear of overflow.
constexpr std::size_t kMaxBytes =
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - kAlignment;

// Failure injection for tests: the number of allocations still allowed, or -1 for no limit.
std::atomic<long> gAllocationsLeft{-1};

bool injectedFailure() {
  long left = gAllocationsLeft.load();
  while (left > 0 && !gAllocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left == 0;
}

}  // namespace

std::uint8_t* bufferAlloc(std::size_t size) {
  if (size > kMaxBytes || injectedFailure()) return nullptr;
  // The aligned allocation wants a multiple of the alignment, and at least one byte keeps a size
  // of 0 from reading as failure.
  const std::size_t rounded = (size + kAlignment) / kAlignment * kAlignment;
  auto* buffer = static_cast<std::uint8_t*>(os::alignedAlloc(kAlignment, rounded));
  if (buffer != nullptr) os::adviseHugePages(buffer, rounded);
  return buffer;
}

std::uint8_t* bufferAlloc(std::size_t rowBytes, std::size_t rows) {
  if (rows != 0 && rowBytes > std::numeric_limits<std::size_t>::max() / rows) return nullptr;
  return bufferAlloc(rowBytes * rows);
}

void gbmmem_free(void* buffer) { os::alignedFree(buffer); }

namespace gbmhelp::testing {

void failAllocationsAfter(long count) { gAllocationsLeft = count; }

}  // namespace gbmhelp::testing
