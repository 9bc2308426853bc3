#include "platform/gbmhelp/fixed_point.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace gbmhelp {
namespace {

constexpr std::int32_t kMaxWeight = std::numeric_limits<std::int16_t>::max();
constexpr double kMaxAccumulator = std::numeric_limits<std::int32_t>::max();
constexpr int kMaxPrecision = 24;
constexpr int kMaxFraction = 7;
constexpr double kSampleMax = 255.0;

// Integer weights of one pass at a given precision, with what the choice of precision needs.
struct Quantized {
  Buffer<std::int32_t> weights;  // outSize × taps
  std::int64_t maxAbsWeight = 0;
  std::int64_t maxAbsSum = 0;  // largest sum of |weight| of one output
  double maxError = 0.0;       // largest sum of |weight / 2^p - exact weight| of one output
};

bool quantize(const AxisTaps& axis, int precision, Quantized& q) {
  const std::size_t taps = axis.taps;
  if (!q.weights.allocate(static_cast<std::size_t>(axis.outSize) * taps)) return false;
  const double unit = std::ldexp(1.0, precision);
  q.maxAbsWeight = q.maxAbsSum = 0;
  q.maxError = 0.0;
  for (std::int32_t i = 0; i < axis.outSize; ++i) {
    const double* w = &axis.weights[i * taps];
    std::int32_t* out = &q.weights[i * taps];
    // Most outputs of a steady scale factor have the same weights as the one before, and the
    // same weights quantize the same.
    if (i > 0 && std::equal(w, w + taps, w - taps)) {
      std::copy(out - taps, out, out);
      continue;
    }
    std::int64_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t t = 0; t < taps; ++t) {
      out[t] = static_cast<std::int32_t>(std::lround(w[t] * unit));
      sum += out[t];
      if (std::abs(out[t]) > std::abs(out[largest])) largest = t;
    }
    out[largest] += static_cast<std::int32_t>(static_cast<std::int64_t>(unit) - sum);
    std::int64_t absSum = 0;
    double error = 0.0;
    for (std::size_t t = 0; t < taps; ++t) {
      absSum += std::abs(out[t]);
      q.maxAbsWeight = std::max<std::int64_t>(q.maxAbsWeight, std::abs(out[t]));
      error += std::fabs(out[t] / unit - w[t]);
    }
    q.maxAbsSum = std::max(q.maxAbsSum, absSum);
    q.maxError = std::max(q.maxError, error);
  }
  return true;
}

// Bounds of one axis's exact weights, which give each pass's precision before quantizing.
struct WeightBounds {
  double maxAbs = 0.0;     // largest |weight|
  double maxAbsSum = 0.0;  // largest sum of |weight| of one output
};

WeightBounds boundsOf(const AxisTaps& axis) {
  WeightBounds b;
  for (std::int32_t i = 0; i < axis.outSize; ++i) {
    const double* w = &axis.weights[static_cast<std::size_t>(i) * axis.taps];
    double sum = 0.0;
    for (std::int32_t t = 0; t < axis.taps; ++t) {
      b.maxAbs = std::max(b.maxAbs, std::fabs(w[t]));
      sum += std::fabs(w[t]);
    }
    b.maxAbsSum = std::max(b.maxAbsSum, sum);
  }
  return b;
}

// Whether weights of precision p can neither leave 16 bits nor let an accumulator, started at the
// rounding constant 2^(p + extraShift - 1), leave 32 bits for inputs up to `inputMax`.
bool fits(std::int64_t maxAbsWeight, std::int64_t maxAbsSum, int precision, int extraShift,
          double inputMax) {
  return maxAbsWeight <= kMaxWeight &&
         inputMax * static_cast<double>(maxAbsSum) + std::ldexp(1.0, precision + extraShift) <=
             kMaxAccumulator;
}

// The precision that the exact weights allow; rounding may still push a weight over, which
// quantizeBest checks.
int estimatedPrecision(const WeightBounds& b, int extraShift, double inputMax, int taps) {
  for (int p = kMaxPrecision; p > 0; --p) {
    const double unit = std::ldexp(1.0, p);
    const auto maxAbs = static_cast<std::int64_t>(std::ceil(b.maxAbs * unit));
    const auto maxSum = static_cast<std::int64_t>(std::ceil(b.maxAbsSum * unit)) + taps;
    if (fits(maxAbs, maxSum, p, extraShift, inputMax)) return p;
  }
  return 0;
}

