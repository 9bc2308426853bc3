#include "platform/gbmhelp/source_rows.h"

namespace gbmhelp {

bool grayLevels(const GBMRGB* palette, std::int32_t bpp, std::uint8_t (&levels)[256]) {
  const int entries = 1 << bpp;
  if (!gbmIsGrayPalette(palette, entries)) return false;
  for (int i = 0; i < entries; ++i) levels[i] = palette[i].g;
  return true;
}

bool identityLevels(const std::uint8_t (&levels)[256]) {
  for (int i = 0; i < 256; ++i) {
    if (levels[i] != i) return false;
  }
  return true;
}

void levelRow(const std::uint8_t* in, std::int32_t width, std::int32_t bpp,
              const std::uint8_t (&levels)[256], std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x) out[x] = levels[gbmPackedIndex(in, x, bpp)];
}

void paletteRowTo24(const std::uint8_t* in, std::int64_t width, std::int32_t bpp,
                    const GBMRGB* palette, std::uint8_t* out) {
  for (std::int64_t x = 0; x < width; ++x, out += 3) {
    const GBMRGB& entry = palette[gbmPackedIndex(in, x, bpp)];
    out[0] = entry.b;
    out[1] = entry.g;
    out[2] = entry.r;
  }
}

}  // namespace gbmhelp
