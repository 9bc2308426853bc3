// Follows just enough of the ISO base media file format to judge the derived images: the item
// types in 'iinf', their data through 'iloc' (in the file or in 'idat'), the images each is made of
// ('dimg' in 'iref'), the size of those images ('ispe' through 'ipma' and 'ipco'), and the
// description of each grid and overlay.
#include "platform/gbm/codecs/heif/heif_canvas.h"

#include "platform/gbm/codecs/heif/av1_sequence.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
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

// A field of `n` bytes read as a two's-complement number.
std::int64_t signedField(Fields& f, std::size_t n) {
  const std::uint64_t v = f.read(n);
  const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
  return static_cast<std::int64_t>(v ^ sign) - static_cast<std::int64_t>(sign);
}

// A placed image, in pels of the canvas.
struct Rectangle {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
};

// More images than an overlay is checked for: the check takes time in the square of their count.
constexpr std::size_t kMaxOverlayImages = 1024;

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

// An item that is judged: a grid, an overlay, or an image coded in AV1.
enum class ItemKind { Grid, Overlay, Av1 };
struct Item {
  std::uint32_t id = 0;
  ItemKind kind = ItemKind::Grid;
};

// The items of 'iinf' that are judged.
std::vector<Item> judgedItems(const Box& iinf) {
  Fields f(iinf.payload);
  const auto version = f.read(1);
  f.read(3);
  f.read(version == 0 ? 2 : 4);  // entry count: the boxes that follow say it too
  std::vector<Item> items;
  for (const Box& infe : boxesOf(f.rest())) {
    if (infe.type != fourCc("infe")) continue;
    Fields e(infe.payload);
    const auto infeVersion = e.read(1);
    e.read(3);
    if (infeVersion < 2) continue;  // older entries name no item type
    const auto id = static_cast<std::uint32_t>(e.read(infeVersion == 2 ? 2 : 4));
    e.read(2);  // protection index
    const auto type = static_cast<std::uint32_t>(e.read(4));
    if (e.failed()) continue;
    if (type == fourCc("grid")) items.push_back(Item{id, ItemKind::Grid});
    if (type == fourCc("iovl")) items.push_back(Item{id, ItemKind::Overlay});
    if (type == fourCc("av01")) items.push_back(Item{id, ItemKind::Av1});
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

// What a grid or overlay description says.
struct Description {
  Canvas canvas;                          // the output size
  std::uint64_t rows = 1, columns = 1;    // of a grid's cells
  bool wide = false;                      // sizes and offsets of 32 bits, else 16
  std::span<const std::uint8_t> offsets;  // of an overlay: where each image lies
};

std::optional<Description> descriptionOf(std::span<const std::uint8_t> bytes, bool overlay) {
  Fields f(bytes);
  Description d;
  f.read(1);  // version
  d.wide = (f.read(1) & 1) != 0;
  if (overlay) {
    f.read(8);  // the fill colour
  } else {
    d.rows = f.read(1) + 1;
    d.columns = f.read(1) + 1;
  }
  d.canvas.w = f.read(d.wide ? 4 : 2);
  d.canvas.h = f.read(d.wide ? 4 : 2);
  if (f.failed()) return std::nullopt;
  d.offsets = f.rest();
  return d;
}

std::span<const std::uint8_t> extentBytes(std::span<const std::uint8_t> file,
                                          std::span<const std::uint8_t> idat, const Extent& extent) {
  const std::span<const std::uint8_t> source = extent.inIdat ? idat : file;
  if (extent.offset >= source.size()) return {};
  const std::uint64_t available = source.size() - extent.offset;
  const std::uint64_t length = extent.length == 0 ? available : std::min(extent.length, available);
  return source.subspan(extent.offset, length);
}

// The judged items of the file with their data (a derived item's description, the start of a coded
// one), and the boxes that say what they are made of and their sizes; empty when the file has none
// or its boxes cannot be followed.
struct JudgedItems {
  std::vector<std::pair<Item, std::span<const std::uint8_t>>> items;
  std::optional<Box> iref, iprp;
};

JudgedItems judgedItemsOf(std::span<const std::uint8_t> file) {
  JudgedItems found;
  const std::optional<Box> meta = find(boxesOf(file), fourCc("meta"));
  if (!meta || meta->payload.size() < 4) return found;
  const std::vector<Box> children = boxesOf(meta->payload.subspan(4));
  const std::optional<Box> iinf = find(children, fourCc("iinf"));
  const std::optional<Box> iloc = find(children, fourCc("iloc"));
  if (!iinf || !iloc) return found;
  const std::optional<Box> idat = find(children, fourCc("idat"));
  const std::span<const std::uint8_t> idatBytes = idat ? idat->payload : std::span<const std::uint8_t>{};
  const std::map<std::uint32_t, Extent> extents = firstExtents(*iloc);
  for (const Item& item : judgedItems(*iinf)) {
    const auto extent = extents.find(item.id);
    if (extent == extents.end()) continue;
    found.items.emplace_back(item, extentBytes(file, idatBytes, extent->second));
  }
  found.iref = find(children, fourCc("iref"));
  found.iprp = find(children, fourCc("iprp"));
  return found;
}

// The images that each item is derived from ('dimg' references), in their order.
std::map<std::uint32_t, std::vector<std::uint32_t>> derivations(const Box& iref) {
  std::map<std::uint32_t, std::vector<std::uint32_t>> from;
  Fields f(iref.payload);
  const bool wide = f.read(1) != 0;
  f.read(3);
  for (const Box& reference : boxesOf(f.rest())) {
    if (reference.type != fourCc("dimg")) continue;
    Fields r(reference.payload);
    const auto id = static_cast<std::uint32_t>(r.read(wide ? 4 : 2));
    const auto count = r.read(2);
    std::vector<std::uint32_t>& images = from[id];
    for (std::uint64_t i = 0; i < count && !r.failed(); ++i) {
      images.push_back(static_cast<std::uint32_t>(r.read(wide ? 4 : 2)));
    }
    if (r.failed()) images.clear();
  }
  return from;
}

// The stated size ('ispe') of every item that has one.
std::map<std::uint32_t, Canvas> spatialExtents(const Box& iprp) {
  std::map<std::uint32_t, Canvas> extents;
  const std::vector<Box> children = boxesOf(iprp.payload);
  const std::optional<Box> ipco = find(children, fourCc("ipco"));
  const std::optional<Box> ipma = find(children, fourCc("ipma"));
  if (!ipco || !ipma) return extents;
  const std::vector<Box> properties = boxesOf(ipco->payload);
  Fields f(ipma->payload);
  const auto version = f.read(1);
  const bool wideIndex = (f.read(3) & 1) != 0;
  const auto count = f.read(4);
  for (std::uint64_t i = 0; i < count && !f.failed(); ++i) {
    const auto id = static_cast<std::uint32_t>(f.read(version < 1 ? 2 : 4));
    const auto associations = f.read(1);
    for (std::uint64_t a = 0; a < associations && !f.failed(); ++a) {
      const std::uint64_t index = f.read(wideIndex ? 2 : 1) & (wideIndex ? 0x7fff : 0x7f);
      if (index == 0 || index > properties.size()) continue;
      const Box& property = properties[index - 1];
      Fields p(property.payload);
      p.read(4);  // version and flags
      Canvas size;
      size.w = p.read(4);
      size.h = p.read(4);
      if (property.type == fourCc("ispe") && !p.failed()) extents[id] = size;
    }
  }
  return extents;
}

// True when the rectangles, each clipped to the canvas, cover all of it: for each band between
// neighbouring left and right edges, the spans of the rectangles crossing it must join up.
bool rectanglesCover(const std::vector<Rectangle>& rectangles, const Canvas& canvas) {
  std::vector<std::int64_t> edges = {0, static_cast<std::int64_t>(canvas.w)};
  for (const Rectangle& r : rectangles) {
    edges.push_back(std::clamp<std::int64_t>(r.x, 0, canvas.w));
    edges.push_back(std::clamp<std::int64_t>(r.x + r.w, 0, canvas.w));
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const Rectangle& r : rectangles) {
      if (r.x <= edges[e] && r.x + r.w >= edges[e + 1]) spans.emplace_back(r.y, r.y + r.h);
    }
    std::sort(spans.begin(), spans.end());
    std::int64_t covered = 0;
    for (const auto& [top, bottom] : spans) {
      if (top > covered) break;
      covered = std::max(covered, bottom);
    }
    if (covered < static_cast<std::int64_t>(canvas.h)) return false;
  }
  return true;
}

// Why a grid cannot be what it claims, or null: its tiles must be rows x columns distinct images
// of one size that together reach the edges of the canvas.
const char* unsoundGrid(const Description& grid, const std::vector<std::uint32_t>& tiles,
                        const std::map<std::uint32_t, Canvas>& sizes) {
  if (tiles.size() != grid.rows * grid.columns) return "a grid names a different number of tiles than it has cells";
  if (std::set<std::uint32_t>(tiles.begin(), tiles.end()).size() != tiles.size()) {
    return "a grid repeats a tile";
  }
  const auto first = sizes.find(tiles.front());
  if (first == sizes.end()) return "a grid tile states no size";
  for (std::uint32_t tile : tiles) {
    const auto size = sizes.find(tile);
    if (size == sizes.end() || size->second.w != first->second.w || size->second.h != first->second.h) {
      return "the tiles of a grid differ in size";
    }
  }
  if (first->second.w * grid.columns < grid.canvas.w || first->second.h * grid.rows < grid.canvas.h) {
    return "the tiles of a grid do not cover its canvas";
  }
  return nullptr;
}

// Why an overlay cannot be what it claims, or null: its images, placed at their offsets, must
// cover the canvas.
const char* unsoundOverlay(const Description& overlay, const std::vector<std::uint32_t>& images,
                           const std::map<std::uint32_t, Canvas>& sizes) {
  Fields f(overlay.offsets);
  if (images.size() > kMaxOverlayImages) return "an overlay has too many images";
  std::vector<Rectangle> placed;
  for (std::uint32_t image : images) {
    Rectangle r;
    r.x = signedField(f, overlay.wide ? 4 : 2);
    r.y = signedField(f, overlay.wide ? 4 : 2);
    const auto size = sizes.find(image);
    if (f.failed()) return "an overlay places fewer images than it names";
    if (size == sizes.end()) return "an overlay image states no size";
    r.w = static_cast<std::int64_t>(size->second.w);
    r.h = static_cast<std::int64_t>(size->second.h);
    placed.push_back(r);
  }
  return rectanglesCover(placed, overlay.canvas) ? nullptr : "the images of an overlay do not cover its canvas";
}

// Why a grid or overlay cannot be what it claims, or null.
const char* unsoundDerivedImage(const Item& item, std::span<const std::uint8_t> description,
                                const std::map<std::uint32_t, std::vector<std::uint32_t>>& from,
                                const std::map<std::uint32_t, Canvas>& sizes) {
  const auto images = from.find(item.id);
  if (images == from.end() || images->second.empty()) return "a derived image names no images";
  const bool overlay = item.kind == ItemKind::Overlay;
  const std::optional<Description> d = descriptionOf(description, overlay);
  if (!d) return nullptr;  // the libraries refuse it themselves
  return overlay ? unsoundOverlay(*d, images->second, sizes) : unsoundGrid(*d, images->second, sizes);
}

// Why an AV1 image cannot be what it claims, or null: its stream must be able to code a picture of
// its stated size (libavif stretches a smaller one to that size).
const char* unsoundCodedImage(const Item& item, std::span<const std::uint8_t> data,
                              const std::map<std::uint32_t, Canvas>& sizes) {
  const auto stated = sizes.find(item.id);
  const std::optional<FrameSize> coded = av1MaxFrameSize(data);
  if (stated == sizes.end() || !coded) return nullptr;  // the libraries refuse it themselves
  if (coded->w < stated->second.w || coded->h < stated->second.h) {
    return "an AV1 image codes fewer pels than its stated size";
  }
  return nullptr;
}

}  // namespace

