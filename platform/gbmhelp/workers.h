// Worker threads of the scalers: started and joined within one call, none kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

namespace gbmhelp {

// The number of processors this process may run on (its CPU affinity), at least 1.
int availableProcessors();

// The number of workers for a job of `work` units (one unit being about one multiply-add) split
// into at most `maxParts` parts: as many as the processors allow, but none beyond the calling
// thread for small jobs, so that they do not pay for starting threads.
int workerCount(double work, std::int64_t maxParts);

// Runs task(i) for every i in [begin, end): the upper half on a new thread, which splits its
// half the same way, and the lower half here. Starting threads in a tree makes the last one
// start after a few thread starts instead of after all of them. A thread that can't be started
// leaves its half to this thread.
template <class Task>
void runPartRange(int begin, int end, const Task& task) {
  if (end - begin == 1) {
    task(begin);
    return;
  }
  const int middle = begin + (end - begin) / 2;
  std::optional<std::thread> helper;
  try {
    helper.emplace([&task, middle, end] { runPartRange(middle, end, task); });
  } catch (const std::system_error&) {
  }
  runPartRange(begin, middle, task);
  if (helper) {
    helper->join();
  } else {
    runPartRange(middle, end, task);
  }
}

// Runs task(i) for every i below `parts`, part 0 on the calling thread and the others on new
// threads, and returns when all are done.
template <class Task>
void runParts(int parts, const Task& task) {
  runPartRange(0, parts, task);
}

}  // namespace gbmhelp
