// Nearest-neighbour sampling a row at a time, for simpleScale and the banded scaler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbmhelp/buffer.h"

namespace gbmhelp {

// The columns of a scale from sw x sh to dw x dh pels of `bpp` bits: which source row each output
// row takes, and the copy of an output row from it.
class NearestRows {
 public:
  // False when there is no memory for the column table.
  bool plan(std::int32_t sw, std::int32_t sh, std::int32_t dw, std::int32_t dh, std::int32_t bpp);
  // The source row whose area holds output row y's centre.
  std::int32_t sourceRow(std::int32_t y) const;
  // Output row `out` (its padding cleared) from its source row `in`.
  void copy(const std::uint8_t* in, std::uint8_t* out) const;

 private:
  std::int32_t sh_ = 0;
  std::int32_t dw_ = 0;
  std::int32_t dh_ = 0;
  std::int32_t bpp_ = 0;
  Buffer<std::int32_t> source_;  // source column per output column
  Buffer<std::size_t> offsets_;  // its byte offset, for whole-byte pels
  std::int32_t wideEnd_ = 0;     // output pels below this may move as four bytes
};

}  // namespace gbmhelp
