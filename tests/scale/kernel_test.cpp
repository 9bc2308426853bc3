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

struct Facts {
  ScaleFilter filter;
  double atZero;
  double atHalf;   // NAN where the definition gives no simple value
  double atOne;
  double integral;  // over the support
  double integralTolerance;
};

// A windowed sinc gives up a little of its integral of 1 to the window.
constexpr double kWindowedSinc = 0.005;
constexpr double kExact = 1e-9;

const Facts kFacts[] = {
    {ScaleFilter::Box, 1, NAN, 0, 1, kExact},
    {ScaleFilter::Triangle, 1, 0.5, 0, 1, kExact},
    {ScaleFilter::Bell, 0.75, 0.5, 0.125, 1, kExact},
    {ScaleFilter::BSpline, cubicAtZero(1), NAN, cubicAtOne(1), 1, kExact},  // 2/3 and 1/6
    {ScaleFilter::Mitchell, cubicAtZero(1.0 / 3), NAN, cubicAtOne(1.0 / 3), 1, kExact},
    {ScaleFilter::Lanczos, 1, NAN, 0, 1, kWindowedSinc},
    {ScaleFilter::Blackman, 1, NAN, 0, 1, kWindowedSinc},
    {ScaleFilter::CatmullRom, cubicAtZero(0), NAN, cubicAtOne(0), 1, kExact},
    {ScaleFilter::Quadratic, 1, 0.5, 0, 1, kExact},
    // Not normalised: exp(-x^2 / (2 sigma^2)) integrates to sigma sqrt(2 pi), less the tails
    // beyond 4 sigma; the weights of every output pel are normalised anyway.
    {ScaleFilter::Gaussian, 1, std::exp(-0.5), std::exp(-1 / (2 * kGaussianSigma * kGaussianSigma)),
     kGaussianSigma * std::sqrt(2 * std::numbers::pi) * std::erf(4 / std::sqrt(2.0)), 1e-6},
    {ScaleFilter::Kaiser, 1, NAN, 0, 1, kWindowedSinc},
};

std::string nameOf(ScaleFilter filter) {
  return "filter " + std::to_string(static_cast<int>(filter));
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
  for (const Facts& f : kFacts) {
    SCOPED_TRACE(nameOf(f.filter));
    const KernelDef& k = kernelOf(f.filter);
    EXPECT_NEAR(k.weight(0), f.atZero, 1e-12);
    if (!std::isnan(f.atHalf)) {
      EXPECT_NEAR(k.weight(0.5), f.atHalf, 1e-12);
    }
    EXPECT_NEAR(k.weight(1), f.atOne, 1e-12);
    EXPECT_NEAR(k.weight(-1), f.atOne, 1e-12);
    EXPECT_NEAR(integralOverSupport(k), f.integral, f.integralTolerance);
  }
}

TEST(Kernels, InterpolatingKernelsAreOneAtZeroAndZeroAtTheOtherIntegers) {
  for (ScaleFilter filter : {ScaleFilter::Box, ScaleFilter::Triangle, ScaleFilter::CatmullRom,
                             ScaleFilter::Quadratic, ScaleFilter::Lanczos, ScaleFilter::Blackman,
                             ScaleFilter::Kaiser}) {
    SCOPED_TRACE(nameOf(filter));
    const KernelDef& k = kernelOf(filter);
    EXPECT_NEAR(k.weight(0), 1, 1e-12);
    for (int n = 1; n <= 4; ++n) {
      EXPECT_NEAR(k.weight(n), 0, 1e-12) << n;
      EXPECT_NEAR(k.weight(-n), 0, 1e-12) << -n;
    }
  }
}

// Kernels that sum to 1 over the integers, wherever the sampling grid lies, keep a flat area flat
// before any normalisation; the windowed sincs and the Gaussian do so only nearly.
TEST(Kernels, SplinesAndCubicsArePartitionsOfUnity) {
  for (ScaleFilter filter : {ScaleFilter::Box, ScaleFilter::Triangle, ScaleFilter::Bell,
                             ScaleFilter::BSpline, ScaleFilter::Mitchell, ScaleFilter::CatmullRom,
                             ScaleFilter::Quadratic}) {
    SCOPED_TRACE(nameOf(filter));
    const KernelDef& k = kernelOf(filter);
    for (double x = 0; x < 1; x += 0.0625) {
      double sum = 0;
      for (int n = -4; n <= 4; ++n) sum += k.weight(x + n);
      EXPECT_NEAR(sum, 1, 1e-12) << "at " << x;
    }
  }
}

// Every kernel is even, zero from its support on and not zero just inside it (so the support is
// neither short nor long of the kernel), and continuous inside it: each piece of a piecewise
// kernel meets the next.
TEST(Kernels, SymmetricContinuousAndZeroExactlyBeyondTheSupport) {
  for (const Facts& f : kFacts) {
    SCOPED_TRACE(nameOf(f.filter));
    const KernelDef& k = kernelOf(f.filter);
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
  }
  EXPECT_EQ(kernelOf(ScaleFilter::Box).weight(-0.5), 1);
}

// Three lobes: a windowed sinc is positive within 1 of its centre, then alternates in sign from
// one integer to the next up to its support of 3.
TEST(Kernels, WindowedSincsHaveThreeLobes) {
  for (ScaleFilter filter : {ScaleFilter::Lanczos, ScaleFilter::Blackman, ScaleFilter::Kaiser}) {
    SCOPED_TRACE(nameOf(filter));
    const KernelDef& k = kernelOf(filter);
    EXPECT_EQ(k.support, 3);
    for (double x = 0.05; x < 3; x += 0.1) {
      const double sign = static_cast<int>(x) % 2 == 0 ? 1 : -1;
      EXPECT_GT(sign * k.weight(x), 0) << "at " << x;
    }
  }
}

}  // namespace
