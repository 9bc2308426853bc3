#include "platform/gbm/codecs/tiff/tiff_exif.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/gbm/codecs/tiff/tiff_exif_fields.h"
#include "platform/gbm/gbm.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/metadata/exif.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

constexpr std::size_t kEntryBytes = 12;
constexpr std::uint64_t kMaxClassicOffset = 0xFFFFFFFFu;

// How much of a TIFF file is read for its Exif: the IFDs and their values, which writers put
// together, and a maker note.
constexpr std::uint64_t kExifWindowBytes = std::uint64_t{1} << 20;


bool isSubIfdTag(std::uint16_t tag) {
  return tag == kExifIfdTag || tag == kGpsIfdTag || tag == kInteropIfdTag;
}

// Bytes of one element as byte order sees it: a RATIONAL is two LONGs.
std::uint64_t elementBytes(std::uint16_t type) {
  const bool rational = type == kTypeRational || type == kTypeSrational;
  return rational ? 4 : tiffTypeBytes(type);
}

// The structure being appended to the file, in the file's byte order; offsets count from the
// start of the file.
class Appendix {
 public:
  // `budget`: the most bytes it may grow to.
  Appendix(std::uint64_t base, bool bigEndian, std::uint64_t budget)
      : base_(base), big_(bigEndian), budget_(budget) {}

  std::uint64_t offsetOfEnd() const { return base_ + bytes_.size(); }
  bool fits(std::uint64_t n) const { return n <= budget_ && bytes_.size() <= budget_ - n; }
  std::size_t reserve(std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n + (n & 1), 0);  // values start on a word boundary
    return at;
  }
  void put(std::size_t at, std::uint64_t v, std::uint64_t n) {
    storeOrdered(&bytes_[at], v, static_cast<std::size_t>(n), big_);
  }
  // The value of an entry of `src`, element by element into the file's byte order.
  void convert(std::size_t at, const TiffBytes& src, std::uint64_t from, std::uint16_t type,
               std::uint64_t n) {
    const std::uint64_t size = elementBytes(type);
    for (std::uint64_t i = 0; i < n; i += size) {
      std::uint64_t v = 0;
      if (size == 1) v = src.u8(from + i);
      if (size == 2) v = src.u16(from + i);
      if (size == 4) v = src.u32(from + i);
      if (size == 8) {
        const std::uint64_t first = src.u32(from + i), second = src.u32(from + i + 4);
        v = src.bigEndian() ? first << 32 | second : second << 32 | first;
      }
      put(at + i, v, size);
    }
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::uint64_t base_;
  bool big_;
  std::uint64_t budget_;
  std::vector<std::uint8_t> bytes_;
};

class ExifRelocation {
 public:
  ExifRelocation(const TiffBytes& exif, Appendix& out) : exif_(exif), out_(out) {}

  // Writes the entry at `entry` of the block into the table slot `slot`; false, the slot left
  // zero, when its value is not in the block.
  bool placeEntry(std::uint64_t entry, std::size_t slot, int depth) {
    if (placeValue(entry, slot, depth)) return true;
    out_.put(slot, 0, 8);
    out_.put(slot + 8, 0, 4);
    return false;
  }

  // A sub-IFD of the block, entries whose values are not in it left out; its offset in the file.
  std::optional<std::uint64_t> placeIfd(std::uint32_t at, int depth) {
    const std::optional<IfdTable> ifd = ifdAt(exif_, at, true);
    if (!ifd || depth > 2 || !out_.fits(ifd->bytes())) return std::nullopt;
    const std::uint64_t offset = out_.offsetOfEnd();
    const std::size_t table = out_.reserve(ifd->bytes());
    std::uint16_t placed = 0;
    for (std::uint32_t i = 0; i < ifd->count; ++i) {
      if (placeEntry(ifd->entry(i), table + 2 + kEntryBytes * placed, depth)) ++placed;
    }
    out_.put(table, placed, 2);  // the slots of entries left out stay zero past the count
    return offset;
  }

