// Nearest-neighbour sampling. A table gives each output column its source column; each output
// row copies the pels of its source row through that table, or repeats the previous output row
// when both take the same source row.
#include <cstring>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/workers.h"

using gbmhelp::Buffer;

namespace {

// The source pel whose area holds output pel i's centre: floor((i + 0.5) * in / out), exactly.
std::int32_t sourceOf(std::int32_t i, std::int32_t in, std::int32_t out) {
  return static_cast<std::int32_t>((2 * static_cast<std::int64_t>(i) + 1) * in /
                                   (2 * static_cast<std::int64_t>(out)));
}

struct Geometry {
  const std::uint8_t* src;
  std::int32_t sw, sh;
  std::size_t srcStride;
  std::uint8_t* dst;
  std::int32_t dw, dh;
  std::size_t dstStride;
  std::int32_t bpp;
};

// Pels of whole bytes: `offsets` holds each output pel's byte offset in its source row.
template <std::size_t kBytes>
void copyPels(const Geometry& g, const std::uint8_t* in, std::uint8_t* out,
              const std::size_t* offsets, std::int32_t wideEnd) {
  std::int32_t x = 0;
  // Three-byte pels move as four bytes while the fourth is inside both rows; the next store
  // overwrites it.
  if constexpr (kBytes == 3) {
    for (; x < wideEnd; ++x) std::memcpy(out + 3 * x, in + offsets[x], 4);
  }
  for (; x < g.dw; ++x) std::memcpy(out + kBytes * x, in + offsets[x], kBytes);
}

void copyPackedPels(const Geometry& g, const std::uint8_t* in, std::uint8_t* out,
                    const std::int32_t* columns) {
  const std::int32_t perByte = 8 / g.bpp;
  std::memset(out, 0, (static_cast<std::size_t>(g.dw) * g.bpp + 7) / 8);
  for (std::int32_t x = 0; x < g.dw; ++x) {
    const std::uint8_t index = gbmPackedIndex(in, columns[x], g.bpp);
    const int shift = (perByte - 1 - x % perByte) * g.bpp;
    out[x / perByte] |= static_cast<std::uint8_t>(index << shift);
  }
}

struct Columns {
  Buffer<std::int32_t> source;  // source column per output column
  Buffer<std::size_t> offsets;  // its byte offset, for whole-byte pels
  std::int32_t wideEnd = 0;     // output pels below this may move as four bytes
};

bool buildColumns(const Geometry& g, Columns& c) {
  if (!c.source.allocate(g.dw) || !c.offsets.allocate(g.dw)) return false;
  const std::size_t bytes = g.bpp / 8;
  for (std::int32_t x = 0; x < g.dw; ++x) {
    c.source[x] = sourceOf(x, g.sw, g.dw);
    c.offsets[x] = c.source[x] * bytes;
  }
  // Source columns never decrease, so the pels whose fourth byte is still inside the source
  // row and the output row form a prefix.
  while (c.wideEnd < g.dw - 1 && c.offsets[c.wideEnd] + 4 <= g.srcStride) ++c.wideEnd;
  return true;
}

void scaleRows(const Geometry& g, const Columns& c, std::int32_t begin, std::int32_t end) {
  const std::size_t used = (static_cast<std::size_t>(g.dw) * g.bpp + 7) / 8;
  std::int32_t previous = -1;
  for (std::int32_t y = begin; y < end; ++y) {
    const std::int32_t sy = sourceOf(y, g.sh, g.dh);
    std::uint8_t* out = g.dst + y * g.dstStride;
    if (sy == previous) {
      std::memcpy(out, out - g.dstStride, g.dstStride);
      continue;
    }
    previous = sy;
    const std::uint8_t* in = g.src + sy * g.srcStride;
    switch (g.bpp) {
      case 1:
      case 4:
        copyPackedPels(g, in, out, c.source.data());
        break;
      case 8:
        copyPels<1>(g, in, out, c.offsets.data(), 0);
        break;
      case 24:
        copyPels<3>(g, in, out, c.offsets.data(), c.wideEnd);
        break;
      case 32:
        copyPels<4>(g, in, out, c.offsets.data(), 0);
        break;
      case 48:
        copyPels<6>(g, in, out, c.offsets.data(), 0);
        break;
      default:
        copyPels<8>(g, in, out, c.offsets.data(), 0);
        break;
    }
    std::memset(out + used, 0, g.dstStride - used);
  }
}

bool supportedDepth(std::int32_t bpp) {
  switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
    case 48:
    case 64:
      return true;
    default:
      return false;
  }
}

}  // namespace

int simpleScale(const std::uint8_t* src, std::int32_t sw, std::int32_t sh, std::uint8_t* dst,
                std::int32_t dw, std::int32_t dh, std::int32_t bpp) {
  if (src == nullptr || dst == nullptr || sw < 1 || sh < 1 || dw < 1 || dh < 1) {
    return ScaleBadArgument;
  }
  if (!supportedDepth(bpp)) return ScaleBadDepth;
  const Geometry g{src, sw, sh, gbmRowStride(sw, bpp), dst, dw, dh, gbmRowStride(dw, bpp), bpp};
  Columns columns;
  if (!buildColumns(g, columns)) return ScaleNoMemory;
  // A copy costs about a tenth of a multiply-add per byte.
  const int parts = gbmhelp::workerCount(0.1 * static_cast<double>(g.dstStride) * dh, dh);
  gbmhelp::runParts(parts, [&](int i) {
    scaleRows(g, columns, static_cast<std::int32_t>(static_cast<std::int64_t>(dh) * i / parts),
              static_cast<std::int32_t>(static_cast<std::int64_t>(dh) * (i + 1) / parts));
  });
  return ScaleOk;
}
