// Settings that let the tests and benchmarks drive the scalers down each of their paths. Not for
// production code: the scalers choose all of this themselves.
#pragma once

#include <cstdint>

#include "platform/gbmhelp/alloc_testing.h"

namespace gbmhelp::testing {

// The number of worker threads of every later call (capped by its number of output rows);
// 0 restores the automatic choice.
void setScaleWorkers(int count);

// Which implementation of the passes later calls use: the vector one (for the target that
// Highway's dispatch picks, which hwy::SetSupportedTargetsForTest can restrict), the plain one,
// or the automatic choice (plain for scales too small to pay for libhwy's start-up).
enum class PassImplementation { Automatic, Vector, Plain };
void setPassImplementation(PassImplementation which);

// The source pels of each column tile of later reductions (at least a horizontal window's);
// 0 restores the automatic choice, which takes a cache's worth of rows.
void setTileSourcePels(std::int32_t pels);

}  // namespace gbmhelp::testing
