// Failure injection for the tests of the pixel-buffer memory and of the scalers, which take all
// of their own memory from bufferAlloc. Not for production code.
#pragma once

namespace gbmhelp::testing {

// After `count` more successful allocations every bufferAlloc answers null; -1 lifts the limit.
void failAllocationsAfter(long count);

}  // namespace gbmhelp::testing
