// Worker threads of the scalers: started and joined within one call, none kept between calls.
#pragma once

#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace gbmhelp {

// The number of processors this process may run on (its CPU affinity), at least 1.
int availableProcessors();

// The number of workers for a job of `work` units (one unit being about one multiply-add) split
// into at most `maxParts` parts: as many as the processors allow, but none beyond the calling
// thread for small jobs, so that they do not pay for starting threads.
int workerCount(double work, std::int64_t maxParts);

// Runs task(i) for every i below `parts`, part 0 on the calling thread and the others on new
// threads, and returns when all are done. A thread that can't be started runs its part on the
// calling thread instead.
template <class Task>
void runParts(int parts, const Task& task) {
  std::vector<std::thread> threads;
  std::vector<int> inlineParts;
  threads.reserve(parts > 1 ? parts - 1 : 0);
  for (int i = 1; i < parts; ++i) {
    try {
      threads.emplace_back([&task, i] { task(i); });
    } catch (const std::system_error&) {
      inlineParts.push_back(i);
    }
  }
  task(0);
  for (int i : inlineParts) task(i);
  for (std::thread& t : threads) t.join();
}

}  // namespace gbmhelp
