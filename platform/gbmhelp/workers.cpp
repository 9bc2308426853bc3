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
  const std::int64_t limit = std::max<std::int64_t>(1, maxParts);
  if (forcedWorkers > 0) return static_cast<int>(std::min<std::int64_t>(forcedWorkers, limit));
  const double byWork = std::max(1.0, work / kMinWorkPerThread);
  const double count =
      std::min({byWork, static_cast<double>(availableProcessors()), static_cast<double>(limit)});
  return static_cast<int>(count);
}

namespace testing {

void setScaleWorkers(int count) { forcedWorkers = count; }

}  // namespace testing

}  // namespace gbmhelp
