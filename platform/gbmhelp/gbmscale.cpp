// The filtered scalers' argument checks and the conversion of gray palette images to levels.
#include "platform/gbmhelp/gbmscale.h"

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/linear_light.h"
#include "platform/gbmhelp/resample.h"
#include "platform/gbmhelp/source_rows.h"
#include "platform/gbmhelp/workers.h"

using gbmhelp::Buffer;
using gbmhelp::Layout;

namespace {

// Only the widths have an upper bound; a height just has to be positive.
bool validSizes(std::int32_t sw, std::int32_t sh, std::int32_t dw, std::int32_t dh) {
  return sw >= 1 && sh >= 1 && dw >= 1 && dh >= 1 && sw <= kMaxFilteredWidth &&
         dw <= kMaxFilteredWidth;
}

// Sets `layout` only when it returns true, so callers must not read it after a false.
bool colourLayout(std::int32_t bpp, Layout& layout) {
  switch (bpp) {
    case 24:
      layout = Layout::Bgr8;
      return true;
    case 32:
      layout = Layout::Bgra8;
      return true;
    case 48:
      layout = Layout::Bgr16;
      return true;
    case 64:
      layout = Layout::Bgra16;
      return true;
    default:
      return false;
  }
}

// The source as an image of 8-bit levels, in `storage`; false when there is no memory.
bool levelImage(const std::uint8_t* src, std::int32_t w, std::int32_t h, std::int32_t bpp,
                const std::uint8_t (&levels)[256], Buffer<std::uint8_t>& storage) {
  const std::size_t inStride = gbmRowStride(w, bpp);
  const std::size_t outStride = gbmRowStride(w, 8);
  if (!storage.allocate(static_cast<std::size_t>(h) * outStride)) return false;
  // A lookup costs about a quarter of a multiply-add.
  const int parts = gbmhelp::workerCount(0.25 * static_cast<double>(w) * h, h);
  gbmhelp::runParts(parts, [&](int part) {
    const auto begin = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * part / parts);
    const auto end = static_cast<std::int32_t>(static_cast<std::int64_t>(h) * (part + 1) / parts);
    for (std::int32_t y = begin; y < end; ++y) {
      gbmhelp::levelRow(src + y * inStride, w, bpp, levels, &storage[y * outStride]);
    }
  });
  return true;
}

// The engine a scaler hands its checked arguments to.
using Engine = bool (*)(const gbmhelp::SourceImage&, const gbmhelp::OutputImage&, Layout,
                        const gbmhelp::KernelDef&);

int scaleGray(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::int32_t sbpp,
              const GBMRGB* srcPalette, std::uint8_t* dst, std::int32_t dw, std::int32_t dh,
              GBMRGB* dstPalette, std::int32_t filter, Engine engine) {
  if (src == nullptr || dst == nullptr || srcPalette == nullptr || dstPalette == nullptr ||
      !validSizes(sw, sh, dw, dh)) {
    return ScaleBadArgument;
  }
  if (sbpp != 1 && sbpp != 4 && sbpp != 8) return ScaleBadDepth;
  const gbmhelp::KernelDef* kernel = gbmhelp::kernelForFilter(filter);
  if (kernel == nullptr) return ScaleBadFilter;
  // The levels are read before anything is written: the output palette may be the source's.
  std::uint8_t levels[256];
  if (!gbmhelp::grayLevels(srcPalette, sbpp, levels)) return ScaleNotGray;

  Buffer<std::uint8_t> converted;
  const std::uint8_t* gray = src;
  if (sbpp != 8 || !gbmhelp::identityLevels(levels)) {
    if (!levelImage(src, sw, sh, sbpp, levels, converted)) return ScaleNoMemory;
    gray = converted.data();
  }
  if (!engine({gray, sw, sh, gbmRowStride(sw, 8)}, {dst, dw, dh, gbmRowStride(dw, 8)},
              Layout::Gray8, *kernel)) {
    return ScaleNoMemory;
  }
  for (int v = 0; v < 256; ++v) {
    const auto level = static_cast<std::uint8_t>(v);
    dstPalette[v] = {level, level, level};
  }
  return ScaleOk;
}

int scaleColour(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
                std::int32_t dw, std::int32_t dh, std::int32_t bpp, std::int32_t filter,
                Engine engine) {
  if (src == nullptr || dst == nullptr || !validSizes(sw, sh, dw, dh)) return ScaleBadArgument;
  Layout layout;
  if (!colourLayout(bpp, layout)) return ScaleBadDepth;
  const gbmhelp::KernelDef* kernel = gbmhelp::kernelForFilter(filter);
  if (kernel == nullptr) return ScaleBadFilter;
  if (!engine({src, sw, sh, gbmRowStride(sw, bpp)}, {dst, dw, dh, gbmRowStride(dw, bpp)}, layout,
              *kernel)) {
    return ScaleNoMemory;
  }
  return ScaleOk;
}

}  // namespace

int filteredScaleGray(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::int32_t sbpp,
                      const GBMRGB* srcPalette, std::uint8_t* dst, std::int32_t dw, std::int32_t dh,
                      GBMRGB* dstPalette, std::int32_t filter) {
  return scaleGray(src, sw, sh, sbpp, srcPalette, dst, dw, dh, dstPalette, filter,
                   gbmhelp::resample);
}

int filteredScaleColour(const std::uint8_t* src, std::int32_t sw, std::int32_t sh,
                        std::uint8_t* dst, std::int32_t dw, std::int32_t dh, std::int32_t bpp,
                        std::int32_t filter) {
  return scaleColour(src, sw, sh, dst, dw, dh, bpp, filter, gbmhelp::resample);
}

int linearScaleGray(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::int32_t sbpp,
                    const GBMRGB* srcPalette, std::uint8_t* dst, std::int32_t dw, std::int32_t dh,
                    GBMRGB* dstPalette, std::int32_t filter) {
  return scaleGray(src, sw, sh, sbpp, srcPalette, dst, dw, dh, dstPalette, filter,
                   gbmhelp::resampleLinear);
}

int linearScaleColour(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
                      std::int32_t dw, std::int32_t dh, std::int32_t bpp, std::int32_t filter) {
  return scaleColour(src, sw, sh, dst, dw, dh, bpp, filter, gbmhelp::resampleLinear);
}
