// Storage of var: blocks, construction, raw access and resizing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "var/block_allocator.h"
#include "var/var.h"

namespace var_memory {

void* defaultAllocate(std::size_t bytes) { return std::malloc(bytes); }

// Blocks obtained through this pointer are released with std::free, so a replacement must return
// memory that free accepts.
AllocateFunction allocate = defaultAllocate;

}  // namespace var_memory

// Returns cap + 1 zeroed bytes, so text that fills the capacity still ends in a NUL. A cap of 0 or
// less gives the shared emptyBlock, which must not be freed. Null means the allocation failed.
char* var::newBlock(int cap) {
  if (cap <= 0) {
    // The shared byte can be written through the reference operator[] returns at capacity 0, so it
    // is cleared again here.
    emptyBlock = 0;
    return &emptyBlock;
  }
  const std::size_t bytes = static_cast<std::size_t>(cap) + 1;
  char* block = static_cast<char*>(var_memory::allocate(bytes));
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void var::releaseBlock() {
  if (buffer != &emptyBlock) std::free(buffer);
}

// Takes ownership of block and frees the old one, so text to be kept must be copied across first,
// as reSize does.
void var::adoptBlock(char* block, int cap) {
  if (block != buffer) releaseBlock();
  buffer = block;
  capacity = cap;
}

void var::zeroFrom(int from) {
  if (from <= capacity) std::memset(buffer + from, 0, static_cast<std::size_t>(capacity - from) + 1);
}

var::var(const char* text, int capacity, bool fixedCapacity)
    : buffer(&emptyBlock), capacity(0), fixedCapacity(fixedCapacity) {
  if (text == nullptr) text = "";
  // A positive capacity wins over the text length: "hello" with capacity 3 is stored as "hel",
  // with 10 it leaves five zero bytes spare.
  const int cap = capacity > 0 ? capacity : len(text);
  char* block = newBlock(cap);
  // On failure the object stays a valid empty var on emptyBlock.
  if (block == nullptr) return;
  adoptBlock(block, cap);
  std::memcpy(buffer, text, static_cast<std::size_t>(lengthWithin(text, cap)));
}

var::var(const var& other, bool fixedCapacity) : var(other.buffer, 0, fixedCapacity) {}

var::var(int capacity, bool fixedCapacity)
    : buffer(&emptyBlock), capacity(0), fixedCapacity(fixedCapacity) {
  const int cap = std::max(capacity, 0);
  char* block = newBlock(cap);
  if (block != nullptr) adoptBlock(block, cap);
}

var::~var() { releaseBlock(); }

int var::len() const { return len(buffer); }

int var::lengthWithin(const char* text, int limit) {
  int n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

int var::len(const char* text) {
  if (text == nullptr) return 0;
  const std::size_t n = std::strlen(text);
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

var var::copyOf() const { return var(buffer, 0, false); }

char& var::operator[](int i) {
  if (capacity == 0) return buffer[0];
  // |i| computed without overflow for INT_MIN.
  const unsigned magnitude = i < 0 ? 0u - static_cast<unsigned>(i) : static_cast<unsigned>(i);
  // The index wraps on its magnitude: with capacity 5, both 7 and -7 select element 2.
  return buffer[magnitude % static_cast<unsigned>(capacity)];
}

char var::operator[](int i) const { return const_cast<var&>(*this)[i]; }

var& var::clean() {
  zeroFrom(0);
  return *this;
}

var& var::flush() {
  if (!fixedCapacity) adoptBlock(newBlock(0), 0);
  return clean();
}

var& var::reSize(int newCapacity, bool fixedCapacity, bool truncate) {
  const int length = len();
  // For "hello", a request of 3 gives 3 when truncating and 5 otherwise; a request of 10 gives 5
  // when truncating and 10 otherwise. A negative request fits the text.
  int target = newCapacity < 0 ? length
               : truncate      ? std::min(newCapacity, length)
                               : std::max(newCapacity, length);
  const int kept = std::min(length, target);
  if (fixedCapacity) {
    // The block stays; the capacity may shrink but never grow beyond it.
    capacity = std::min(target, capacity);
  } else {
    char* block = newBlock(target);
    // Leaving here keeps the old text, capacity and flag untouched.
    if (block == nullptr) return *this;
    if (block != buffer) std::memcpy(block, buffer, static_cast<std::size_t>(kept));
    adoptBlock(block, target);
  }
  this->fixedCapacity = fixedCapacity;
  zeroFrom(std::min(kept, capacity));
  return *this;
}
