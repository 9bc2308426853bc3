// The filter kernels, checked against what follows from their definitions: their values at 0 and at
// the integers, symmetry, the reach of their support, their integral, and the shape of each family.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/kernels.h"

namespace {

using gbmhelp::KernelDef;

const KernelDef& kernelOf(ScaleFilter filter) {
  const KernelDef* kernel = gbmhelp::kernelForFilter(static_cast<std::int32_t>(filter));
  EXPECT_NE(kernel, nullptr);
  return *kernel;
}

// A Mitchell-Netravali cubic with parameters B and C is 1 - B/3 at 0 and B/6 at 1, whatever C.
constexpr double cubicAtZero(double b) { return 1.0 - b / 3.0; }
constexpr double cubicAtOne(double b) { return b / 6.0; }

constexpr double kGaussianSigma = 0.5;

// What a kernel's definition makes it.
enum class Family {
  Smoothing,      // sums to 1 over the integers wherever the grid lies, but blurs the samples
  Interpolating,  // the same, and passes through the samples: 1 at 0, 0 at the other integers
  WindowedSinc,   // interpolating, with three lobes, summing to 1 over the integers only nearly
  Gaussian,       // neither
};

struct Facts {
  ScaleFilter filter;
  Family family;
  double atZero;
  double atHalf;  // NAN where the definition gives no simple value
  double atOne;
  double integral;  // over the support
  double integralTolerance;
};

// A windowed sinc gives up a little of its integral of 1 to the window.
constexpr double kWindowedSinc = 0.005;
constexpr double kExact = 1e-9;

const Facts kFacts[] = {
    {ScaleFilter::Box, Family::Interpolating, 1, NAN, 0, 1, kExact},
    {ScaleFilter::Triangle, Family::Interpolating, 1, 0.5, 0, 1, kExact},
    {ScaleFilter::Bell, Family::Smoothing, 0.75, 0.5, 0.125, 1, kExact},
    // The cubic B-spline is 2/3 at 0 and 1/6 at 1.
    {ScaleFilter::BSpline, Family::Smoothing, cubicAtZero(1), NAN, cubicAtOne(1), 1, kExact},
    {ScaleFilter::Mitchell, Family::Smoothing, cubicAtZero(1.0 / 3), NAN, cubicAtOne(1.0 / 3), 1,
     kExact},
    {ScaleFilter::Lanczos, Family::WindowedSinc, 1, NAN, 0, 1, kWindowedSinc},
    {ScaleFilter::Blackman, Family::WindowedSinc, 1, NAN, 0, 1, kWindowedSinc},
    {ScaleFilter::CatmullRom, Family::Interpolating, cubicAtZero(0), NAN, cubicAtOne(0), 1, kExact},
    {ScaleFilter::Quadratic, Family::Interpolating, 1, 0.5, 0, 1, kExact},
    // Not normalised: exp(-x^2 / (2 sigma^2)) integrates to sigma sqrt(2 pi), less the tails
    // beyond 4 sigma; the weights of every output pel are normalised anyway.
    {ScaleFilter::Gaussian, Family::Gaussian, 1, std::exp(-0.5),
     std::exp(-1 / (2 * kGaussianSigma * kGaussianSigma)),
     kGaussianSigma * std::sqrt(2 * std::numbers::pi) * std::erf(4 / std::sqrt(2.0)), 1e-6},
    {ScaleFilter::Kaiser, Family::WindowedSinc, 1, NAN, 0, 1, kWindowedSinc},
};

bool anyKernel(const Facts&) { return true; }
bool interpolates(const Facts& f) {
  return f.family == Family::Interpolating || f.family == Family::WindowedSinc;
}
bool sumsToOne(const Facts& f) {
  return f.family == Family::Interpolating || f.family == Family::Smoothing;
}
bool isWindowedSinc(const Facts& f) { return f.family == Family::WindowedSinc; }

// Runs `check` on the kernel of every row that `wanted` selects, traced by its filter id.
template <typename Check>
void forKernels(bool (*wanted)(const Facts&), Check check) {
  for (const Facts& f : kFacts) {
    if (!wanted(f)) continue;
    SCOPED_TRACE("filter " + std::to_string(static_cast<int>(f.filter)));
    check(kernelOf(f.filter), f);
  }
}

// The midpoint rule over the support, in steps fine enough for every kernel's curvature.
double integralOverSupport(const KernelDef& k) {
  constexpr int kSteps = 60000;
  const double step = 2 * k.support / kSteps;
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) sum += k.weight(-k.support + (i + 0.5) * step);
  return sum * step;
}

