/*
 * Finds the image orientation in an Exif block. The optional prefix is skipped, the byte order
 * mark selects how numbers are read, and the header's offset leads to the directory whose entries
 * are searched. Missing or malformed data gives the normal orientation rather than an error.
 */
#include "platform/gbm/exif.h"

#include <cstring>

#include "platform/gbm/io.h"

namespace gbm {

namespace {

constexpr char kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;

class TiffBytes {
 public:
  TiffBytes(const std::uint8_t* data, std::size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}
  bool holds(std::uint64_t offset, std::uint64_t bytes) const {
    // Subtracting after the first test avoids the overflow that offset + bytes could cause. With
    // 20 bytes in all, 12 bytes at offset 16 fail, as only 4 remain.
    return offset <= size_ && bytes <= size_ - offset;
  }
  // Callers check `holds` first.
  std::uint16_t u16(std::uint64_t at) const {
    return bigEndian_ ? loadBe16(data_ + at) : loadLe16(data_ + at);
  }
  std::uint32_t u32(std::uint64_t at) const {
    return bigEndian_ ? loadBe32(data_ + at) : loadLe32(data_ + at);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
};

// The orientation among the entries of the IFD at `ifd`.
Orientation orientationInIfd(const TiffBytes& tiff, std::uint32_t ifd) {
  if (!tiff.holds(ifd, 2)) return Orientation::Normal;
  const std::uint16_t count = tiff.u16(ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries follow the two-byte count: for a directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
    // The 64-bit sum cannot wrap for a large offset from the file.
    const std::uint64_t entry = std::uint64_t{ifd} + 2 + i * kEntryBytes;
    if (!tiff.holds(entry, kEntryBytes)) break;
    if (tiff.u16(entry) != kOrientationTag) continue;
    // One SHORT, stored in the first two bytes of the value field.
    if (tiff.u16(entry + 2) != kTypeShort || tiff.u32(entry + 4) != 1) break;
    return orientationFromTag(tiff.u16(entry + 8));
  }
  return Orientation::Normal;
}

}  // namespace

bool hasExifPrefix(const std::uint8_t* data, std::size_t size) {
  return data != nullptr && size >= sizeof kPrefix &&
         std::memcmp(data, kPrefix, sizeof kPrefix) == 0;
}

Orientation exifOrientation(const std::uint8_t* exif, std::size_t size) {
  if (exif == nullptr) return Orientation::Normal;
  if (hasExifPrefix(exif, size)) {
    // Offsets inside the block count from the byte order mark, so the prefix must go before
    // anything is read.
    exif += sizeof kPrefix;
    size -= sizeof kPrefix;
  }
  // Eight bytes cover the mark, the number 42 and the directory offset, so the reads below need no
  // further check.
  if (size < kTiffHeaderBytes) return Orientation::Normal;
  const bool little = exif[0] == 'I' && exif[1] == 'I';
  const bool big = exif[0] == 'M' && exif[1] == 'M';
  if (!little && !big) return Orientation::Normal;
  const TiffBytes tiff(exif, size, big);
  if (tiff.u16(2) != 42) return Orientation::Normal;
  return orientationInIfd(tiff, tiff.u32(4));
}

}  // namespace gbm
