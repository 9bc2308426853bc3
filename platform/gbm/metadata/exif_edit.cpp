#include "platform/gbm/metadata/exif_edit.h"

#include <algorithm>
#include <optional>

#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/metadata/exif.h"

namespace gbm {

namespace {

constexpr std::uint16_t kPixelXTag = 0xA002;
constexpr std::uint16_t kPixelYTag = 0xA003;
constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;
constexpr std::uint64_t kEntryBytes = 12;

struct Range {
  std::uint64_t at;
  std::uint64_t bytes;
  bool overlaps(const Range& o) const { return at < o.at + o.bytes && o.at < at + bytes; }
};

// The block being edited: reads through TiffBytes over its own bytes, writes in its byte order.
class EditedBlock {
 public:
  EditedBlock(const std::uint8_t* tiff, std::size_t size, bool bigEndian)
      : bytes_(tiff, tiff + size), bigEndian_(bigEndian) {}

  TiffBytes view() const { return TiffBytes(bytes_.data(), bytes_.size(), bigEndian_); }
  void put16(std::uint64_t at, std::uint16_t v) { storeOrdered(&bytes_[at], v, 2, bigEndian_); }
  void put32(std::uint64_t at, std::uint32_t v) { storeOrdered(&bytes_[at], v, 4, bigEndian_); }
  // Zeroes `range` when the block is taken, unless it reaches into one of the tables that stay.
  // The ranges are merged first, so that many entries naming one large value cost no more than
  // the block's size.
  void erase(const Range& range, const std::vector<Range>& kept) {
    if (!view().holds(range.at, range.bytes)) return;
    for (const Range& table : kept) {
      if (range.overlaps(table)) return;
    }
    erased_.push_back(range);
  }
  // Removes the 12-byte entry at `entry` of a table that ends at `end`: what follows it up to the
  // end moves up, and the freed last bytes are zeroed.
  void removeEntry(std::uint64_t entry, std::uint64_t end) {
    const auto at = [&](std::uint64_t offset) {
      return bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    std::copy(at(entry + kEntryBytes), at(end), at(entry));
    std::fill(at(end - kEntryBytes), at(end), 0);
  }
  std::vector<std::uint8_t> take() {
    std::sort(erased_.begin(), erased_.end(),
              [](const Range& a, const Range& b) { return a.at < b.at; });
    std::uint64_t zeroedTo = 0;
    for (const Range& range : erased_) {
      const std::uint64_t from = std::max(range.at, zeroedTo);
      const std::uint64_t to = range.at + range.bytes;
      if (to <= from) continue;
      std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                bytes_.begin() + static_cast<std::ptrdiff_t>(to), 0);
      zeroedTo = to;
    }
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  bool bigEndian_;
  std::vector<Range> erased_;
};

// The IFD that the LONG or IFD entry `tag` of `parent` points to, when all of it is in the block.
std::optional<IfdTable> subIfd(const TiffBytes& tiff, const IfdTable& parent, std::uint16_t tag) {
  const std::optional<std::uint64_t> entry = findEntry(tiff, parent, tag);
  if (!entry || tiff.u32(*entry + 4) != 1) return std::nullopt;
  return ifdAt(tiff, tiff.u32(*entry + 8), true);
}

// Where the value of the entry at `entry` lies outside the entry, if it does.
std::optional<Range> outOfLineValue(const TiffBytes& tiff, std::uint64_t entry) {
  const std::uint64_t bytes = tiffTypeBytes(tiff.u16(entry + 2)) * tiff.u32(entry + 4);
  if (bytes <= 4) return std::nullopt;
  return Range{tiff.u32(entry + 8), bytes};
}

Range tableRange(const IfdTable& ifd) { return Range{ifd.at, ifd.bytes()}; }

// Zeroes the IFD and the values its entries point to.
void eraseIfd(EditedBlock& block, const IfdTable& ifd, const std::vector<Range>& kept) {
  const TiffBytes tiff = block.view();
  for (std::uint32_t i = 0; i < ifd.count; ++i) {
    if (const auto value = outOfLineValue(tiff, ifd.entry(i))) block.erase(*value, kept);
  }
  block.erase(tableRange(ifd), kept);
}

void setOrientationUpright(EditedBlock& block, const IfdTable& ifd0) {
  const TiffBytes tiff = block.view();
  const std::optional<std::uint64_t> entry = findEntry(tiff, ifd0, kOrientationTag);
  if (!entry || tiff.u16(*entry + 2) != kTypeShort || tiff.u32(*entry + 4) != 1) return;
  block.put16(*entry + 8, 1);
}

// Always one LONG, which Exif allows for these tags and libtiff's reader insists on; it stands in
// the entry whatever type and count the source gave it (a value outside the entry is left behind,
// unnamed).
void setDimension(EditedBlock& block, const IfdTable& exifIfd, std::uint16_t tag,
                  std::int32_t value) {
  const std::optional<std::uint64_t> entry = findEntry(block.view(), exifIfd, tag);
  if (!entry || value < 1) return;
  block.put16(*entry + 2, kTypeLong);
  block.put32(*entry + 4, 1);
  block.put32(*entry + 8, static_cast<std::uint32_t>(value));
}

// IFD1 and the JPEG thumbnail it describes; IFD0 then ends the chain.
void dropThumbnail(EditedBlock& block, const IfdTable& ifd0, const std::vector<Range>& kept) {
  const TiffBytes tiff = block.view();
  const std::uint32_t next = tiff.u32(ifd0.next());
  block.put32(ifd0.next(), 0);
  const std::optional<IfdTable> ifd1 = next == 0 ? std::nullopt : ifdAt(tiff, next, true);
  if (!ifd1) return;
  const auto offset = findEntry(tiff, *ifd1, kThumbnailOffsetTag);
  const auto length = findEntry(tiff, *ifd1, kThumbnailLengthTag);
  if (offset && length) block.erase(Range{tiff.u32(*offset + 8), tiff.u32(*length + 8)}, kept);
  eraseIfd(block, *ifd1, kept);
}

// True when the GPS IFD and every value it names can be zeroed: all in the block, none reaching
// into a table that stays.
bool erasable(const TiffBytes& tiff, const IfdTable& gps, const std::vector<Range>& kept) {
  const auto reachesKept = [&](const Range& range) {
    return std::any_of(kept.begin(), kept.end(), [&](const Range& t) { return range.overlaps(t); });
  };
  if (reachesKept(tableRange(gps))) return false;
  for (std::uint32_t i = 0; i < gps.count; ++i) {
    const std::optional<Range> value = outOfLineValue(tiff, gps.entry(i));
    if (value && (!tiff.holds(value->at, value->bytes) || reachesKept(*value))) return false;
  }
  return true;
}

// Removes every GPS pointer from IFD0, closing up the table, and zeroes the GPS IFD and its values.
// False when a GPS IFD cannot be walked so (a pointer of more than one offset, a table that the
// block does not hold whole, a table or value outside the block or in a table that stays): the
// bytes of the position cannot be told from the rest then.
bool dropGps(EditedBlock& block, IfdTable& ifd0, const std::vector<Range>& kept) {
  while (const std::optional<std::uint64_t> entry = findEntry(block.view(), ifd0, kGpsIfdTag)) {
    const TiffBytes tiff = block.view();
    const std::optional<IfdTable> gps = subIfd(tiff, ifd0, kGpsIfdTag);
    if (!gps || !erasable(tiff, *gps, kept)) return false;
    eraseIfd(block, *gps, kept);
    block.removeEntry(*entry, ifd0.at + ifd0.bytes());
    ifd0.count = static_cast<std::uint16_t>(ifd0.count - 1);
    block.put16(ifd0.at, ifd0.count);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> editExif(const std::uint8_t* exif, std::size_t size,
                                   const ExifEdits& edits) {
  std::size_t start = 0;
  const std::optional<TiffBytes> source = tiffStructureOf(exif, size, start);
  if (!source) return {};
  EditedBlock block(exif + start, size - start, source->bigEndian());
  std::optional<IfdTable> ifd0 = ifdAt(block.view(), source->u32(4), true);
  if (!ifd0) return {};
  const std::optional<IfdTable> exifIfd = subIfd(block.view(), *ifd0, kExifIfdTag);
  // The tables that stay: what is erased never reaches into them, whatever the offsets claim.
  std::vector<Range> kept{Range{0, 8}, tableRange(*ifd0)};
  if (exifIfd) {
    kept.push_back(tableRange(*exifIfd));
    if (const auto interop = subIfd(block.view(), *exifIfd, kInteropIfdTag)) {
      kept.push_back(tableRange(*interop));
    }
  }
  if (edits.upright) setOrientationUpright(block, *ifd0);
  if (exifIfd) {
    setDimension(block, *exifIfd, kPixelXTag, edits.width);
    setDimension(block, *exifIfd, kPixelYTag, edits.height);
  }
  dropThumbnail(block, *ifd0, kept);
  if (edits.dropGps && !dropGps(block, *ifd0, kept)) return {};
  return block.take();
}

}  // namespace gbm
