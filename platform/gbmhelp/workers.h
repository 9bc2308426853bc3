// Worker threads of the scalers: started and joined within one call, none kept between calls.
#pragma once

#include <cstdint>

#include "platform/os/workers.h"

namespace gbmhelp {

using os::availableProcessors;
using os::runParts;
using os::runPartsWith;

// The number of workers for a job of `work` units (one unit being about one multiply-add) split
// into at most `maxParts` parts: as many as the processors allow, but none beyond the calling
// thread for small jobs, so that they do not pay for starting threads.
int workerCount(double work, std::int64_t maxParts);

}  // namespace gbmhelp
