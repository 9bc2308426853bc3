// Worker threads of the scalers: how many a scale takes (os/workers.h starts and joins them).
#pragma once

#include <cstdint>

#include "platform/os/workers.h"

namespace gbmhelp {

using os::availableProcessors;
using os::runParts;
using os::runPartsWith;

// The number of workers for a job of `work` units (one unit being about one multiply-add) split
// into at most `maxParts` parts, as os::threadsFor counts them.
int workerCount(double work, std::int64_t maxParts);

}  // namespace gbmhelp