 private:
  bool placeValue(std::uint64_t entry, std::size_t slot, int depth) {
    const std::uint16_t tag = exif_.u16(entry);
    const std::uint16_t type = exif_.u16(entry + 2);
    const std::uint32_t count = exif_.u32(entry + 4);
    const std::uint64_t bytes = tiffTypeBytes(type) * count;
    if (bytes == 0) return false;
    out_.put(slot, tag, 2);
    out_.put(slot + 2, type, 2);
    out_.put(slot + 4, count, 4);
    if (isSubIfdTag(tag)) {
      const std::optional<std::uint64_t> ifd = placeIfd(exif_.u32(entry + 8), depth + 1);
      if (!ifd) return false;
      out_.put(slot + 8, *ifd, 4);
    } else if (bytes <= 4) {
      out_.convert(slot + 8, exif_, entry + 8, type, bytes);
    } else {
      const std::uint64_t from = exif_.u32(entry + 8);
      if (!exif_.holds(from, bytes) || !out_.fits(bytes)) return false;
      const std::uint64_t offset = out_.offsetOfEnd();
      out_.convert(out_.reserve(bytes), exif_, from, type, bytes);
      out_.put(slot + 8, offset, 4);
    }
    return true;
  }

  const TiffBytes& exif_;
  Appendix& out_;
};

// A field of the Exif or GPS IFD of a TIFF target as the standard gives it: its values in the
// elements of its type (a RATIONAL as two), for the file's byte order.
struct StandardValue {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::vector<std::uint32_t> elements;
};

struct Fraction {
  std::int64_t numerator;
  std::int64_t denominator;  // 1 for an integer
};

// Value `i` of a field of `type` whose values start at `at`, as a fraction; nullopt for a type of
// no exact numbers (FLOAT, DOUBLE) or one that TIFF does not define.
std::optional<Fraction> valueAt(const TiffBytes& src, std::uint64_t at, std::uint16_t type,
                                std::uint32_t i) {
  const std::uint64_t p = at + tiffTypeBytes(type) * i;
  const auto s32 = [&](std::uint64_t q) -> std::int64_t {
    return static_cast<std::int32_t>(src.u32(q));
  };
  switch (type) {
    case kTypeByte: case kTypeAscii: case kTypeUndefined: return Fraction{src.u8(p), 1};
    case kTypeSbyte: return Fraction{static_cast<std::int8_t>(src.u8(p)), 1};
    case kTypeShort: return Fraction{src.u16(p), 1};
    case kTypeSshort: return Fraction{static_cast<std::int16_t>(src.u16(p)), 1};
    case kTypeLong: return Fraction{src.u32(p), 1};
    case kTypeSlong: return Fraction{s32(p), 1};
    case kTypeRational: return Fraction{src.u32(p), src.u32(p + 4)};
    case kTypeSrational: return Fraction{s32(p), s32(p + 4)};
    default: return std::nullopt;
  }
}

bool fitsInt32(std::int64_t v) {
  using Limits = std::numeric_limits<std::int32_t>;
  return v >= Limits::min() && v <= Limits::max();
}

// Appends `v` as one value of `type`; false when that type cannot hold it exactly.
bool appendAs(std::uint16_t type, Fraction v, std::vector<std::uint32_t>& elements) {
  std::int64_t largest = 0;
  switch (type) {
    case kTypeByte: case kTypeUndefined: largest = 0xFF; break;
    case kTypeShort: largest = 0xFFFF; break;
    case kTypeLong: largest = 0xFFFFFFFF; break;
    case kTypeRational:
      if (v.denominator < 0) v = Fraction{-v.numerator, -v.denominator};
      if (v.numerator < 0 || v.numerator > 0xFFFFFFFF || v.denominator > 0xFFFFFFFF) return false;
      elements.push_back(static_cast<std::uint32_t>(v.numerator));
      elements.push_back(static_cast<std::uint32_t>(v.denominator));
      return true;
    case kTypeSrational:
      if (!fitsInt32(v.numerator) || !fitsInt32(v.denominator)) return false;
      elements.push_back(static_cast<std::uint32_t>(v.numerator));
      elements.push_back(static_cast<std::uint32_t>(v.denominator));
      return true;
    default: return false;
  }
  if (v.denominator != 1 || v.numerator < 0 || v.numerator > largest) return false;
  elements.push_back(static_cast<std::uint32_t>(v.numerator));
  return true;
}

