// What a writer embeds of the source's profile and metadata: the blocks that the facts keep for
// this write, fitted to the target. Internal to platform/gbm.
#pragma once

#include <memory>

#include "platform/gbm/colour/icc_profile.h"
#include "platform/gbm/gbm.h"
#include "platform/gbm/metadata/blocks.h"

namespace gbm {

// The ICC profile that the reader kept for this image, when it describes what the writer stores:
// an RGB profile for colour (and palette) files, a gray one for gray files. Null otherwise, so that
// no file claims a colour space its samples are not in.
std::shared_ptr<const IccProfile> profileToEmbed(const GBM& gbm, bool grayTarget);

// The Exif block that the facts keep for this write, edited for the target (exif_edit.h): its
// TIFF structure without the "Exif\0\0" prefix; empty for none.
MetadataBlock exifToEmbed(const GBM& gbm);

// The XMP packet that the facts keep for this write; null for none.
std::shared_ptr<const MetadataBlock> xmpToEmbed(const GBM& gbm);

}  // namespace gbm
