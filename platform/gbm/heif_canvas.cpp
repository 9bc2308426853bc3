// Follows just enough of the ISO base media file format to find the descriptions of derived
// images: the item types in 'iinf', their data through 'iloc' (in the file or in 'idat'), and the
// output size at the start of each description.
#include "platform/gbm/heif_canvas.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace gbm {

namespace {

constexpr std::uint32_t fourCc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) << 24 | static_cast<std::uint32_t>(s[1]) << 16 |
         static_cast<std::uint32_t>(s[2]) << 8 | static_cast<std::uint32_t>(s[3]);
}

// Big-endian fields read one after another; any read past the end leaves the reader failed.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t read(std::size_t n) {
    if (n > bytes_.size() - pos_ || failed_) {
      failed_ = true;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | bytes_[pos_++];
    return v;
  }
  std::span<const std::uint8_t> rest() const { return failed_ ? bytes_.last(0) : bytes_.subspan(pos_); }
  bool failed() const { return failed_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

struct Box {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> payload;
};

// The boxes of a sequence, until one does not fit.
std::vector<Box> boxesOf(std::span<const std::uint8_t> bytes) {
  std::vector<Box> boxes;
  while (bytes.size() >= 8) {
    Fields f(bytes);
    std::uint64_t size = f.read(4);
    const auto type = static_cast<std::uint32_t>(f.read(4));
    std::size_t header = 8;
    if (size == 1) {
      size = f.read(8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size();
    }
    if (f.failed() || size < header || size > bytes.size()) break;
    boxes.push_back(Box{type, bytes.subspan(header, size - header)});
    bytes = bytes.subspan(size);
  }
  return boxes;
}

std::optional<Box> find(const std::vector<Box>& boxes, std::uint32_t type) {
  for (const Box& box : boxes) {
    if (box.type == type) return box;
  }
  return std::nullopt;
}

// The derived items of 'iinf': item ID, and true for an overlay, false for a grid.
std::map<std::uint32_t, bool> derivedItems(const Box& iinf) {
  Fields f(iinf.payload);
  const auto version = f.read(1);
  f.read(3);
  f.read(version == 0 ? 2 : 4);  // entry count: the boxes that follow say it too
  std::map<std::uint32_t, bool> items;
  for (const Box& infe : boxesOf(f.rest())) {
    if (infe.type != fourCc("infe")) continue;
    Fields e(infe.payload);
    const auto infeVersion = e.read(1);
    e.read(3);
    if (infeVersion < 2) continue;  // older entries name no item type
    const auto id = static_cast<std::uint32_t>(e.read(infeVersion == 2 ? 2 : 4));
    e.read(2);  // protection index
    const auto type = static_cast<std::uint32_t>(e.read(4));
    if (!e.failed() && (type == fourCc("grid") || type == fourCc("iovl"))) {
      items[id] = type == fourCc("iovl");
    }
  }
  return items;
}

// Where the first extent of an item's data lies: in the file, or in 'idat'.
struct Extent {
  bool inIdat = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::map<std::uint32_t, Extent> firstExtents(const Box& iloc) {
  std::map<std::uint32_t, Extent> extents;
  Fields f(iloc.payload);
  const auto version = f.read(1);
  f.read(3);
  const auto sizes = f.read(1);
  const auto offsetSize = sizes >> 4, lengthSize = sizes & 15;
  const auto more = f.read(1);
  const auto baseOffsetSize = more >> 4, indexSize = version >= 1 ? more & 15 : 0;
  const auto count = f.read(version < 2 ? 2 : 4);
  for (std::uint64_t i = 0; i < count && !f.failed(); ++i) {
    const auto id = static_cast<std::uint32_t>(f.read(version < 2 ? 2 : 4));
    const auto method = version >= 1 ? f.read(2) & 15 : 0;
    f.read(2);  // data reference index
    const std::uint64_t base = f.read(baseOffsetSize);
    const auto extentCount = f.read(2);
    for (std::uint64_t e = 0; e < extentCount && !f.failed(); ++e) {
      f.read(indexSize);
      const std::uint64_t offset = f.read(offsetSize);
      const std::uint64_t length = f.read(lengthSize);
      if (e == 0 && method <= 1) extents[id] = Extent{method == 1, base + offset, length};
    }
  }
  return extents;
}

// The output size at the start of a grid or overlay description.
std::optional<Canvas> canvasOf(std::span<const std::uint8_t> description, bool overlay) {
  Fields f(description);
  f.read(1);  // version
  const bool wide = (f.read(1) & 1) != 0;
  f.read(overlay ? 8 : 2);  // the fill colour, or the rows and columns
  Canvas canvas;
  canvas.w = f.read(wide ? 4 : 2);
  canvas.h = f.read(wide ? 4 : 2);
  if (f.failed()) return std::nullopt;
  return canvas;
}

std::span<const std::uint8_t> extentBytes(std::span<const std::uint8_t> file,
                                          std::span<const std::uint8_t> idat, const Extent& extent) {
  const std::span<const std::uint8_t> source = extent.inIdat ? idat : file;
  if (extent.offset >= source.size()) return {};
  const std::uint64_t available = source.size() - extent.offset;
  const std::uint64_t length = extent.length == 0 ? available : std::min(extent.length, available);
  return source.subspan(extent.offset, length);
}

}  // namespace

Canvas largestDerivedCanvas(std::span<const std::uint8_t> file) {
  Canvas largest;
  const std::optional<Box> meta = find(boxesOf(file), fourCc("meta"));
  if (!meta || meta->payload.size() < 4) return largest;
  const std::vector<Box> children = boxesOf(meta->payload.subspan(4));
  const std::optional<Box> iinf = find(children, fourCc("iinf"));
  const std::optional<Box> iloc = find(children, fourCc("iloc"));
  if (!iinf || !iloc) return largest;
  const std::optional<Box> idat = find(children, fourCc("idat"));
  const std::span<const std::uint8_t> idatBytes = idat ? idat->payload : std::span<const std::uint8_t>{};

  const std::map<std::uint32_t, Extent> extents = firstExtents(*iloc);
  for (const auto& [id, overlay] : derivedItems(*iinf)) {
    const auto extent = extents.find(id);
    if (extent == extents.end()) continue;
    const std::span<const std::uint8_t> bytes = extentBytes(file, idatBytes, extent->second);
    if (const std::optional<Canvas> canvas = canvasOf(bytes, overlay)) {
      largest.w = std::max(largest.w, canvas->w);
      largest.h = std::max(largest.h, canvas->h);
    }
  }
  return largest;
}

}  // namespace gbm
