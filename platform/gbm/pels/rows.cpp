#include "platform/gbm/pels/rows.h"

#include <algorithm>

namespace gbm {

void widen2To4(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w) {
  for (std::int64_t x = 0; x < w; x += 2) {
    int shift = 6 - 2 * static_cast<int>(x % 4);
    std::uint8_t hi = (src[x / 4] >> shift) & 3;
    std::uint8_t lo = x + 1 < w ? (src[x / 4] >> (shift - 2)) & 3 : 0;
    dst[x / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
}

int highestIndex(const std::uint8_t* row, std::int64_t w, int bpp) {
  const std::int64_t wholeBytes = w * bpp / 8;
  int highest = 0;
  // Whole bytes give up their highest pel in one step; the pels of a last, partial byte one by one.
  for (std::int64_t i = 0; i < wholeBytes; ++i) {
    const std::uint8_t b = row[i];
    switch (bpp) {
      case 8: highest = std::max<int>(highest, b); break;
      case 4: highest = std::max({highest, b >> 4, b & 0x0F}); break;
      default: highest = std::max(highest, b != 0 ? 1 : 0);
    }
  }
  for (std::int64_t x = wholeBytes * 8 / bpp; x < w; ++x) {
    highest = std::max<int>(highest, gbmPackedIndex(row, x, bpp));
  }
  return highest;
}

namespace {
std::uint8_t rampLevel(int i, int n) {
  return static_cast<std::uint8_t>((i * 255 + (n - 1) / 2) / (n - 1));
}
}  // namespace

bool isGrayRamp(const GBMRGB* palette, int n) {
  if (n < 2) return false;
  for (int i = 0; i < n; ++i) {
    std::uint8_t v = rampLevel(i, n);
    if (palette[i].r != v || palette[i].g != v || palette[i].b != v) return false;
  }
  return true;
}

void fillGrayRamp(GBMRGB* palette, int n) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t v = rampLevel(i, n);
    palette[i] = GBMRGB{v, v, v};
  }
}

UsedEntries usedEntries(const GBM& gbm, const std::uint8_t* data) {
  UsedEntries used{};
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  const std::int64_t wholeBytes = std::int64_t{gbm.w} * gbm.bpp / 8;
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    // Whole bytes mark their pels in one step; the pels of a last, partial byte one by one.
    for (std::int64_t i = 0; i < wholeBytes; ++i) {
      const std::uint8_t b = row[i];
      switch (gbm.bpp) {
        case 8: used[b] = true; break;
        case 4: used[b >> 4] = used[b & 0x0F] = true; break;
        default:
          if (b != 0) used[1] = true;
          if (b != 0xFF) used[0] = true;
      }
    }
    for (std::int64_t x = wholeBytes * 8 / gbm.bpp; x < gbm.w; ++x) {
      used[gbmPackedIndex(row, x, gbm.bpp)] = true;
    }
  }
  return used;
}

bool isGrayWhereUsed(const GBMRGB* palette, const UsedEntries& used) {
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] && !gbmIsGrayPalette(palette + i, 1)) return false;
  }
  return true;
}

}  // namespace gbm
