// The Exif block of a source made fit for the target it travels into. The block is edited in
// place, so that every offset in it, those of maker notes included, keeps pointing where it did:
// values are rewritten where they stand, a removed entry's table closes up within its own bytes,
// and the bytes of what is removed are zeroed. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gbm {

struct ExifEdits {
  bool upright = false;     // the pels were turned as the Orientation tag says: it becomes 1
  std::int32_t width = 0;   // the target's size, for PixelXDimension and PixelYDimension where
  std::int32_t height = 0;  // the Exif IFD holds them
  bool dropGps = false;     // remove the GPS IFD and its pointer
};

// The edited TIFF structure (without the "Exif\0\0" prefix), the thumbnail (IFD1 and its data)
// always removed. Empty when the block's header or IFD0 is not sound: a block that the edits
// cannot be trusted on does not travel.
std::vector<std::uint8_t> editExif(const std::uint8_t* exif, std::size_t size,
                                   const ExifEdits& edits);

}  // namespace gbm