// An ASCII field: the text up to its first zero, ended by a zero and, for a field of a fixed
// count, padded with zeros to it; false when the text is longer than that count allows.
bool textAs(const ExifField& field, const TiffBytes& src, std::uint64_t at, std::uint32_t count,
            StandardValue& value) {
  for (std::uint32_t i = 0; i < count && src.u8(at + i) != 0; ++i) {
    value.elements.push_back(src.u8(at + i));
  }
  if (field.count != 0 && value.elements.size() >= field.count) return false;
  value.count =
      field.count != 0 ? field.count : static_cast<std::uint32_t>(value.elements.size() + 1);
  value.elements.resize(value.count, 0);
  return true;
}

// The entry at `entry` of an IFD of `kind` as the standard gives it: its values converted to the
// field's type where each one fits it exactly. nullopt for a tag that the IFD does not hold, a
// count other than the standard's, a value outside the block or one that the type cannot hold.
std::optional<StandardValue> standardValue(const TiffBytes& src, std::uint64_t entry,
                                           ExifIfdKind kind) {
  const ExifField* field = tiffExifField(kind, src.u16(entry));
  const std::uint16_t type = src.u16(entry + 2);
  const std::uint32_t count = src.u32(entry + 4);
  const std::uint64_t bytes = tiffTypeBytes(type) * count;
  if (field == nullptr || bytes == 0) return std::nullopt;
  const std::uint64_t at = bytes <= 4 ? entry + 8 : src.u32(entry + 8);
  if (!src.holds(at, bytes)) return std::nullopt;
  // Text and undefined bytes are bytes: no number of another type stands for them.
  const bool bytesOnly = field->type == kTypeAscii || field->type == kTypeUndefined;
  if (bytesOnly && tiffTypeBytes(type) != 1) return std::nullopt;
  StandardValue value{field->tag, field->type, count, {}};
  if (field->type == kTypeAscii) {
    return textAs(*field, src, at, count, value) ? std::optional(std::move(value)) : std::nullopt;
  }
  if (field->count != 0 && count != field->count) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<Fraction> v = valueAt(src, at, type, i);
    if (!v || !appendAs(field->type, *v, value.elements)) return std::nullopt;
  }
  return value;
}

// The Exif and GPS IFDs of a block rebuilt into a TIFF file: every field as the standard gives it
// (or left out), in tag order, each tag once (the first). A pointer whose IFD overlaps one already
// used, IFD0 included, is not followed: its tags belong to that IFD.
class ExifRebuild {
 public:
  ExifRebuild(const TiffBytes& exif, const IfdTable& ifd0, Appendix& out)
      : exif_(exif), ifd0_(ifd0), out_(out), used_{ifd0} {}

  // The offset in the file of the IFD that the pointer `tag` of IFD0 names, 0 for none.
  std::uint64_t place(std::uint16_t tag, ExifIfdKind kind) {
    const std::optional<std::uint64_t> entry = findEntry(exif_, ifd0_, tag);
    if (!entry || exif_.u32(*entry + 4) != 1) return 0;
    const std::optional<IfdTable> ifd = ifdAt(exif_, exif_.u32(*entry + 8), true);
    if (!ifd || alreadyUsed(*ifd)) return 0;
    used_.push_back(*ifd);
    std::vector<StandardValue> fields;
    for (std::uint32_t i = 0; i < ifd->count; ++i) {
      if (std::optional<StandardValue> field = standardValue(exif_, ifd->entry(i), kind)) {
        fields.push_back(std::move(*field));
      }
    }
    const auto byTag = [](const StandardValue& a, const StandardValue& b) { return a.tag < b.tag; };
    std::stable_sort(fields.begin(), fields.end(), byTag);
    const auto sameTag = [](const StandardValue& a, const StandardValue& b) {
      return a.tag == b.tag;
    };
    fields.erase(std::unique(fields.begin(), fields.end(), sameTag), fields.end());
    return fields.empty() ? 0 : write(fields);
  }

