// The services the resize function takes from its platform: the image-file library, pixel-buffer
// memory and the scalers. The function calls them only through this table, so that a test can stand
// in for any of them (a failing palette read, a scaler that refuses, no memory) or count the calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmfile.h"

namespace vesmarin {

struct ResizeServices {
  int (*gbmInit)();
  int (*gbmDeinit)();
  gbmhelp::GbmReadOperations read;  // the file types of names, and the reading of the source
  int (*queryFiletype)(int ft, GBMFT* gbmft);
  int (*write)(const char* fn, int fd, int ft, const GBM* gbm, const GBMRGB* gbmrgb,
               const std::uint8_t* data, const char* opt);
  // The transparent palette index of a read image flattened onto a colour (Gbm_flatten_transparent_index).
  int (*flattenTransparentIndex)(GBM* gbm, GBMRGB* palette, GBMRGB colour);

  std::uint8_t* (*bufferAlloc)(std::size_t bytes);
  void (*bufferFree)(void* buffer);

  int (*simpleScale)(const std::uint8_t* s, int sw, int sh, std::uint8_t* d, int dw, int dh, int bpp);
  int (*filteredScaleGray)(const std::uint8_t* s, int sw, int sh, int sbpp, const GBMRGB* spal,
                           std::uint8_t* d, int dw, int dh, GBMRGB* dpal, int filter);
  int (*filteredScaleColour)(const std::uint8_t* s, int sw, int sh, std::uint8_t* d, int dw, int dh,
                             int bpp, int filter);
  // The same two in linear light.
  int (*linearScaleGray)(const std::uint8_t* s, int sw, int sh, int sbpp, const GBMRGB* spal,
                         std::uint8_t* d, int dw, int dh, GBMRGB* dpal, int filter);
  int (*linearScaleColour)(const std::uint8_t* s, int sw, int sh, std::uint8_t* d, int dw, int dh,
                           int bpp, int filter);
};

// The real image-file library, memory and scalers.
const ResizeServices& platformServices();

}  // namespace vesmarin
