// Helpers shared by the codecs that sit on the field's image libraries (PNG, JPEG, TIFF, GIF,
// WebP): the gray test that lets a writer store a gray image as gray, and the profile and
// metadata that a writer embeds.
// Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gbm/gbm.h"
#include "platform/gbm/profiles.h"

namespace gbm {

// True when every pel of an image of 32, 48 or 64 bpp has equal blue, green and red components, so
// that the image can be stored as gray (with its alpha) without loss.
bool isGrayImage(const GBM& gbm, const std::uint8_t* data);

// Turns a row of `w` pels of 32, 48 or 64 bpp into gray samples of the same width: each pel's
// green sample, followed by its alpha for 32 and 64 bpp.
void grayRowOf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int bpp);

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
