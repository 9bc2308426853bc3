#include "platform/gbm/metadata/exif.h"

#include <cstring>

#include "platform/gbm/io/byte_order.h"

namespace gbm {

namespace {

constexpr char kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::uint16_t kTiffMagic = 42;

}  // namespace

std::uint16_t TiffBytes::u16(std::uint64_t at) const {
  return bigEndian_ ? loadBe16(data_ + (at - base_)) : loadLe16(data_ + (at - base_));
}

std::uint32_t TiffBytes::u32(std::uint64_t at) const {
  return bigEndian_ ? loadBe32(data_ + (at - base_)) : loadLe32(data_ + (at - base_));
}

std::uint64_t tiffTypeBytes(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;    // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                    // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;          // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

bool hasExifPrefix(const std::uint8_t* data, std::size_t size) {
  return data != nullptr && size >= sizeof kPrefix &&
         std::memcmp(data, kPrefix, sizeof kPrefix) == 0;
}

std::optional<TiffBytes> tiffStructureOf(const std::uint8_t* exif, std::size_t size,
                                         std::size_t& start) {
  if (exif == nullptr) return std::nullopt;
  start = hasExifPrefix(exif, size) ? sizeof kPrefix : 0;
  exif += start;
  size -= start;
  if (size < kTiffHeaderBytes) return std::nullopt;
  const bool little = exif[0] == 'I' && exif[1] == 'I';
  const bool big = exif[0] == 'M' && exif[1] == 'M';
  if (!little && !big) return std::nullopt;
  const TiffBytes tiff(exif, size, big);
  if (tiff.u16(2) != kTiffMagic) return std::nullopt;
  return tiff;
}

std::optional<IfdTable> ifdAt(const TiffBytes& tiff, std::uint32_t offset, bool whole) {
  if (!tiff.holds(offset, 2)) return std::nullopt;
  const IfdTable table{offset, tiff.u16(offset)};
  if (whole && !tiff.holds(offset, table.bytes())) return std::nullopt;
  return table;
}

std::optional<std::uint64_t> findEntry(const TiffBytes& tiff, const IfdTable& ifd,
                                       std::uint16_t tag) {
  for (std::uint32_t i = 0; i < ifd.count && tiff.holds(ifd.entry(i), 12); ++i) {
    if (tiff.u16(ifd.entry(i)) == tag) return ifd.entry(i);
  }
  return std::nullopt;
}

Orientation exifOrientation(const std::uint8_t* exif, std::size_t size) {
  std::size_t start = 0;
  const std::optional<TiffBytes> tiff = tiffStructureOf(exif, size, start);
  if (!tiff) return Orientation::Normal;
  const std::optional<IfdTable> ifd0 = ifdAt(*tiff, tiff->u32(4), false);
  if (!ifd0) return Orientation::Normal;
  const std::optional<std::uint64_t> entry = findEntry(*tiff, *ifd0, kOrientationTag);
  // One SHORT, stored in the first two bytes of the value field.
  if (!entry || tiff->u16(*entry + 2) != kTypeShort || tiff->u32(*entry + 4) != 1) {
    return Orientation::Normal;
  }
  return orientationFromTag(tiff->u16(*entry + 8));
}

}  // namespace gbm