TEST(Kernels, ValuesThatFollowFromTheirDefinitions) {
  forKernels(anyKernel, [](const KernelDef& k, const Facts& f) {
    EXPECT_NEAR(k.weight(0), f.atZero, 1e-12);
    if (!std::isnan(f.atHalf)) {
      EXPECT_NEAR(k.weight(0.5), f.atHalf, 1e-12);
    }
    EXPECT_NEAR(k.weight(1), f.atOne, 1e-12);
    EXPECT_NEAR(k.weight(-1), f.atOne, 1e-12);
    EXPECT_NEAR(integralOverSupport(k), f.integral, f.integralTolerance);
  });
}

TEST(Kernels, InterpolatingKernelsAreOneAtZeroAndZeroAtTheOtherIntegers) {
  forKernels(interpolates, [](const KernelDef& k, const Facts&) {
    EXPECT_NEAR(k.weight(0), 1, 1e-12);
    for (int n = 1; n <= 4; ++n) {
      EXPECT_NEAR(k.weight(n), 0, 1e-12) << n;
      EXPECT_NEAR(k.weight(-n), 0, 1e-12) << -n;
    }
  });
}

// Kernels that sum to 1 over the integers, wherever the sampling grid lies, keep a flat area flat
// before any normalisation.
TEST(Kernels, SplinesAndCubicsArePartitionsOfUnity) {
  forKernels(sumsToOne, [](const KernelDef& k, const Facts&) {
    for (double x = 0; x < 1; x += 0.0625) {
      double sum = 0;
      for (int n = -4; n <= 4; ++n) sum += k.weight(x + n);
      EXPECT_NEAR(sum, 1, 1e-12) << "at " << x;
    }
  });
}

// Every kernel is even, zero from its support on and not zero just inside it (so the support is
// neither short nor long of the kernel), and continuous inside it: each piece of a piecewise
// kernel meets the next.
TEST(Kernels, SymmetricContinuousAndZeroExactlyBeyondTheSupport) {
  forKernels(anyKernel, [](const KernelDef& k, const Facts& f) {
    const double s = k.support;
    constexpr double kStep = 1e-4;
    double previous = k.weight(-s + kStep);
    for (double x = -s + 2 * kStep; x < s - kStep; x += kStep) {
      const double w = k.weight(x);
      ASSERT_LE(std::fabs(w - previous), 1e-3) << "jump at " << x;
      ASSERT_EQ(w, k.weight(-x)) << "asymmetric at " << x;
      previous = w;
    }
    EXPECT_NE(k.weight(s - 0.01), 0);
    EXPECT_NE(k.weight(-s + 0.01), 0);
    for (double beyond : {s, s + 0.01, s + 1, 100.0}) {
      EXPECT_EQ(k.weight(beyond), 0) << beyond;
      // The box is half open, 1 on [-1/2, 1/2): each source pel falls into exactly one output pel.
      if (f.filter != ScaleFilter::Box || beyond != s) {
        EXPECT_EQ(k.weight(-beyond), 0) << -beyond;
      }
    }
  });
  EXPECT_EQ(kernelOf(ScaleFilter::Box).weight(-0.5), 1);
}

// Three lobes: a windowed sinc is positive within 1 of its centre, then alternates in sign from
// one integer to the next up to its support of 3.
TEST(Kernels, WindowedSincsHaveThreeLobes) {
  forKernels(isWindowedSinc, [](const KernelDef& k, const Facts&) {
    EXPECT_EQ(k.support, 3);
    for (double x = 0.05; x < 3; x += 0.1) {
      const double sign = static_cast<int>(x) % 2 == 0 ? 1 : -1;
      EXPECT_GT(sign * k.weight(x), 0) << "at " << x;
    }
  });
}

}  // namespace