Canvas largestDerivedCanvas(std::span<const std::uint8_t> file) {
  Canvas largest;
  for (const auto& [item, description] : judgedItemsOf(file).items) {
    if (item.kind == ItemKind::Av1) continue;
    if (const std::optional<Description> d = descriptionOf(description, item.kind == ItemKind::Overlay)) {
      largest.w = std::max(largest.w, d->canvas.w);
      largest.h = std::max(largest.h, d->canvas.h);
    }
  }
  return largest;
}

const char* unsoundImage(std::span<const std::uint8_t> file) {
  const JudgedItems judged = judgedItemsOf(file);
  const std::map<std::uint32_t, std::vector<std::uint32_t>> from =
      judged.iref ? derivations(*judged.iref) : std::map<std::uint32_t, std::vector<std::uint32_t>>{};
  const std::map<std::uint32_t, Canvas> sizes =
      judged.iprp ? spatialExtents(*judged.iprp) : std::map<std::uint32_t, Canvas>{};
  for (const auto& [item, data] : judged.items) {
    const char* reason = item.kind == ItemKind::Av1 ? unsoundCodedImage(item, data, sizes)
                                                    : unsoundDerivedImage(item, data, from, sizes);
    if (reason != nullptr) return reason;
  }
  return nullptr;
}

}  // namespace gbm
