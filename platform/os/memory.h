// Memory of large buffers.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Address space whose pages are backed by memory only once written, and given back on request.
// mapPages answers null without address space; the range given to discardPages is not touched
// again; it starts at a page boundary.
void* mapPages(std::size_t bytes);
void unmapPages(void* block, std::size_t bytes);
void discardPages(void* start, std::size_t bytes);

// A block that a writer addresses whole while only the part it still writes takes memory: its user
// gives back the start of the block as it is done with it. The block is backed by huge pages where
// the kernel gives them (adviseHugePages), and given back in steps of one.
class PagedBlock {
 public:
  explicit PagedBlock(std::size_t bytes)
      : data_(static_cast<std::uint8_t*>(mapPages(bytes))), size_(bytes) {
    if (data_ != nullptr) adviseHugePages(data_, size_);
  }
  ~PagedBlock() {
    if (data_ != nullptr) unmapPages(data_, size_);
  }
  PagedBlock(const PagedBlock&) = delete;
  PagedBlock& operator=(const PagedBlock&) = delete;

  // Null without address space.
  std::uint8_t* data() { return data_; }
  // Gives back the first `bytes` up to the last step boundary within them: the writer no longer
  // touches them.
  void releaseBelow(std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t end = (start + bytes) / kStep * kStep;
    if (end <= start + released_) return;
    discardPages(data_ + released_, end - start - released_);
    released_ = end - start;
  }

 private:
  static constexpr std::uintptr_t kStep = std::uintptr_t{2} << 20;  // a huge page

  std::uint8_t* data_;
  std::size_t size_;
  std::size_t released_ = 0;  // bytes at the start already given back
};

}  // namespace os
