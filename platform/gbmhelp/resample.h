// The separable resampling engine behind filteredScaleGray and filteredScaleColour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/passes.h"

namespace gbmhelp {

// A source image, or a ring of its rows: with `ringRows` above 0, row j lies in slot
// j % ringRows of `data`, and only the rows that the output rows being made read must be there.
struct SourceImage {
  const std::uint8_t* data;
  std::int32_t width;
  std::int32_t height;
  std::size_t stride;
  std::int32_t ringRows = 0;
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

// The resampling of a source whose rows arrive a few at a time: output rows are made in runs,
// each from the source rows of its windows, with the same arithmetic as resample() and so the
// same bytes.
class RowResampler {
 public:
  RowResampler();
  ~RowResampler();
  RowResampler(const RowResampler&) = delete;
  RowResampler& operator=(const RowResampler&) = delete;

  // Plans a resample of a width x height source into an output of `outWidth` x `outHeight`;
  // false when there is no memory.
  bool plan(std::int32_t width, std::int32_t height, std::int32_t outWidth,
            std::int32_t outHeight, Layout layout, const KernelDef& kernel);
  // The source rows that output row y reads: from firstRow(y) to below endRow(y).
  std::int32_t firstRow(std::int32_t y) const;
  std::int32_t endRow(std::int32_t y) const;
  // Makes output rows [begin, end) of `dst` from `src`, which must hold the rows they read.
  void run(const SourceImage& src, const OutputImage& dst, std::int32_t begin, std::int32_t end);

  struct State;

 private:
  State* state_;
};

// The implementation of the passes that calls use (the vector one unless a test chose the plain).
const PassKernels& activePassKernels();

}  // namespace gbmhelp