 private:
  bool alreadyUsed(const IfdTable& ifd) const {
    return std::any_of(used_.begin(), used_.end(), [&](const IfdTable& u) {
      return ifd.at < u.at + u.bytes() && u.at < ifd.at + ifd.bytes();
    });
  }

  // The table and its values at the end of the file; 0 when they would pass the budget.
  std::uint64_t write(const std::vector<StandardValue>& fields) {
    std::uint64_t bytes = 2 + kEntryBytes * fields.size() + 4;
    for (const StandardValue& f : fields) bytes += 4 * f.elements.size() + 1;
    if (!out_.fits(bytes)) return 0;
    const std::uint64_t offset = out_.offsetOfEnd();
    const std::size_t table = out_.reserve(2 + kEntryBytes * fields.size() + 4);
    out_.put(table, fields.size(), 2);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const StandardValue& f = fields[i];
      const std::size_t slot = table + 2 + kEntryBytes * i;
      out_.put(slot, f.tag, 2);
      out_.put(slot + 2, f.type, 2);
      out_.put(slot + 4, f.count, 4);
      const std::uint64_t width = elementBytes(f.type);
      std::size_t at = slot + 8;
      if (width * f.elements.size() > 4) {
        out_.put(slot + 8, out_.offsetOfEnd(), 4);
        at = out_.reserve(width * f.elements.size());
      }
      for (std::size_t k = 0; k < f.elements.size(); ++k) {
        out_.put(at + width * k, f.elements[k], width);
      }
    }
    return offset;
  }

  const TiffBytes& exif_;
  const IfdTable& ifd0_;
  Appendix& out_;
  std::vector<IfdTable> used_;
};

bool readAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool writeAt(int fd, std::uint64_t offset, const std::uint8_t* in, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, in, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

// The text of an ASCII entry, up to its first zero; empty when its value is not in the block.
std::string textOf(const TiffBytes& exif, std::uint64_t entry) {
  const std::uint32_t count = exif.u32(entry + 4);
  const std::uint64_t at = count <= 4 ? entry + 8 : exif.u32(entry + 8);
  if (exif.u16(entry + 2) != kTypeAscii || !exif.holds(at, count)) return {};
  std::string text;
  for (std::uint32_t i = 0; i < count && exif.u8(at + i) != 0; ++i) {
    text.push_back(static_cast<char>(exif.u8(at + i)));
  }
  return text;
}

// An IFD entry of type ASCII holding `text` and its terminating zero.
void putText(Appendix& out, std::size_t slot, std::uint16_t tag, const std::string& text) {
  const std::size_t count = text.size() + 1;
  out.put(slot, tag, 2);
  out.put(slot + 2, kTypeAscii, 2);
  out.put(slot + 4, count, 4);
  std::size_t at = slot + 8;
  if (count > 4) {
    out.put(slot + 8, out.offsetOfEnd(), 4);
    at = out.reserve(count);
  }
  for (std::size_t i = 0; i < text.size(); ++i) out.put(at + i, static_cast<std::uint8_t>(text[i]), 1);
}

}  // namespace

const std::vector<std::uint16_t>& exifTextTags() {
  static const std::vector<std::uint16_t> tags = {
      0x010E,  // ImageDescription
      0x010F,  // Make
      0x0110,  // Model
      0x0131,  // Software
      0x0132,  // DateTime
      0x013B,  // Artist
      0x8298,  // Copyright
  };
  return tags;
}

