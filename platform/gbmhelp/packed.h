// Pels of bit-packed rows (1 and 4 bits per pixel, most significant bits first) and row sizes of
// the pixel-data layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbmhelp {

// Bytes per row: w * bpp bits padded to a multiple of 4 bytes.
inline std::size_t rowStride(std::int32_t width, std::int32_t bpp) {
  return (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
}

// The palette index of pel x of a 1, 4 or 8 bpp row.
inline std::uint8_t packedIndex(const std::uint8_t* row, std::int32_t x, std::int32_t bpp) {
  switch (bpp) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
      return row[x];
  }
}

}  // namespace gbmhelp
