// The largest picture an AV1 stream may code, from its sequence header: what a container's stated
// size is held against before anything is decoded. Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace gbm {

struct FrameSize {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};

// The maximum frame width and height of the sequence header that opens `obus` (low-overhead OBUs
// with size fields, as AVIF stores them; temporal delimiters and other OBUs before it are skipped);
// none when the stream holds no sequence header that can be read.
std::optional<FrameSize> av1MaxFrameSize(std::span<const std::uint8_t> obus);

}  // namespace gbm