// Quantizes at the estimated precision, lower when rounding made the weights not fit; -1 when
// there is no memory.
int quantizeBest(const AxisTaps& axis, const WeightBounds& b, int extraShift, double inputMax,
                 Quantized& q) {
  for (int p = estimatedPrecision(b, extraShift, inputMax, axis.taps); p >= 0; --p) {
    if (!quantize(axis, p, q)) return -1;
    if (fits(q.maxAbsWeight, q.maxAbsSum, p, extraShift, inputMax)) return p;
  }
  return 0;  // not reached: weights of at most 1 in magnitude always fit at precision 0
}

// Bound on the summed rounding error of one window's weights at precision p, for inputs up to 1.
double roundingBound(int taps, int precision) { return taps * std::ldexp(0.5, -precision); }

bool layOutPairs(const AxisTaps& axis, const Quantized& q, std::int32_t pairAlign,
                 PairWeights& out) {
  const std::int32_t pairs = (axis.taps + 1) / 2;
  out.pairs = (pairs + pairAlign - 1) / pairAlign * pairAlign;
  if (!out.weights.allocate(static_cast<std::size_t>(axis.outSize) * out.pairs)) return false;
  for (std::int32_t i = 0; i < axis.outSize; ++i) {
    const std::int32_t* w = &q.weights[static_cast<std::size_t>(i) * axis.taps];
    std::uint32_t* dst = &out.weights[static_cast<std::size_t>(i) * out.pairs];
    for (std::int32_t t = 0; t < axis.taps; ++t) {
      const auto bits = static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[t]));
      dst[t / 2] |= t % 2 == 0 ? bits : bits << 16;
    }
  }
  return true;
}

}  // namespace

bool buildFixedPlan(const AxisTaps& first, std::int32_t pairAlign1, const AxisTaps& second,
                    std::int32_t pairAlign2, FixedPlan& plan) {
  const WeightBounds b1 = boundsOf(first);
  const WeightBounds b2 = boundsOf(second);
  Quantized q1;
  const int p1 = quantizeBest(first, b1, 0, kSampleMax, q1);
  if (p1 < 0) return false;

  // More guard bits make rounding between the passes finer but raise the working values, which
  // lowers the second precision; take the number that makes the error bound smallest.
  int bestFraction = 0;
  double bestError = std::numeric_limits<double>::infinity();
  auto workMaxFor = [&](int f) {
    const double workMax =
        std::ceil(kSampleMax * static_cast<double>(q1.maxAbsSum) / std::ldexp(1.0, p1 - f)) + 1.0;
    // Working values saturate at 16 bits; only kernels far wilder than any of ours get there.
    return std::min<double>(workMax, kMaxWeight);
  };
  for (int f = 0; f <= std::min(kMaxFraction, p1); ++f) {
    if (f > 0 && workMaxFor(f) >= kMaxWeight) break;
    const int p2 = estimatedPrecision(b2, f, workMaxFor(f), second.taps);
    const double error = b2.maxAbsSum * (q1.maxError * kSampleMax + std::ldexp(0.5, -f)) +
                         roundingBound(second.taps, p2) * workMaxFor(f) / std::ldexp(1.0, f);
    if (error <= bestError) {
      bestError = error;
      bestFraction = f;
    }
  }
  Quantized q2;
  const double workMax = workMaxFor(bestFraction);
  const int p2 = quantizeBest(second, b2, bestFraction, workMax, q2);
  if (p2 < 0) return false;
  plan.fraction = bestFraction;
  plan.shift1 = p1 - bestFraction;
  plan.shift2 = p2 + bestFraction;
  plan.errorBound = static_cast<double>(q2.maxAbsSum) / std::ldexp(1.0, p2) *
                        (q1.maxError * kSampleMax + std::ldexp(0.5, -bestFraction)) +
                    q2.maxError * workMax / std::ldexp(1.0, bestFraction);
  return layOutPairs(first, q1, pairAlign1, plan.pass1) &&
         layOutPairs(second, q2, pairAlign2, plan.pass2);
}

}  // namespace gbmhelp
