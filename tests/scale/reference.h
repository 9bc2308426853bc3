// A slow double-precision model of the filtered scalers, written from the kernels' definitions:
// every output sample is the normalised sum of kernel-weighted source samples, with no fixed
// point, no tables shared with the library and no rounding until the end.
#pragma once

#include <cstdint>
#include <vector>

namespace scaletest {

// Images as plain sample arrays: h rows of w pels of `channels` samples, row 0 first.
struct Samples {
  int w = 0;
  int h = 0;
  int channels = 0;
  std::vector<double> v;
  double& at(int x, int y, int c) {
    return v[(static_cast<std::size_t>(y) * w + x) * channels + c];
  }
  double at(int x, int y, int c) const {
    return v[(static_cast<std::size_t>(y) * w + x) * channels + c];
  }
};

// The kernel of filter id 1 to 11 at distance x, and its support.
double referenceKernel(int filter, double x);
double referenceSupport(int filter);

// Resamples each channel with the filter (an axis of unchanged size is copied). With
// `alphaMax` > 0 the last channel is alpha and colour is weighted by alpha / alphaMax + 2^-40,
// the weighting the library documents, and a pel whose alpha rounds to 0 without being exactly 0
// is black. Results are exact (unrounded) samples.
Samples referenceScale(const Samples& in, int dw, int dh, int filter, double alphaMax);

}  // namespace scaletest
