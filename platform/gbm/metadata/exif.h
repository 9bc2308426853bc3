// Exif data: a TIFF structure (byte order mark, IFD0) that JPEG carries in APP1 after "Exif\0\0",
// and PNG (eXIf) and WebP (EXIF) carry with or without that prefix. The reading of its structure,
// every offset checked against the block's size, and the orientation it records.
// Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/gbm/pels/orientation.h"

namespace gbm {

// True when the block starts with "Exif\0\0", as JPEG's APP1 Exif data does (other APP1 data, such
// as XMP, does not).
bool hasExifPrefix(const std::uint8_t* data, std::size_t size);

// The bytes of a TIFF structure in its byte order. Offsets count from the byte order mark; the
// bytes held may be a window of a file that starts at offset `base`.
class TiffBytes {
 public:
  TiffBytes(const std::uint8_t* data, std::size_t size, bool bigEndian, std::uint64_t base = 0)
      : data_(data), size_(size), bigEndian_(bigEndian), base_(base) {}
  bool holds(std::uint64_t offset, std::uint64_t bytes) const {
    return offset >= base_ && offset - base_ <= size_ && bytes <= size_ - (offset - base_);
  }
  // Callers check `holds` first.
  std::uint8_t u8(std::uint64_t at) const { return data_[at - base_]; }
  std::uint16_t u16(std::uint64_t at) const;
  std::uint32_t u32(std::uint64_t at) const;
  bool bigEndian() const { return bigEndian_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
  std::uint64_t base_;
};

// Bytes of one value of a TIFF field type (a RATIONAL is 8); 0 for a type the structure does not
// define.
std::uint64_t tiffTypeBytes(std::uint16_t type);

// The TIFF structure of an Exif block without its "Exif\0\0" prefix, when its header is sound (a
// byte order mark and 42); `start` is set to where the structure begins in `exif`.
std::optional<TiffBytes> tiffStructureOf(const std::uint8_t* exif, std::size_t size,
                                         std::size_t& start);

// One IFD: its entry count and where its entries start, all of them and the next-IFD offset
// inside the structure.
struct IfdTable {
  std::uint32_t at = 0;     // offset of the entry count
  std::uint16_t count = 0;  // entries
  std::uint64_t entry(std::uint32_t i) const { return std::uint64_t{at} + 2 + i * 12u; }
  std::uint64_t next() const { return entry(count); }  // offset of the next-IFD offset
  std::uint64_t bytes() const { return 2 + count * 12u + 4; }
};

// The tags and field types of a TIFF structure that the Exif readers, the editor and the TIFF
// writer's relocation all name.
inline constexpr std::uint16_t kOrientationTag = 0x0112;
inline constexpr std::uint16_t kExifIfdTag = 0x8769;
inline constexpr std::uint16_t kGpsIfdTag = 0x8825;
inline constexpr std::uint16_t kInteropIfdTag = 0xA005;
inline constexpr std::uint16_t kTypeByte = 1;
inline constexpr std::uint16_t kTypeAscii = 2;
inline constexpr std::uint16_t kTypeShort = 3;
inline constexpr std::uint16_t kTypeLong = 4;
inline constexpr std::uint16_t kTypeRational = 5;
inline constexpr std::uint16_t kTypeSbyte = 6;
inline constexpr std::uint16_t kTypeUndefined = 7;
inline constexpr std::uint16_t kTypeSshort = 8;
inline constexpr std::uint16_t kTypeSlong = 9;
inline constexpr std::uint16_t kTypeSrational = 10;

// The IFD at `offset`, when the structure holds its entry count; `whole`: and all of its entries
// and the next-IFD offset.
std::optional<IfdTable> ifdAt(const TiffBytes& tiff, std::uint32_t offset, bool whole);

// The offset of the entry with `tag` in `ifd`, if any, among the entries the structure holds.
std::optional<std::uint64_t> findEntry(const TiffBytes& tiff, const IfdTable& ifd,
                                       std::uint16_t tag);

// The Orientation tag (0x0112) of IFD0, read in either byte order with every offset checked
// against `size`; Normal when the block holds none or is malformed.
Orientation exifOrientation(const std::uint8_t* exif, std::size_t size);

}  // namespace gbm
