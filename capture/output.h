// The writing of a captured image into its target file.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "var/var.h"

namespace vesmarin {

// Writes the pels (rows bottom-up, padded to 4 bytes) of a `header.w` by `header.h` image of
// `header.bpp` bits per pel, with `palette` for 8 bits or fewer, in the format that GBM gives for the
// target's name. Answers the result code: "11" when GBM knows no format for the name, "29" when the
// file can't be created or written, "0" when it was written.
//
// The image goes into a temporary file beside the target, which replaces the target only when it is
// complete: a failed write leaves an existing target as it was and no partial file behind.
const char* writeCapture(const var& target, const GBM& header, const GBMRGB* palette,
                         const std::uint8_t* pels);

}  // namespace vesmarin
