// The separable resampling engine behind filteredScaleGray and filteredScaleColour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/passes.h"

namespace gbmhelp {

struct SourceImage {
  const std::uint8_t* data;
  std::int32_t width;
  std::int32_t height;
  std::size_t stride;
};

struct OutputImage {
  std::uint8_t* data;
  std::int32_t width;
  std::int32_t height;
  std::size_t stride;
};

// The sample layouts the engine resamples.
enum class Layout { Gray8, Bgr8, Bgr16, Bgra8, Bgra16 };

// Resamples `src` into `dst` with `kernel`; false when there is no memory.
bool resample(const SourceImage& src, const OutputImage& dst, Layout layout,
              const KernelDef& kernel);

// The implementation of the passes that calls use (the vector one unless a test chose the plain).
const PassKernels& activePassKernels();

}  // namespace gbmhelp
