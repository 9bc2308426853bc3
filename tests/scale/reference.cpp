/*
 * Computes the expected result of a filtered scale by building a list of normalised weights for
 * each output position and summing source samples with it, first along the rows and then down the
 * columns. When alpha is in use, colour is multiplied by its alpha weight before the two passes
 * and divided by the filtered weight after them, so the passes themselves treat all channels
 * alike. Nothing is clamped to the sample range or rounded, which leaves that to the caller.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>

#include "platform/gbmhelp/kernels.h"

namespace scaletest {
namespace {

// w[t] is the weight of source sample first + t.
struct Weights {
  int first;
  std::vector<double> w;
};

// Each output sample's taps over the whole source axis.
std::vector<Weights> axisWeights(int in, int out, int filter) {
  // The result is dereferenced at once, so the filter must be one the library has a kernel for.
  const gbmhelp::KernelDef& kernel = *gbmhelp::kernelForFilter(filter);
  std::vector<Weights> all(out);
  // An unchanged axis bypasses the kernel, since a smoothing kernel would blur it even at scale 1.
  if (in == out) {
    for (int i = 0; i < out; ++i) all[i] = {i, {1.0}};
    return all;
  }
  const double scale = static_cast<double>(in) / out;
  // When shrinking, the kernel is widened to cover all the source samples that merge into one;
  // when enlarging, it keeps its own width.
  const double stretch = std::max(1.0, scale);
  // The extra 2 makes the window generous. Taps outside the support get weight 0 and change
  // nothing.
  const double reach = kernel.support * stretch + 2;
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    // Taps beyond either end of the axis are dropped, and the division by the sum makes up for
    // their missing weight.
    const int lo = std::max(0, static_cast<int>(std::floor(centre - reach)));
    const int hi = std::min(in - 1, static_cast<int>(std::ceil(centre + reach)));
    Weights& wt = all[i];
    wt.first = lo;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      // The distance of the centres, in kernel units, as one division of exact integers, so
      // that a tap exactly at the edge of the box kernel falls the same way as in the library.
      const double distance = static_cast<double>((2 * static_cast<long long>(j) + 1) * out -
                                                  (2 * static_cast<long long>(i) + 1) * in) /
                              (2.0 * std::max(in, out));
      // Going from 4 samples to 2, output 0 and source 0 give (1 * 2 - 1 * 4) / 8 = -0.25: half a
      // source pel, halved again by the stretch of 2.
      wt.w.push_back(kernel.weight(distance));
      sum += wt.w.back();
    }
    for (double& w : wt.w) w /= sum;
  }
  return all;
}

Samples horizontal(const Samples& in, int dw, int filter) {
  Samples out{dw, in.h, in.channels,
              std::vector<double>(static_cast<std::size_t>(dw) * in.h * in.channels)};
  const auto weights = axisWeights(in.w, dw, filter);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < dw; ++x) {
      for (int c = 0; c < in.channels; ++c) {
        double s = 0;
        for (std::size_t t = 0; t < weights[x].w.size(); ++t) {
          s += weights[x].w[t] * in.at(weights[x].first + static_cast<int>(t), y, c);
        }
        out.at(x, y, c) = s;
      }
    }
  }
  return out;
}

Samples vertical(const Samples& in, int dh, int filter) {
  Samples out{in.w, dh, in.channels,
              std::vector<double>(static_cast<std::size_t>(in.w) * dh * in.channels)};
  const auto weights = axisWeights(in.h, dh, filter);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int c = 0; c < in.channels; ++c) {
        double s = 0;
        for (std::size_t t = 0; t < weights[y].w.size(); ++t) {
          s += weights[y].w[t] * in.at(x, weights[y].first + static_cast<int>(t), c);
        }
        out.at(x, y, c) = s;
      }
    }
  }
  return out;
}

// Keeps the weight above zero, so colour under zero alpha can be recovered after filtering and the
// division is never by 0.
constexpr double kAlphaFloor = 0x1p-40;

}  // namespace

Samples referenceScale(const Samples& in, int dw, int dh, int filter, double alphaMax) {
  Samples work = in;
  const int alpha = in.channels - 1;
  if (alphaMax > 0) {
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) {
        const double factor = in.at(x, y, alpha) / alphaMax + kAlphaFloor;
        for (int c = 0; c < alpha; ++c) work.at(x, y, c) *= factor;
      }
    }
  }
  Samples out = vertical(horizontal(work, dw, filter), dh, filter);
  if (alphaMax > 0) {
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        const double a = out.at(x, y, alpha);
        // Kernels with negative lobes can push alpha below 0, so it is held at 0 to keep the
        // divisor positive.
        const double factor = std::max(a / alphaMax, 0.0) + kAlphaFloor;
        // An alpha of 0.3 gives black, whereas one of exactly 0.0 keeps its recovered colour.
        const bool black = a < 0.5 && a != 0.0;
        for (int c = 0; c < alpha; ++c) out.at(x, y, c) = black ? 0.0 : out.at(x, y, c) / factor;
      }
    }
  }
  return out;
}

}  // namespace scaletest
