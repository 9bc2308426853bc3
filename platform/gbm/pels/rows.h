// Pixel rows and palettes in the layout of gbm.h: row sizes and addresses, 2-bit widening, the
// highest index of a row, gray ramps and the palette entries an image uses. Internal to
// platform/gbm.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gbm/gbm.h"

namespace gbm {

// ---- Pixel rows ------------------------------------------------------------------------------

// Bytes that hold the pels of one row without padding: (w * bpp + 7) / 8.
inline std::uint64_t packedRowBytes(std::int64_t w, std::int64_t bpp) {
  return static_cast<std::uint64_t>((w * bpp + 7) / 8);
}

// Start of row `y` (0 the bottom row) of an image whose rows are `stride` bytes long.
inline std::uint8_t* rowAt(std::uint8_t* data, std::uint64_t stride, std::int64_t y) {
  return data + stride * static_cast<std::uint64_t>(y);
}
inline const std::uint8_t* rowAt(const std::uint8_t* data, std::uint64_t stride, std::int64_t y) {
  return data + stride * static_cast<std::uint64_t>(y);
}

// Stores palette index `index`, below 2^bpp, at pel `x` of a row of 1, 2, 4 or 8 bpp (most
// significant bits first): the counterpart of gbmPackedIndex (gbm.h). The other pels of the byte
// keep their bits, which need not be defined yet: the index is not masked, so that the compiler
// does not merge the two parts by exclusive or, which makes valgrind see undefined bits.
inline void setPackedIndex(std::uint8_t* row, std::int64_t x, int bpp, std::uint8_t index) {
  if (bpp == 8) {
    row[x] = index;
    return;
  }
  const std::int64_t bit = x * bpp;
  const int shift = 8 - bpp - static_cast<int>(bit & 7);
  const auto mask = static_cast<std::uint8_t>(((1 << bpp) - 1) << shift);
  std::uint8_t& byte = row[bit >> 3];
  byte = static_cast<std::uint8_t>((byte & ~mask) | index << shift);
}

// Widens `w` 2-bit pels (most significant first) to 4-bit pels, for 2-bit files read as 4 bpp.
// `dst` holds (w + 1) / 2 bytes; a half-byte beyond the last pel is 0.
void widen2To4(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w);

// The highest palette index found among the `w` pels of a row of 1, 4 or 8 bpp.
int highestIndex(const std::uint8_t* row, std::int64_t w, int bpp);

// ---- Palettes --------------------------------------------------------------------------------

// True when the `n` entries run from black to white in equal steps, entry i being
// i * 255 / (n - 1) rounded: the palette that a gray file reads with.
bool isGrayRamp(const GBMRGB* palette, int n);
// Fills `n` entries (2 to 256) with that ramp.
void fillGrayRamp(GBMRGB* palette, int n);

// Which palette entries the pels of a 1, 4 or 8 bpp image use. Writers look only at these: a
// caller's palette need not define the others.
using UsedEntries = std::array<bool, 256>;
UsedEntries usedEntries(const GBM& gbm, const std::uint8_t* data);
// True when every used entry has three equal components.
bool isGrayWhereUsed(const GBMRGB* palette, const UsedEntries& used);

}  // namespace gbm
