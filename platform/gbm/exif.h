// The orientation recorded in Exif data: a TIFF structure (byte order mark, IFD0) that JPEG carries
// in APP1 after "Exif\0\0", and PNG (eXIf) and WebP (EXIF) carry with or without that prefix.
// Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gbm/orientation.h"

namespace gbm {

// True when the block starts with "Exif\0\0", as JPEG's APP1 Exif data does (other APP1 data, such
// as XMP, does not).
bool hasExifPrefix(const std::uint8_t* data, std::size_t size);

// The Orientation tag (0x0112) of IFD0, read in either byte order with every offset checked
// against `size`; Normal when the block holds none or is malformed.
Orientation exifOrientation(const std::uint8_t* exif, std::size_t size);

}  // namespace gbm