MetadataBlock exifOfTiff(int fd, bool bigEndian, std::uint64_t exifIfd, std::uint64_t gpsIfd,
                         const std::vector<std::pair<std::uint16_t, std::string>>& texts) {
  const std::int64_t size = fileSize(fd);
  const std::uint64_t first = std::min(exifIfd == 0 ? gpsIfd : exifIfd, gpsIfd == 0 ? exifIfd : gpsIfd);
  std::vector<std::uint8_t> window;
  if (first != 0 && size > 0 && first < static_cast<std::uint64_t>(size)) {
    window.resize(std::min(kExifWindowBytes, static_cast<std::uint64_t>(size) - first));
    if (!readAt(fd, first, window.data(), window.size())) window.clear();
  }
  const TiffBytes file(window.data(), window.size(), bigEndian, first);

  // The block's own structure, little-endian: the header, IFD0, then what it points to.
  Appendix out(0, false, 2 * std::uint64_t{window.size()} + 4096 + 2 * kEntryBytes * texts.size());
  ExifRelocation relocation(file, out);
  out.reserve(8);
  out.put(0, 0x4949, 2);  // "II"
  out.put(2, 42, 2);
  out.put(4, 8, 4);
  const std::size_t table = out.reserve(2 + kEntryBytes * (texts.size() + 2) + 4);
  std::uint16_t placed = 0;
  for (const auto& [tag, text] : texts) putText(out, table + 2 + kEntryBytes * placed++, tag, text);
  for (const auto& [tag, offset] : {std::pair{kExifIfdTag, exifIfd}, std::pair{kGpsIfdTag, gpsIfd}}) {
    const std::optional<std::uint64_t> ifd =
        offset == 0 || offset > kMaxClassicOffset
            ? std::nullopt
            : relocation.placeIfd(static_cast<std::uint32_t>(offset), 1);
    if (!ifd) continue;
    const std::size_t slot = table + 2 + kEntryBytes * placed++;
    out.put(slot, tag, 2);
    out.put(slot + 2, 4, 2);  // LONG
    out.put(slot + 4, 1, 4);
    out.put(slot + 8, *ifd, 4);
  }
  out.put(table, placed, 2);  // the slots left unused stay zero past the count
  return placed == 0 ? MetadataBlock{} : out.bytes();
}

int placeExif(int fd, const MetadataBlock& block, bool bigEndian, PlacedExif& placed) {
  std::size_t start = 0;
  const std::optional<TiffBytes> exif = tiffStructureOf(block.data(), block.size(), start);
  const std::optional<IfdTable> ifd0 = exif ? ifdAt(*exif, exif->u32(4), true) : std::nullopt;
  if (!ifd0) return GBM_ERR_OK;
  for (std::uint16_t tag : exifTextTags()) {
    const std::optional<std::uint64_t> entry = findEntry(*exif, *ifd0, tag);
    std::string text = entry ? textOf(*exif, *entry) : std::string{};
    if (!text.empty()) placed.texts.emplace_back(tag, std::move(text));
  }
  const std::int64_t end = fileSize(fd);
  if (end < 0) {
    os::noteFailure("TIFF: the file's size for its Exif is unknown: %s", std::strerror(errno));
    return GBM_ERR_WRITE;
  }
  const std::uint64_t base = static_cast<std::uint64_t>(end) + (end & 1);
  // Each value of a sound block is placed once; one that many entries share is not copied
  // beyond twice the block's size.
  Appendix out(base, bigEndian, 2 * std::uint64_t{block.size()} + 4096);
  ExifRebuild rebuild(*exif, *ifd0, out);
  placed.exifIfd = rebuild.place(kExifIfdTag, ExifIfdKind::exif);
  placed.gpsIfd = rebuild.place(kGpsIfdTag, ExifIfdKind::gps);
  if (out.offsetOfEnd() > kMaxClassicOffset) {  // no room in a classic TIFF file
    placed = PlacedExif{};
    return GBM_ERR_OK;
  }
  if (!writeAt(fd, base, out.bytes().data(), out.bytes().size())) {
    os::noteFailure("TIFF: the Exif IFDs cannot be written: %s", std::strerror(errno));
    return GBM_ERR_WRITE;
  }
  return GBM_ERR_OK;
}

}  // namespace gbm
