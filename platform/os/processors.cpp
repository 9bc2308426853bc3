// The processors a process may use and those idle, from the kernel's affinity mask and its count
// of runnable threads.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/os/workers.h"

namespace os {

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

}  // namespace os
