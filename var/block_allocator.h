// The one allocation function behind every block of class var.
//
// Blocks are taken with `var_memory::allocate` and given back with std::free, so a replacement must hand
// out memory that std::free accepts (or null). Tests replace it to make allocations fail and check
// that every string stays valid; nothing else should touch it.
#pragma once

#include <cstddef>

namespace var_memory {

using AllocateFunction = void* (*)(std::size_t bytes);

// Returns `bytes` bytes from std::malloc, or null.
void* defaultAllocate(std::size_t bytes);

// The function that var calls for every block. Starts as defaultAllocate.
extern AllocateFunction allocate;

}  // namespace var_memory
