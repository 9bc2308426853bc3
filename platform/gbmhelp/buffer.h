// A typed array that the scalers take from the pixel-buffer memory, so that a lack of memory is an
// answer (an empty buffer) and never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "platform/gbmhelp/gbmmem.h"

namespace gbmhelp {

template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Buffer& operator=(Buffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Buffer() { gbmmem_free(data_); }

  // Replaces the contents by `count` zeroed elements; false (and empty) when there is no memory.
  bool allocate(std::size_t count) {
    if (!allocateUninitialised(count)) return false;
    std::memset(static_cast<void*>(data_), 0, count * sizeof(T));
    return true;
  }

  // The same without clearing, for rows that are written before they are read.
  bool allocateUninitialised(std::size_t count) {
    gbmmem_free(std::exchange(data_, nullptr));
    size_ = 0;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    data_ = reinterpret_cast<T*>(bufferAlloc(count * sizeof(T)));
    if (data_ == nullptr) return false;
    size_ = count;
    return true;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace gbmhelp
