// The transform works on top-down coordinates (x to the right, y down, as the orientation tag
// describes them); the rows of gbm.h run bottom-up, so row y of the picture is buffer row
// h - 1 - y.
//
// Pels of whole bytes take a fast path: along a displayed row the stored pels lie on a straight
// line, so each row is a walk with a fixed step through the stored image, and quarter turns go by
// square tiles so that the rows they read and write stay in the cache. Packed pels (1 and 4 bpp)
// are set bit field by bit field.
#include "platform/gbm/pels/orientation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbm/pels/rows.h"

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

// Copies pel `sx` of `src` to pel `dx` of `dst`.
void copyPel(const std::uint8_t* src, std::int64_t sx, std::uint8_t* dst, std::int64_t dx,
             int bpp) {
  if (bpp < 8) {
    setPackedIndex(dst, dx, bpp, gbmPackedIndex(src, sx, bpp));
    return;
  }
  const std::size_t bytes = static_cast<std::size_t>(bpp / 8);
  std::memcpy(dst + static_cast<std::size_t>(dx) * bytes,
              src + static_cast<std::size_t>(sx) * bytes, bytes);
}

// Pels a side of the tiles of a quarter turn: 64 rows of 64 pels of up to 8 bytes stay in the
// cache.
constexpr std::int64_t kTile = 64;

template <std::size_t Bytes>
void mirrorBytesRow(std::uint8_t* row, std::int64_t w) {
  std::uint8_t* left = row;
  std::uint8_t* right = row + (w - 1) * static_cast<std::int64_t>(Bytes);
  for (; left < right; left += Bytes, right -= Bytes) std::swap_ranges(left, left + Bytes, right);
}

void mirrorRow(std::uint8_t* row, std::int64_t w, int bpp, std::vector<std::uint8_t>& copy) {
  switch (bpp) {
    case 8: return mirrorBytesRow<1>(row, w);
    case 24: return mirrorBytesRow<3>(row, w);
    case 32: return mirrorBytesRow<4>(row, w);
    case 48: return mirrorBytesRow<6>(row, w);
    case 64: return mirrorBytesRow<8>(row, w);
    default:
      std::memcpy(copy.data(), row, copy.size());
      for (std::int64_t x = 0; x < w; ++x) copyPel(copy.data(), w - 1 - x, row, x, bpp);
  }
}

// The geometry of one transform: the stored and displayed sizes and strides.
struct Frame {
  Orientation o;
  std::int64_t w, h;            // stored
  std::int64_t shownW, shownH;  // displayed
  std::uint64_t storedStride, shownStride;
};

// Offset of stored pel (x, y) of `bytes` bytes, top-down coordinates.
std::int64_t storedOffset(const Frame& f, Point p, std::int64_t bytes) {
  return (f.h - 1 - p.y) * static_cast<std::int64_t>(f.storedStride) + p.x * bytes;
}

template <std::size_t Bytes>
void orientBytes(const std::uint8_t* stored, const Frame& f, std::uint8_t* displayed) {
  constexpr auto kBytes = static_cast<std::int64_t>(Bytes);
  for (std::int64_t y = 0; y < f.shownH; ++y) {
    std::uint8_t* out = rowAt(displayed, f.shownStride, f.shownH - 1 - y);
    const auto used = static_cast<std::uint64_t>(f.shownW * kBytes);
    std::memset(out + used, 0, f.shownStride - used);  // the padding
  }
  for (std::int64_t top = 0; top < f.shownH; top += kTile) {
    for (std::int64_t left = 0; left < f.shownW; left += kTile) {
      const std::int64_t right = std::min(left + kTile, f.shownW);
      for (std::int64_t y = top; y < std::min(top + kTile, f.shownH); ++y) {
        const std::int64_t first = storedOffset(f, storedPel(f.o, f.w, f.h, left, y), kBytes);
        const std::int64_t step =
            storedOffset(f, storedPel(f.o, f.w, f.h, left + 1, y), kBytes) - first;
        std::uint8_t* out = rowAt(displayed, f.shownStride, f.shownH - 1 - y) + left * kBytes;
        std::int64_t at = first;  // an offset, so that no pointer is formed past the image
        for (std::int64_t x = left; x < right; ++x, at += step, out += kBytes) {
          std::memcpy(out, stored + at, Bytes);
        }
      }
    }
  }
}

void orientPacked(const std::uint8_t* stored, const Frame& f, int bpp, std::uint8_t* displayed) {
  for (std::int64_t y = 0; y < f.shownH; ++y) {
    std::uint8_t* out = rowAt(displayed, f.shownStride, f.shownH - 1 - y);
    // Cleared first, so that the padding and the bits of packed pels start at zero.
    std::memset(out, 0, f.shownStride);
    for (std::int64_t x = 0; x < f.shownW; ++x) {
      const Point from = storedPel(f.o, f.w, f.h, x, y);
      copyPel(rowAt(stored, f.storedStride, f.h - 1 - from.y), from.x, out, x, bpp);
    }
  }
}

}  // namespace

Orientation orientationFromTag(std::uint32_t value) {
  return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Normal;
}

void mirrorPels(std::uint8_t* row, std::int64_t w, int bpp, std::vector<std::uint8_t>& copy) {
  mirrorRow(row, w, bpp, copy);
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
  const Frame f{o, w, h, shownW, shownH, gbmRowStride(w, bpp), gbmRowStride(shownW, bpp)};
  switch (bpp) {
    case 8: return orientBytes<1>(stored, f, displayed);
    case 24: return orientBytes<3>(stored, f, displayed);
    case 32: return orientBytes<4>(stored, f, displayed);
    case 48: return orientBytes<6>(stored, f, displayed);
    case 64: return orientBytes<8>(stored, f, displayed);
    default: return orientPacked(stored, f, bpp, displayed);
  }
}

}  // namespace gbm
