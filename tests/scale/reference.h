// A slow double-precision model of the filtered scalers: every output sample is the normalised sum
// of kernel-weighted source samples over the whole window, with no fixed point, no weight tables
// or windows shared with the library and no rounding until the end. The kernels themselves are the
// library's (kernel_test checks them against their definitions): what the model checks is the
// resampling machinery around them.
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

// Resamples each channel with the filter (an axis of unchanged size is copied). With
// `alphaMax` > 0 the last channel is alpha and colour is weighted by alpha / alphaMax + 2^-40,
// the weighting the library documents, and a pel whose alpha rounds to 0 without being exactly 0
// is black. Results are exact (unrounded) samples.
Samples referenceScale(const Samples& in, int dw, int dh, int filter, double alphaMax);

}  // namespace scaletest
