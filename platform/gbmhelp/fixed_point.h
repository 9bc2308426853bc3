// Fixed-point weights of the 8-bit path.
//
// 8-bit samples are filtered in two passes, each summing products of a 16-bit sample and a 16-bit
// weight in a 32-bit accumulator (two taps per multiply-add instruction on the vector units). The
// first pass reads samples 0..255 and writes a working image of 16-bit values that keep `fraction`
// guard bits below the level, so that rounding between the passes costs at most 2^-(fraction+1)
// of a level; the second pass reads those and rounds to the final 8-bit level.
//
// Each pass's weights are w * 2^precision rounded, their rounding error moved onto the largest
// weight so that every output's weights sum to exactly 2^precision (flat areas stay exact). The
// precision of each pass is the largest for which no weight leaves the 16-bit range and no
// accumulator can leave the 32-bit range for any input; the guard bits are then chosen to make the
// bound on the total error smallest. That bound stays far below half a level, so that every result
// is within 1 level of the exact result rounded, however many taps a window has.
#pragma once

#include <cstdint>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/kernels.h"

namespace gbmhelp {

// One pass's weights, in pairs: the low 16 bits of weights[i * pairs + k] hold the weight of tap
// 2k of output i, the high 16 bits that of tap 2k + 1. Taps beyond the window have weight 0.
struct PairWeights {
  std::int32_t pairs = 0;
  Buffer<std::uint32_t> weights;
};

struct FixedPlan {
  PairWeights pass1;
  PairWeights pass2;
  int fraction = 0;         // guard bits of the working image
  int shift1 = 0;           // right shift (with rounding) that ends pass 1
  int shift2 = 0;           // right shift (with rounding) that ends pass 2
  double errorBound = 0.0;  // bound on the error of a result, in levels, before its final rounding
};

// Converts the taps of the two passes. `pairAlign1` and `pairAlign2` round each pass's pair
// count up to a multiple (for passes that read whole vectors of taps). False when there is no
// memory.
bool buildFixedPlan(const AxisTaps& first, std::int32_t pairAlign1, const AxisTaps& second,
                    std::int32_t pairAlign2, FixedPlan& plan);

// The 16-bit weight of tap 2k (low half) or 2k + 1 (high half) of a pair.
inline std::int32_t lowWeight(std::uint32_t pair) {
  return static_cast<std::int16_t>(pair & 0xFFFFu);
}
inline std::int32_t highWeight(std::uint32_t pair) { return static_cast<std::int16_t>(pair >> 16); }

}  // namespace gbmhelp
