#include "platform/os/workers.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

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

int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int idleProcessors() {
  const int processors = availableProcessors();
  std::FILE* file = std::fopen("/proc/loadavg", "re");
  if (file == nullptr) return processors;
  double averages[3];
  int runnable = 0;
  int threads = 0;
  const int read = std::fscanf(file, "%lf %lf %lf %d/%d", &averages[0], &averages[1], &averages[2],
                               &runnable, &threads);
  std::fclose(file);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (read != 5 || online < 1) return processors;
  // The count is the whole system's and includes the calling thread: this process's share of the
  // idle processors is its share of all of them.
  const double idle = std::max(0.0, static_cast<double>(online - (runnable - 1))) /
                      static_cast<double>(online);
  return std::clamp(static_cast<int>(processors * idle + 0.5), 1, processors);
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
