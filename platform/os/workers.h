// Worker threads for one call: started and joined within it, none kept between calls.
#pragma once

namespace os {

// The number of processors this process may run on (its CPU affinity), at least 1.
int availableProcessors();

// The processors of availableProcessors() that no other runnable thread is using at this moment,
// at least 1: their number times the share of the system's processors that the kernel's count of
// runnable threads leaves idle. For work that pays for its threads only where they find a
// processor free, such as work done twice to be split.
int idleProcessors();

// Runs run(context, i) for every i below `parts`, part 0 on the calling thread and the others on
// new threads, and returns when all are done. The calling thread starts every worker itself
// before it takes its own part: a worker that starts workers of its own holds them back
// whenever the scheduler leaves it waiting for a processor. A part whose thread can't be
// started is run by the calling thread.
void runPartsWith(int parts, void (*run)(const void* context, int part), const void* context);

template <class Task>
void runParts(int parts, const Task& task) {
  runPartsWith(
      parts, [](const void* context, int part) { (*static_cast<const Task*>(context))(part); },
      &task);
}

}  // namespace os
