// The fields that the Exif standard (2.32) gives the Exif and GPS IFDs of a TIFF file, each with
// its one field type and count, which libtiff's reader of those IFDs insists on as well: a TIFF
// target rebuilds its Exif to these, so that every reader takes it without a warning. Internal to
// platform/gbm.
#pragma once

#include <cstdint>

namespace gbm {

enum class ExifIfdKind { exif, gps };

struct ExifField {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;  // 0 for any count
};

// The field of `tag` in an IFD of `kind`; nullptr for a tag that a TIFF file's IFD of that kind
// does not hold.
const ExifField* tiffExifField(ExifIfdKind kind, std::uint16_t tag);

}  // namespace gbm
