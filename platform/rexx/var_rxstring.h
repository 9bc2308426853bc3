// The allocator behind var::set for results that do not fit the interpreter's block. It starts as
// rexxapi::allocateResultBlock; tests replace it to make the allocation fail.
#pragma once

#include <cstddef>

namespace var_rexx {

using ResultBlockAllocator = char* (*)(std::size_t bytes);

extern ResultBlockAllocator allocateResultBlock;

}  // namespace var_rexx
