#include "platform/os/workers.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

namespace os {
namespace {

// Workers run loops whose frames are small; a stack this size stays in the C library's cache of
// stacks between calls, so that starting a worker maps no memory. The default of several
// megabytes does not fit there for more than a few threads at a time.
constexpr std::size_t kWorkerStackBytes = 512 * 1024;

struct PartStart {
  void (*run)(const void* context, int part);
  const void* context;
  int part;
  pthread_t thread;
  bool started;
};

void* runPartStart(void* start) {
  const auto* s = static_cast<const PartStart*>(start);
  s->run(s->context, s->part);
  return nullptr;
}

}  // namespace

int threadsFor(double work, double minWorkPerThread, std::int64_t maxParts) {
  const std::int64_t limit = std::max<std::int64_t>(1, maxParts);
  const double byWork = std::max(1.0, work / minWorkPerThread);
  const double count =
      std::min({byWork, static_cast<double>(availableProcessors()), static_cast<double>(limit)});
  return static_cast<int>(count);
}

void runPartsWith(int parts, void (*run)(const void* context, int part), const void* context) {
  std::unique_ptr<PartStart[]> starts;
  if (parts > 1) starts.reset(new (std::nothrow) PartStart[parts - 1]);
  pthread_attr_t attributes;
  const bool haveAttributes = starts && pthread_attr_init(&attributes) == 0;
  if (haveAttributes) pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  for (int i = 1; haveAttributes && i < parts; ++i) {
    PartStart& s = starts[i - 1];
    s = {run, context, i, {}, false};
    s.started = pthread_create(&s.thread, &attributes, runPartStart, &s) == 0;
  }
  if (haveAttributes) pthread_attr_destroy(&attributes);
  run(context, 0);
  for (int i = 1; i < parts; ++i) {
    if (haveAttributes && starts[i - 1].started) {
      pthread_join(starts[i - 1].thread, nullptr);
    } else {
      run(context, i);
    }
  }
}

}  // namespace os
