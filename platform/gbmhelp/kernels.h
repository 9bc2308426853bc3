// The filter kernels of the scalers and the per-axis weight tables built from them.
#pragma once

#include <cstdint>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/gbmscale.h"

namespace gbmhelp {

// One filter: its id, the kernel's name, its kernel as a function of the distance in source pels
// (in stretched units when reducing), and the distance beyond which the kernel is 0.
struct KernelDef {
  ScaleFilter filter;
  const char* name;
  double support;
  double (*weight)(double x);
};

// The kernel of a filter id of gbmscale.h, or null for an id outside ScaleFilter::Box to
// kLastScaleFilter.
const KernelDef* kernelForFilter(std::int32_t filter);

// The taps of one axis, resampled from `inSize` to `outSize` pels. Every output pel has a window
// of the same `taps` consecutive source pels starting at first[i]; windows lie inside the source,
// their weights are normalised to a sum of 1, and taps beyond the kernel's reach have weight 0.
// The window starts never decrease from one output pel to the next.
struct AxisTaps {
  std::int32_t inSize = 0;
  std::int32_t outSize = 0;
  std::int32_t taps = 0;
  Buffer<std::int32_t> first;  // outSize entries
  Buffer<double> weights;      // outSize × taps entries
};

// Builds the taps for resampling with `kernel`, or for a plain copy when the sizes are equal.
// False when there is no memory for the tables.
bool buildAxisTaps(std::int32_t inSize, std::int32_t outSize, const KernelDef& kernel,
                   AxisTaps& axis);

}  // namespace gbmhelp
