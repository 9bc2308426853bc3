// What a write carries of the source's metadata and colour, as the writer words of options.h ask:
// Gbm_write applies them to a copy of the caller's header (and of the pels, for `srgb`) before
// the codec sees it, so that each codec only embeds what the facts then hold. Without the words
// the facts keep the profile alone, as they always did. Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbm/options/options.h"

namespace gbm {

// Clears from the facts of `target` what the words do not keep: the Exif and XMP unless asked
// for, all three blocks for `strip`; records `nogps`.
void selectMetadata(GBM& target, const MetadataWords& words);

// The pels of an image converted to sRGB, held for the write.
struct SrgbCopy {
  std::vector<std::uint8_t> data;
  std::vector<GBMRGB> palette;
};

// For `srgb`: when the facts of `target` name an RGB profile that is not sRGB, fills `copy` with
// the image converted to sRGB, points `data` and `palette` at it and drops the profile from the
// facts, so that the target is untagged sRGB. Anything else stays as it is.
void convertToSrgb(GBM& target, const GBMRGB*& palette, const std::uint8_t*& data, SrgbCopy& copy);

}  // namespace gbm
