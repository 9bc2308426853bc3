// The source checks and colour functions of the resize function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbm/gbm.h"
#include "resize/services.h"
#include "var/var.h"

namespace vesmarin {

// 1 when `fileName` names a file that can be opened for reading and is not a directory, else 0.
unsigned long QueryExist(var& fileName);

// 1 when `count` lies in 1 to 256 and each of the first `count` entries has three equal components.
unsigned long isGrayscalePalette(const GBMRGB* palette, int count);

// Size in bytes of a width x height image at bpp bits per pixel; 0 when it cannot be represented or
// exceeds the 4 GiB that the package allows one pixel buffer (the limit of the image readers too),
// or when a dimension is beyond the 32-bit range of the scalers.
std::size_t pixelBufferSize(std::int64_t width, std::int64_t height, std::int64_t bpp);

// Turns a 1, 4 or 8 bpp palette image into a 24 bpp one in a new buffer, which replaces *data (the
// old buffer is released); *size receives the new buffer's size and gbm->bpp becomes 24. Answers 1 on
// success and at once for an image already at 24 bpp, 0 when the new buffer can't be allocated (then
// nothing changes).
unsigned long expandTo24Bit(const ResizeServices& services, GBM* gbm, const GBMRGB* palette,
                            std::uint8_t** data, std::size_t* size);

}  // namespace vesmarin
