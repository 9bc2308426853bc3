// Rows of palette images turned into the samples the filtered scalers read: gray levels, or
// blue, green and red.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbmhelp {

// The gray level of every palette index `bpp` can address; false when an entry is not gray.
bool grayLevels(const GBMRGB* palette, std::int32_t bpp, std::uint8_t (&levels)[256]);
// True when every index is its own level, so that 8-bit indices are already levels.
bool identityLevels(const std::uint8_t (&levels)[256]);
// The `width` indices of a row of `bpp` bits as 8-bit levels.
void levelRow(const std::uint8_t* in, std::int32_t width, std::int32_t bpp,
              const std::uint8_t (&levels)[256], std::uint8_t* out);
// The `width` indices of a row of `bpp` bits as 24-bit pels of their palette entries.
void paletteRowTo24(const std::uint8_t* in, std::int64_t width, std::int32_t bpp,
                    const GBMRGB* palette, std::uint8_t* out);

}  // namespace gbmhelp
