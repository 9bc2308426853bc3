#include "platform/gbm/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace gbm {

namespace {

enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

// Each filter subtracts a prediction from every byte. The loops have no branch on the position
// past the first pel, so that the compiler turns them into vector code.
struct Sub {
  static int predict(int a, int, int) { return a; }
};
struct Up {
  static int predict(int, int b, int) { return b; }
};
struct Average {
  static int predict(int a, int b, int) { return (a + b) >> 1; }
};
struct Paeth {
  static int predict(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
  }
};

int magnitude(std::uint8_t v) { return std::abs(static_cast<int>(static_cast<std::int8_t>(v))); }

// Filters the row with `F` into `out` and answers the sum of the magnitudes.
template <class F>
std::uint64_t filterWith(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                         std::size_t pelBytes, std::uint8_t* out) {
  std::uint64_t sum = 0;  // a row of 2^25 bytes may exceed 32 bits
  const std::size_t head = pelBytes < n ? pelBytes : n;
  for (std::size_t i = 0; i < head; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - F::predict(0, above[i], 0));
    sum += magnitude(out[i]);
  }
  for (std::size_t i = head; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(
        row[i] - F::predict(row[i - pelBytes], above[i], above[i - pelBytes]));
    sum += magnitude(out[i]);
  }
  return sum;
}

std::uint64_t magnitudes(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += magnitude(bytes[i]);
  return sum;
}

}  // namespace

void filterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int pelBytes,
                  bool adaptive, std::uint8_t* out, std::uint8_t* scratch) {
  out[0] = kNone;
  std::memcpy(out + 1, row, n);
  if (!adaptive) return;
  const auto p = static_cast<std::size_t>(pelBytes);
  const std::uint64_t sums[] = {
      magnitudes(row, n),
      filterWith<Sub>(row, above, n, p, scratch),
      filterWith<Up>(row, above, n, p, scratch + n),
      filterWith<Average>(row, above, n, p, scratch + 2 * n),
      filterWith<Paeth>(row, above, n, p, scratch + 3 * n),
  };
  int best = kNone;
  for (int f = kSub; f <= kPaeth; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  if (best == kNone) return;
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, scratch + (best - 1) * n, n);
}

}  // namespace gbm
