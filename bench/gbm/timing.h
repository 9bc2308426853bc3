// Timing for the image-file library's benchmarks. Every timed call answers whether it succeeded,
// and one that did not stops the benchmark (CallFailed): a call that fails early would otherwise
// be printed as a fast one.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

// A timed call failed; what() names it.
struct CallFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A timed call: true when it succeeded.
using Call = std::function<bool()>;

// The milliseconds of one call of `work`; CallFailed naming `what` when it fails.
inline double msOf(const std::string& what, const Call& work) {
  const auto start = std::chrono::steady_clock::now();
  const bool succeeded = work();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!succeeded) throw CallFailed(what);
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The best of `rounds` calls.
inline double bestMs(int rounds, const std::string& what, const Call& work) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) best = std::min(best, msOf(what, work));
  return best;
}

// The best times of `ours` and `theirs`, called in turns so that both see the same machine.
inline std::pair<double, double> bestOfTurns(int rounds, const std::string& oursWhat, const Call& ours,
                                             const std::string& theirsWhat, const Call& theirs) {
  double bestOurs = 1e300, bestTheirs = 1e300;
  for (int i = 0; i < rounds; ++i) {
    bestOurs = std::min(bestOurs, msOf(oursWhat, ours));
    bestTheirs = std::min(bestTheirs, msOf(theirsWhat, theirs));
  }
  return {bestOurs, bestTheirs};
}

}  // namespace bench
