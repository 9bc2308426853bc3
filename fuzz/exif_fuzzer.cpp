// Feeds one input, taken as an Exif block, to the Exif editor and to the placing of its IFDs in a
// TIFF file: the first byte chooses the edits, the rest is the block.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/gbm/codecs/tiff/tiff_exif.h"
#include "platform/gbm/metadata/exif_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  gbm::ExifEdits edits;
  edits.upright = (bytes[0] & 1) != 0;
  edits.dropGps = (bytes[0] & 2) != 0;
  edits.width = bytes[0] & 4 ? 70000 : 24;
  edits.height = 32;
  const gbm::MetadataBlock edited = gbm::editExif(bytes + 1, size - 1, edits);
  const int fd = ::memfd_create("fuzz-tiff", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, "II*\0\0\0\0\0", 8) == 8) {
    gbm::PlacedExif placed;
    gbm::placeExif(fd, edited, (bytes[0] & 8) != 0, placed);
  }
  ::close(fd);
  return 0;
}
