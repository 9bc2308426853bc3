// The pels of a JPEG decoded at 1/8, 1/4 or 1/2 from its blocks: the reduced inverse transforms,
// the upsampling of components that the transforms do not bring to the output size, and the colour
// conversion, with the arithmetic of libjpeg-turbo's scaled decoding (its integer transforms of
// 1 x 1, 2 x 2, 4 x 4 and 8 x 8 pels, its replicating and interpolating upsampling and its YCbCr
// tables). The transforms
// run as the blocks arrive, on the threads of the entropy decoding; the upsampling and the colour
// conversion then run in bands of rows on every core. Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gbm/codecs/jpeg/jpeg_entropy.h"

namespace gbm {

enum class ReducedColour { Gray, YCbCr, Rgb, Cmyk, Ycck };

struct ReducedComponent {
  int blockPels = 8;  // each block becomes blockPels x blockPels pels: 1, 2, 4 or 8
  std::int16_t quantiser[64] = {};  // natural order
  std::uint32_t width = 0;          // the component's pels at its scale
  std::uint32_t height = 0;
  int hExpand = 1;  // output pels across and down for each of the component's pels
  int vExpand = 1;
  // Doubled on an axis by libjpeg's triangle filter (3/4 of the nearer pel, 1/4 of the farther)
  // instead of repeated.
  bool interpolated = false;
};

struct ReducedImage {
  ReducedColour colour = ReducedColour::YCbCr;
  std::vector<ReducedComponent> components;  // in the scan's order
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Bottom-up rows of 8 bpp (gray) or 24 bpp (blue, green, red), `stride` bytes apart.
  std::uint8_t* data = nullptr;
  std::uint64_t stride = 0;
  // For CMYK and YCCK: turns `width` C, M, Y, K samples into blue, green, red; called on one
  // thread at a time.
  std::function<void(const std::uint8_t* cmyk, std::uint8_t* bgr)> cmykToBgr;
};

// Decodes the scan into image.data; false when the entropy decoder met anything unexpected (the
// pels are then undefined).
bool decodeReduced(const ScanLayout& layout, const ScanBytes& bytes, int parts,
                   const ReducedImage& image);

}  // namespace gbm
