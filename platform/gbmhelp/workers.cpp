#include "platform/gbmhelp/workers.h"

#include <algorithm>

#include "platform/gbmhelp/scale_testing.h"

namespace gbmhelp {
namespace {

// Below this much work a thread costs more to start than it saves (about a third of a
// millisecond of multiply-adds).
constexpr double kMinWorkPerThread = 1 << 21;

int forcedWorkers = 0;

}  // namespace

int workerCount(double work, std::int64_t maxParts) {
  if (forcedWorkers > 0) {
    return static_cast<int>(std::min<std::int64_t>(forcedWorkers, std::max<std::int64_t>(1, maxParts)));
  }
  return os::threadsFor(work, kMinWorkPerThread, maxParts);
}

namespace testing {

void setScaleWorkers(int count) { forcedWorkers = count; }

}  // namespace testing

}  // namespace gbmhelp
