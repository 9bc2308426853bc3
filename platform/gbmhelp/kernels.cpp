#include "platform/gbmhelp/kernels.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <numeric>

#include "platform/gbmhelp/gbmscale.h"

namespace gbmhelp {
namespace {

using std::numbers::pi;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = pi * x;
  return std::sin(px) / px;
}

// Mitchell-Netravali family of cubics with parameters b and c.
double cubic(double x, double b, double c) {
  const double ax = std::fabs(x);
  if (ax < 1.0) {
    return ((12.0 - 9.0 * b - 6.0 * c) * ax * ax * ax + (-18.0 + 12.0 * b + 6.0 * c) * ax * ax +
            (6.0 - 2.0 * b)) /
           6.0;
  }
  if (ax < 2.0) {
    return ((-b - 6.0 * c) * ax * ax * ax + (6.0 * b + 30.0 * c) * ax * ax +
            (-12.0 * b - 48.0 * c) * ax + (8.0 * b + 24.0 * c)) /
           6.0;
  }
  return 0.0;
}

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

constexpr double kLobes = 3.0;
constexpr double kGaussianSigma = 0.5;
constexpr double kGaussianSupport = 4.0 * kGaussianSigma;
constexpr double kKaiserBeta = 6.5;

double box(double x) { return x >= -0.5 && x < 0.5 ? 1.0 : 0.0; }

double triangle(double x) {
  const double ax = std::fabs(x);
  return ax < 1.0 ? 1.0 - ax : 0.0;
}

double bell(double x) {
  const double ax = std::fabs(x);
  if (ax < 0.5) return 0.75 - ax * ax;
  if (ax < 1.5) return 0.5 * (ax - 1.5) * (ax - 1.5);
  return 0.0;
}

double bSpline(double x) { return cubic(x, 1.0, 0.0); }
double mitchell(double x) { return cubic(x, 1.0 / 3.0, 1.0 / 3.0); }
double catmullRom(double x) { return cubic(x, 0.0, 0.5); }

double lanczos(double x) { return std::fabs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

double blackman(double x) {
  if (std::fabs(x) >= kLobes) return 0.0;
  const double t = pi * x / kLobes;
  return sinc(x) * (0.42 + 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t));
}

// Dodgson's interpolating quadratic (his r = 1): passes through the samples, unlike Bell.
double quadratic(double x) {
  const double ax = std::fabs(x);
  if (ax < 0.5) return 1.0 - 2.0 * ax * ax;
  if (ax < 1.5) return ax * ax - 2.5 * ax + 1.5;
  return 0.0;
}

double gaussian(double x) {
  return std::fabs(x) < kGaussianSupport
             ? std::exp(-x * x / (2.0 * kGaussianSigma * kGaussianSigma))
             : 0.0;
}

double kaiser(double x) {
  if (std::fabs(x) >= kLobes) return 0.0;
  const double t = x / kLobes;
  return sinc(x) * besselI0(kKaiserBeta * std::sqrt(1.0 - t * t)) / besselI0(kKaiserBeta);
}

// Indexed by filter id - 1; the only place that knows the kernels.
constexpr KernelDef kKernels[] = {
    {ScaleFilter::Box, "box", 0.5, box},
    {ScaleFilter::Triangle, "triangle", 1.0, triangle},
    {ScaleFilter::Bell, "bell", 1.5, bell},
    {ScaleFilter::BSpline, "bspline", 2.0, bSpline},
    {ScaleFilter::Mitchell, "mitchell", 2.0, mitchell},
    {ScaleFilter::Lanczos, "lanczos", kLobes, lanczos},
    {ScaleFilter::Blackman, "blackman", kLobes, blackman},
    {ScaleFilter::CatmullRom, "catmullrom", 2.0, catmullRom},
    {ScaleFilter::Quadratic, "quadratic", 1.5, quadratic},
    {ScaleFilter::Gaussian, "gaussian", kGaussianSupport, gaussian},
    {ScaleFilter::Kaiser, "kaiser", kLobes, kaiser},
};

constexpr bool everyIdHasItsRow() {
  if (std::size(kKernels) != static_cast<std::size_t>(kLastScaleFilter)) return false;
  for (std::size_t i = 0; i < std::size(kKernels); ++i) {
    if (static_cast<std::size_t>(kKernels[i].filter) != i + 1) return false;
  }
  return true;
}
static_assert(everyIdHasItsRow(), "kKernels holds the filters in id order, one row each");

// Where the centres of an axis's pels lie relative to each other, in exact integers: output pel
// i is centred on source position (2i + 1) * in / (2 * out), so the distance of source pel j's
// centre from it, in kernel units, is ((2j + 1) * out - (2i + 1) * in) / (2 * max(in, out)).
// Computing it as one rounded division of exact integers makes it the same double for every
// (i, j) at the same true distance, so that windows repeating along the axis get the same
// weights, and so that window bounds and weights agree on which taps lie within the support.
struct AxisGeometry {
  std::int64_t in;
  std::int64_t out;
  double denominator;

