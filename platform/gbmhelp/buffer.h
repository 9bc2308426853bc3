// A typed array taken from pixel-buffer memory, so that a lack of memory is an answer (an empty
// buffer) and never an exception. The scalers use it for their rows, the resize and capture
// functions for whole images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/gbmhelp/gbmmem.h"

namespace gbmhelp {

// Where a Buffer takes its memory and gives it back: the pixel-buffer memory of gbmmem.h unless a
// caller's tests stand in for it.
struct BufferMemory {
  std::uint8_t* (*allocate)(std::size_t bytes);
  void (*release)(void* buffer);
};
inline constexpr BufferMemory pixelMemory = {
    [](std::size_t bytes) { return bufferAlloc(bytes); },
    gbmmem_free,
};

template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit Buffer(BufferMemory memory = pixelMemory) : memory_(memory) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept
      : memory_(other.memory_),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  Buffer& operator=(Buffer&& other) noexcept {
    std::swap(memory_, other.memory_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Buffer() { release(); }

  // Replaces the contents by `count` zeroed elements; false (and empty) when there is no memory.
  bool allocate(std::size_t count) {
    if (!allocateUninitialised(count)) return false;
    std::memset(static_cast<void*>(data_), 0, count * sizeof(T));
    return true;
  }

  // The same without clearing, for rows that are written before they are read.
  bool allocateUninitialised(std::size_t count) {
    release();
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    data_ = reinterpret_cast<T*>(memory_.allocate(count * sizeof(T)));
    if (data_ == nullptr) return false;
    size_ = count;
    return true;
  }

  // `rows` rows of `rowCount` elements each, uninitialised; false also when the product does not
  // fit in std::size_t.
  bool allocateRowsUninitialised(std::size_t rowCount, std::size_t rows) {
    if (rows != 0 && rowCount > std::numeric_limits<std::size_t>::max() / rows) {
      release();
      return false;
    }
    return allocateUninitialised(rowCount * rows);
  }

  // Gives the memory back early; the buffer is then empty.
  void release() {
    memory_.release(std::exchange(data_, nullptr));
    size_ = 0;
  }

  // For functions that take an image buffer by its address and replace it by another from the same
  // memory, releasing the old one (the colour expansion of tiloReSize).
  T** address() { return &data_; }
  std::size_t* sizeAddress() { return &size_; }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  BufferMemory memory_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace gbmhelp
