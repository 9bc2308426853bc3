// Nearest-neighbour sampling. A table gives each output column its source column; each output
// row copies the pels of its source row through that table, or repeats the previous output row
// when both take the same source row.
#include "platform/gbmhelp/nearest.h"

#include <cstring>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/workers.h"

namespace {

// The source pel whose area holds output pel i's centre: floor((i + 0.5) * in / out), exactly.
std::int32_t sourceOf(std::int32_t i, std::int32_t in, std::int32_t out) {
  return static_cast<std::int32_t>((2 * static_cast<std::int64_t>(i) + 1) * in /
                                   (2 * static_cast<std::int64_t>(out)));
}

// Pels of whole bytes: `offsets` holds each output pel's byte offset in its source row.
template <std::size_t kBytes>
void copyPels(std::int32_t dw, const std::uint8_t* in, std::uint8_t* out,
              const std::size_t* offsets, std::int32_t wideEnd) {
  std::int32_t x = 0;
  // Three-byte pels move as four bytes while the fourth is inside both rows; the next store
  // overwrites it.
  if constexpr (kBytes == 3) {
    for (; x < wideEnd; ++x) std::memcpy(out + 3 * x, in + offsets[x], 4);
  }
  for (; x < dw; ++x) std::memcpy(out + kBytes * x, in + offsets[x], kBytes);
}

void copyPackedPels(std::int32_t dw, std::int32_t bpp, const std::uint8_t* in, std::uint8_t* out,
                    const std::int32_t* columns) {
  const std::int32_t perByte = 8 / bpp;
  std::memset(out, 0, (static_cast<std::size_t>(dw) * bpp + 7) / 8);
  for (std::int32_t x = 0; x < dw; ++x) {
    const std::uint8_t index = gbmPackedIndex(in, columns[x], bpp);
    const int shift = (perByte - 1 - x % perByte) * bpp;
    out[x / perByte] |= static_cast<std::uint8_t>(index << shift);
  }
}

}  // namespace

namespace gbmhelp {

std::int32_t NearestRows::sourceRow(std::int32_t y) const { return sourceOf(y, sh_, dh_); }

bool NearestRows::plan(std::int32_t sw, std::int32_t sh, std::int32_t dw, std::int32_t dh,
                       std::int32_t bpp) {
  sh_ = sh;
  dw_ = dw;
  dh_ = dh;
  bpp_ = bpp;
  if (!source_.allocate(dw) || !offsets_.allocate(dw)) return false;
  const std::size_t bytes = bpp / 8;
  for (std::int32_t x = 0; x < dw; ++x) {
    source_[x] = sourceOf(x, sw, dw);
    offsets_[x] = source_[x] * bytes;
  }
  // Source columns never decrease, so the pels whose fourth byte is still inside the source
  // row and the output row form a prefix.
  const std::size_t srcStride = gbmRowStride(sw, bpp);
  wideEnd_ = 0;
  while (wideEnd_ < dw - 1 && offsets_[wideEnd_] + 4 <= srcStride) ++wideEnd_;
  return true;
}

void NearestRows::copy(const std::uint8_t* in, std::uint8_t* out) const {
  switch (bpp_) {
    case 1:
    case 4:
      copyPackedPels(dw_, bpp_, in, out, source_.data());
      break;
    case 8:
      copyPels<1>(dw_, in, out, offsets_.data(), 0);
      break;
    case 24:
      copyPels<3>(dw_, in, out, offsets_.data(), wideEnd_);
      break;
    case 32:
      copyPels<4>(dw_, in, out, offsets_.data(), 0);
      break;
    case 48:
      copyPels<6>(dw_, in, out, offsets_.data(), 0);
      break;
    default:
      copyPels<8>(dw_, in, out, offsets_.data(), 0);
      break;
  }
  const std::size_t used = (static_cast<std::size_t>(dw_) * bpp_ + 7) / 8;
  std::memset(out + used, 0, gbmRowStride(dw_, bpp_) - used);
}

}  // namespace gbmhelp

namespace {

void scaleRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst,
               std::size_t dstStride, const gbmhelp::NearestRows& rows, std::int32_t begin,
               std::int32_t end) {
  std::int32_t previous = -1;
  for (std::int32_t y = begin; y < end; ++y) {
    const std::int32_t sy = rows.sourceRow(y);
    std::uint8_t* out = dst + y * dstStride;
    if (sy == previous) {
      std::memcpy(out, out - dstStride, dstStride);
      continue;
    }
    previous = sy;
    rows.copy(src + sy * srcStride, out);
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
  const std::size_t srcStride = gbmRowStride(sw, bpp);
  const std::size_t dstStride = gbmRowStride(dw, bpp);
  gbmhelp::NearestRows rows;
  if (!rows.plan(sw, sh, dw, dh, bpp)) return ScaleNoMemory;
  // A copy costs about a tenth of a multiply-add per byte.
  const int parts = gbmhelp::workerCount(0.1 * static_cast<double>(dstStride) * dh, dh);
  gbmhelp::runParts(parts, [&](int i) {
    scaleRows(src, srcStride, dst, dstStride, rows,
              static_cast<std::int32_t>(static_cast<std::int64_t>(dh) * i / parts),
              static_cast<std::int32_t>(static_cast<std::int64_t>(dh) * (i + 1) / parts));
  });
  return ScaleOk;
}
