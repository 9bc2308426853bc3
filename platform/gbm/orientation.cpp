// The transform works on top-down coordinates (x to the right, y down, as the orientation tag
// describes them); the rows of gbm.h run bottom-up, so row y of the picture is buffer row h - 1 - y.
#include "platform/gbm/orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbm/io.h"

namespace gbm {

namespace {

struct Point {
  std::int64_t x, y;
};

// The stored pel shown at displayed (x, y), for an image stored `w` by `h`.
Point storedPel(Orientation o, std::int64_t w, std::int64_t h, std::int64_t x, std::int64_t y) {
  switch (o) {
    case Orientation::Normal: return {x, y};
    case Orientation::MirrorLeftRight: return {w - 1 - x, y};
    case Orientation::HalfTurn: return {w - 1 - x, h - 1 - y};
    case Orientation::MirrorTopBottom: return {x, h - 1 - y};
    case Orientation::Transpose: return {y, x};
    case Orientation::TurnRight: return {y, h - 1 - x};
    case Orientation::Transverse: return {w - 1 - y, h - 1 - x};
    case Orientation::TurnLeft: return {w - 1 - y, x};
  }
  return {x, y};
}

void setPackedIndex(std::uint8_t* row, std::int64_t x, int bpp, std::uint8_t index) {
  const std::int64_t bit = x * bpp;
  const int shift = 8 - bpp - static_cast<int>(bit & 7);
  const auto mask = static_cast<std::uint8_t>(((1 << bpp) - 1) << shift);
  std::uint8_t& byte = row[bit >> 3];
  byte = static_cast<std::uint8_t>((byte & ~mask) | (index << shift & mask));
}

// Copies pel `sx` of `src` to pel `dx` of `dst`.
void copyPel(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
             int bpp) {
  if (bpp < 8) {
    setPackedIndex(dst, dx, bpp, gbmPackedIndex(src, sx, bpp));
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(bpp / 8);
  std::memcpy(dst + static_cast<std::size_t>(dx) * bytes, src + static_cast<std::size_t>(sx) * bytes,
              bytes);
}

void mirrorRow(std::uint8_t* row, std::int64_t w, int bpp, std::vector<std::uint8_t>& copy) {
  std::memcpy(copy.data(), row, copy.size());
  for (std::int64_t x = 0; x < w; ++x) copyPel(copy.data(), w - 1 - x, row, x, bpp);
}

}  // namespace

Orientation orientationFromTag(std::uint32_t value) {
  return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Normal;
}

void orientInPlace(std::uint8_t* data, std::int32_t w, std::int32_t h, int bpp, Orientation o) {
  const std::uint64_t stride = gbmRowStride(w, bpp);
  if (o == Orientation::MirrorTopBottom || o == Orientation::HalfTurn) {
    for (std::int64_t y = 0; y < h / 2; ++y) {
      std::swap_ranges(rowAt(data, stride, y), rowAt(data, stride, y) + stride,
                       rowAt(data, stride, h - 1 - y));
    }
  }
  if (o == Orientation::MirrorLeftRight || o == Orientation::HalfTurn) {
    std::vector<std::uint8_t> copy(packedRowBytes(w, bpp));
    for (std::int64_t y = 0; y < h; ++y) mirrorRow(rowAt(data, stride, y), w, bpp, copy);
  }
}

void orientInto(const std::uint8_t* stored, std::int32_t w, std::int32_t h, int bpp, Orientation o,
                std::uint8_t* displayed) {
  const std::int64_t shownW = swapsAxes(o) ? h : w;
  const std::int64_t shownH = swapsAxes(o) ? w : h;
  const std::uint64_t storedStride = gbmRowStride(w, bpp);
  const std::uint64_t shownStride = gbmRowStride(shownW, bpp);
  for (std::int64_t y = 0; y < shownH; ++y) {
    std::uint8_t* out = rowAt(displayed, shownStride, shownH - 1 - y);
    // Rows are cleared first so that the padding and the bits of packed pels start at zero.
    std::memset(out, 0, shownStride);
    for (std::int64_t x = 0; x < shownW; ++x) {
      const Point from = storedPel(o, w, h, x, y);
      copyPel(rowAt(stored, storedStride, h - 1 - from.y), from.x, out, x, bpp);
    }
  }
}

}  // namespace gbm