  double distance(std::int32_t i, std::int32_t j) const {
    // 128 bits: for the largest sizes the products reach 2^63.
    const __int128 numerator = static_cast<__int128>(2 * static_cast<std::int64_t>(j) + 1) * out -
                               static_cast<__int128>(2 * static_cast<std::int64_t>(i) + 1) * in;
    return static_cast<double>(numerator) / denominator;
  }
  // Where output pel i's centre lies, in source pels; only a first guess for the window.
  double centre(std::int32_t i) const { return (i + 0.5) * static_cast<double>(in) / out; }
  double stretch() const { return std::max(1.0, static_cast<double>(in) / out); }
};

struct Window {
  std::int32_t lo;
  std::int32_t hi;  // inclusive
};

// The source pels within the kernel's support of output pel i, cut to the image.
Window supportWindow(const AxisGeometry& g, std::int32_t i, double support) {
  const auto last = static_cast<double>(g.in - 1);
  const double reach = support * g.stretch();
  const double centre = g.centre(i);
  auto j = static_cast<std::int32_t>(std::clamp(std::floor(centre - 0.5 - reach), 0.0, last));
  while (j < last && g.distance(i, j) < -support) ++j;
  while (j > 0 && g.distance(i, j - 1) >= -support) --j;
  auto k = static_cast<std::int32_t>(std::clamp(std::ceil(centre - 0.5 + reach), 0.0, last));
  while (k > j && g.distance(i, k) > support) --k;
  while (k < last && g.distance(i, k + 1) <= support) ++k;
  return {j, k};
}

bool buildCopy(std::int32_t size, AxisTaps& axis) {
  axis.taps = 1;
  if (!axis.first.allocate(size) || !axis.weights.allocate(size)) return false;
  for (std::int32_t i = 0; i < size; ++i) {
    axis.first[i] = i;
    axis.weights[i] = 1.0;
  }
  return true;
}

}  // namespace

const KernelDef* kernelForFilter(std::int32_t filter) {
  if (filter < 1 || filter > static_cast<std::int32_t>(std::size(kKernels))) return nullptr;
  return &kKernels[filter - 1];
}

bool buildAxisTaps(std::int32_t inSize, std::int32_t outSize, const KernelDef& kernel,
                   AxisTaps& axis) {
  axis.inSize = inSize;
  axis.outSize = outSize;
  if (inSize == outSize) return buildCopy(inSize, axis);

  const AxisGeometry g{inSize, outSize, 2.0 * std::max(inSize, outSize)};
  Buffer<Window> windows;
  if (!windows.allocate(outSize)) return false;
  // Output pels `period` apart lie `step` source pels apart, at the same distances from their
  // taps: a window that neither edge cuts is the one `period` pels before it, moved by `step`.
  const std::int32_t period = outSize / std::gcd(inSize, outSize);
  const std::int32_t step = inSize / std::gcd(inSize, outSize);
  // Every window has the length of the longest, so that the passes run one loop shape.
  std::int32_t taps = 1;
  for (std::int32_t i = 0; i < outSize; ++i) {
    const Window* before = i >= period ? &windows[i - period] : nullptr;
    if (before != nullptr && before->lo > 0 && before->hi < inSize - 1 - step) {
      windows[i] = {before->lo + step, before->hi + step};
    } else {
      windows[i] = supportWindow(g, i, kernel.support);
    }
    taps = std::max(taps, windows[i].hi - windows[i].lo + 1);
  }
  axis.taps = taps;
  if (!axis.first.allocate(outSize) ||
      !axis.weights.allocate(static_cast<std::size_t>(outSize) * taps)) {
    return false;
  }
  // Where neither window is cut by the edges, the weights are those `period` pels before.
  for (std::int32_t i = 0; i < outSize; ++i) {
    const Window w = windows[i];
    // Windows near the end are moved back inside the image; the extra taps get weight 0.
    const std::int32_t start = std::min(w.lo, inSize - taps);
    axis.first[i] = start;
    double* row = &axis.weights[static_cast<std::size_t>(i) * taps];
    const std::size_t back = static_cast<std::size_t>(period) * taps;
    if (i >= period && start == w.lo && axis.first[i - period] == windows[i - period].lo &&
        windows[i - period].lo + step == w.lo && windows[i - period].hi + step == w.hi) {
      std::copy(row - back, row - back + taps, row);
      continue;
    }
    double sum = 0.0;
    for (std::int32_t t = 0; t < taps; ++t) {
      const std::int32_t j = start + t;
      row[t] = j >= w.lo && j <= w.hi ? kernel.weight(g.distance(i, j)) : 0.0;
      sum += row[t];
    }
    for (std::int32_t t = 0; t < taps; ++t) row[t] /= sum;
  }
  return true;
}

}  // namespace gbmhelp
