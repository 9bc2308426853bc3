// The processors a process may use on Windows, from its affinity mask (the processor group it runs
// in: at most 64).
#include <windows.h>

#include <algorithm>
#include <bit>

#include "platform/os/workers.h"

namespace os {

int availableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  return std::max(1, std::popcount(static_cast<unsigned long long>(process)));
}

// Windows keeps no count of runnable threads that a process could read cheaply: every processor
// the process may use counts as idle.
int idleProcessors() { return availableProcessors(); }

}  // namespace os
