// Truevision Targa files.
//
// Reads image types 1 (colour-mapped), 2 (true colour) and 3 (gray), uncompressed or run-length
// encoded (types 9, 10, 11), in any of the four origins. Reported depths:
//   8    colour-mapped files with 8-bit indices (the map may start at an entry above 0, entries it
//        does not define are black, and a pel outside the map is an error; a map of 32-bit
//        entries with a single transparent entry, all others opaque, gives the transparent
//        index), and gray files of 8-bit pels, with a gray ramp palette; 16-bit gray pels (gray,
//        then alpha) whose descriptor declares no alpha bits give their gray byte alone;
//   24   15-, 16- and 24-bit pels, and 32-bit pels whose descriptor declares no alpha bits;
//   32   32-bit pels with alpha, and 16-bit gray pels with alpha bits: the gray level repeated in
//        blue, green and red, then the alpha byte.
// Runs may cross rows, as the format allows, but not the end of the image.
//
// Writes uncompressed, bottom-up: 8 bpp as gray (type 3) when every entry the pels use is gray,
// storing each pel's gray level, else colour-mapped with a 256-entry map of 24-bit entries, or of
// 32-bit ones when the image has a transparent index, which gets alpha 0; 24 and 32 bpp as true
// colour, 32 with 8 alpha bits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/pels/pel_channel.h"
#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

constexpr std::size_t kHeaderBytes = 18;

enum ImageType : std::uint8_t {
  kColourMapped = 1,
  kTrueColour = 2,
  kGray = 3,
  kRunLength = 8,  // added to the three above
};

constexpr std::uint8_t kAlphaBitsMask = 0x0F;
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopToBottom = 0x20;

struct Layout {
  std::int32_t w = 0;
  std::int32_t h = 0;
  int baseType = 0;  // kColourMapped, kTrueColour or kGray
  bool runLength = false;
  bool rightToLeft = false;
  bool topToBottom = false;
  int pelBits = 0;
  int outBpp = 0;
  int mapFirst = 0;  // palette entries mapFirst .. mapFirst + mapLength - 1 come from the file
  int mapLength = 0;
  int transparentIndex = -1;  // the one fully transparent entry of a map with alpha
  std::uint64_t dataOffset = 0;
  GBMRGB palette[256] = {};

  int pelBytes() const { return (pelBits + 7) / 8; }
};

// B, G, R of a 15- or 16-bit pel, stored little-endian as A RRRRR GGGGG BBBBB.
void from16(const std::uint8_t* p, std::uint8_t* out) {
  unsigned v = loadLe16(p);
  out[0] = componentTo8(v & 0x1F, 5);
  out[1] = componentTo8(v >> 5 & 0x1F, 5);
  out[2] = componentTo8(v >> 10 & 0x1F, 5);
}

// A map of 32-bit entries with one entry of alpha 0 and all others opaque marks that entry as the
// transparent index; other alpha values are not kept, the palette having no alpha.
int transparentEntry(const std::vector<std::uint8_t>& map, int first) {
  int transparent = -1;
  for (std::size_t i = 0; i < map.size() / 4; ++i) {
    const std::uint8_t alpha = map[4 * i + 3];
    if (alpha == 0 && transparent < 0) {
      transparent = first + static_cast<int>(i);
    } else if (alpha != 255) {
      return -1;
    }
  }
  return transparent;
}

int readColourMap(InputStream& in, int entryBits, Layout& layout) {
  const int entryBytes = (entryBits + 7) / 8;
  std::vector<std::uint8_t> map(static_cast<std::size_t>(layout.mapLength) * entryBytes);
  if (!in.read(map.data(), map.size())) return GBM_ERR_READ;
  for (int i = 0; i < layout.mapLength; ++i) {
    const std::uint8_t* e = &map[static_cast<std::size_t>(i) * entryBytes];
    GBMRGB& c = layout.palette[layout.mapFirst + i];
    if (entryBytes == 2) {
      std::uint8_t bgr[3];
      from16(e, bgr);
      c = GBMRGB{bgr[0], bgr[1], bgr[2]};
    } else {
      c = GBMRGB{e[0], e[1], e[2]};
    }
  }
  if (entryBytes == 4) layout.transparentIndex = transparentEntry(map, layout.mapFirst);
  return GBM_ERR_OK;
}

bool validMapEntryBits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Settles the depth from the image type and the pel size.
int settleDepth(std::uint8_t descriptor, Layout& layout) {
  switch (layout.baseType) {
    case kColourMapped:
      if (layout.pelBits != 8) return GBM_ERR_NOT_SUPP;
      layout.outBpp = 8;
      return GBM_ERR_OK;
    case kGray:
      if (layout.pelBits == 8) {
        layout.outBpp = 8;
      } else if (layout.pelBits == 16) {
        layout.outBpp = (descriptor & kAlphaBitsMask) != 0 ? 32 : 8;
      } else {
        return GBM_ERR_NOT_SUPP;
      }
      return GBM_ERR_OK;
    default:
      switch (layout.pelBits) {
        case 15:
        case 16:
        case 24:
          layout.outBpp = 24;
          return GBM_ERR_OK;
        case 32:
          layout.outBpp = (descriptor & kAlphaBitsMask) != 0 ? 32 : 24;
          return GBM_ERR_OK;
        default:
          return GBM_ERR_NOT_SUPP;
      }
  }
}

int parseHeader(int fd, Layout& layout) {
  InputStream in(fd, 0);
  std::uint8_t b[kHeaderBytes];
  if (!in.read(b, sizeof b)) return GBM_ERR_READ;
  const int idBytes = b[0];
  const int mapType = b[1];
  const int type = b[2];
  const int mapFirst = loadLe16(b + 3);
  const int mapLength = loadLe16(b + 5);
  const int mapEntryBits = b[7];
  const std::uint8_t descriptor = b[17];
  layout.baseType = type & ~kRunLength;
  layout.runLength = (type & kRunLength) != 0;
  bool knownType = layout.baseType >= kColourMapped && layout.baseType <= kGray;
  if (mapType > 1 || !knownType) return GBM_ERR_BAD_MAGIC;
  if (mapType == 1 && !validMapEntryBits(mapEntryBits)) return GBM_ERR_BAD_DATA;
  if (layout.baseType == kColourMapped && mapType != 1) return GBM_ERR_BAD_DATA;
  layout.w = loadLe16(b + 12);
  layout.h = loadLe16(b + 14);
  if (layout.w < 1 || layout.h < 1) return GBM_ERR_BAD_SIZE;
  layout.pelBits = b[16];
  layout.rightToLeft = (descriptor & kRightToLeft) != 0;
  layout.topToBottom = (descriptor & kTopToBottom) != 0;
  if (int rc = settleDepth(descriptor, layout); rc != GBM_ERR_OK) return rc;

  if (!in.skip(idBytes)) return GBM_ERR_READ;
  if (layout.baseType == kColourMapped) {
    if (mapFirst + mapLength > 256) return GBM_ERR_NOT_SUPP;
    layout.mapFirst = mapFirst;
    layout.mapLength = mapLength;
    if (int rc = readColourMap(in, mapEntryBits, layout); rc != GBM_ERR_OK) return rc;
  } else if (mapType == 1 && !in.skip(static_cast<std::uint64_t>(mapLength) * ((mapEntryBits + 7) / 8))) {
    return GBM_ERR_READ;
  }
  if (layout.baseType == kGray) fillGrayRamp(layout.palette, 256);
  layout.dataOffset = in.offset();
  return GBM_ERR_OK;
}

bool holdsAllPels(int fd, const Layout& layout) {
  return fileHolds(fd, layout.dataOffset + static_cast<std::uint64_t>(layout.w) * layout.h *
                           static_cast<std::uint64_t>(layout.pelBytes()));
}

// ---- Pels ---------------------------------------------------------------------------------------

// Delivers the file's pels row by row, decoding runs that may span rows.
class PelSource {
 public:
  PelSource(const Layout& layout, InputStream& in) : layout_(layout), in_(in) {}

  int row(std::uint8_t* out) {
    const int bytes = layout_.pelBytes();
    if (!layout_.runLength) {
      return in_.read(out, static_cast<std::size_t>(layout_.w) * bytes) ? GBM_ERR_OK : GBM_ERR_READ;
    }
    for (std::int64_t x = 0; x < layout_.w;) {
      if (left_ == 0) {
        int header = in_.get();
        if (header < 0) return GBM_ERR_READ;
        repeat_ = (header & 0x80) != 0;
        left_ = (header & 0x7F) + 1;
        if (repeat_ && !in_.read(pel_, bytes)) return GBM_ERR_READ;
      }
      const int n = static_cast<int>(std::min<std::int64_t>(left_, layout_.w - x));
      std::uint8_t* dst = out + x * bytes;
      if (repeat_) {
        for (int i = 0; i < n; ++i) std::memcpy(dst + i * bytes, pel_, bytes);
      } else if (!in_.read(dst, static_cast<std::size_t>(n) * bytes)) {
        return GBM_ERR_READ;
      }
      left_ -= n;
      x += n;
    }
    return GBM_ERR_OK;
  }

  // True when no packet reaches past the last pel.
  bool endsCleanly() const { return left_ == 0; }

 private:
  const Layout& layout_;
  InputStream& in_;
  int left_ = 0;  // pels of the current packet not yet delivered
  bool repeat_ = false;
  std::uint8_t pel_[4] = {};
};

// True when the file's rows are rows of the pixel data as they stand.
bool rowsAsStored(const Layout& layout) {
  return !layout.rightToLeft && layout.pelBytes() == layout.outBpp / 8;
}

// Turns a row of file pels into a row of the pixel data, mirroring it for right-to-left files.
void convertRow(const Layout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const int inBytes = layout.pelBytes();
  const int outBytes = layout.outBpp / 8;
  for (std::int64_t x = 0; x < layout.w; ++x) {
    const std::uint8_t* p = in + (layout.rightToLeft ? layout.w - 1 - x : x) * inBytes;
    std::uint8_t* q = out + x * outBytes;
    if (layout.baseType == kGray) {
      // Gray, then alpha: the alpha byte is kept only at 32 bpp.
      std::memset(q, p[0], std::min(outBytes, 3));
      if (outBytes == 4) q[3] = p[1];
    } else if (inBytes == 2) {
      from16(p, q);
    } else {
      std::memcpy(q, p, outBytes);
    }
  }
}

// Pels of colour-mapped files must lie in the map.
bool insideColourMap(const Layout& layout, const std::uint8_t* row) {
  if (layout.baseType != kColourMapped) return true;
  for (std::int64_t x = 0; x < layout.w; ++x) {
    if (row[x] < layout.mapFirst || row[x] >= layout.mapFirst + layout.mapLength) return false;
  }
  return true;
}

class TgaReader : public Reader {
 public:
  TgaReader(int fd, const Layout& layout) : fd_(fd), layout_(layout) {}

  int readPalette(GBMRGB* palette) override {
    if (layout_.outBpp == 8) std::memcpy(palette, layout_.palette, sizeof layout_.palette);
    return GBM_ERR_OK;
  }

  int readData(std::uint8_t* data) override {
    ImageRows target(data, layout_.w, layout_.outBpp);
    return readRows(target);
  }

  // Rows in the file's order, top or bottom first, each handed over as it is read.
  int readRows(RowTarget& target) override {
    if (!layout_.runLength && !holdsAllPels(fd_, layout_)) return GBM_ERR_READ;
    if (int rc = target.begin(layout_.topToBottom, 1); rc != GBM_ERR_OK) return rc;
    InputStream in(fd_, layout_.dataOffset);
    PelSource pels(layout_, in);
    const std::uint64_t stride = gbmRowStride(layout_.w, layout_.outBpp);
    const std::uint64_t used = packedRowBytes(layout_.w, layout_.outBpp);
    const bool direct = rowsAsStored(layout_);
    std::vector<std::uint8_t> row(direct ? 0 : static_cast<std::size_t>(layout_.w) * layout_.pelBytes());
    for (std::int32_t i = 0; i < layout_.h; ++i) {
      const std::int32_t y = layout_.topToBottom ? layout_.h - 1 - i : i;
      std::uint8_t* out = target.row(y);
      if (int rc = pels.row(direct ? out : row.data()); rc != GBM_ERR_OK) return rc;
      if (!direct) convertRow(layout_, row.data(), out);
      if (!insideColourMap(layout_, out)) return GBM_ERR_BAD_DATA;
      std::memset(out + used, 0, stride - used);
      target.ready(y, 1);
    }
    return pels.endsCleanly() ? GBM_ERR_OK : GBM_ERR_BAD_DATA;
  }
  bool givesRows() const override { return true; }

 private:
  int fd_;
  Layout layout_;
};

int readHeader(int fd, const ReadOptions&, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto layout = std::make_unique<Layout>();
  if (int rc = parseHeader(fd, *layout); rc != GBM_ERR_OK) return rc;
  gbm.w = layout->w;
  gbm.h = layout->h;
  gbm.bpp = layout->outBpp;
  if (layout->transparentIndex >= 0) {
    ImageFacts facts;
    facts.transparentIndex = layout->transparentIndex;
    facts.transparentColour = layout->palette[layout->transparentIndex];
    writeFacts(gbm, facts);
  }
  reader = std::make_unique<TgaReader>(fd, *layout);
  return GBM_ERR_OK;
}

// ---- Writing ----------------------------------------------------------------------------------

// `mapBits`: 0 for no colour map, else the bits of its 256 entries.
void putHeader(OutputStream& out, const GBM& gbm, ImageType type, int mapBits) {
  std::uint8_t b[kHeaderBytes] = {};
  b[1] = mapBits > 0 ? 1 : 0;
  b[2] = type;
  storeLe16(b + 5, mapBits > 0 ? 256 : 0);
  b[7] = static_cast<std::uint8_t>(mapBits);
  storeLe16(b + 12, static_cast<std::uint16_t>(gbm.w));
  storeLe16(b + 14, static_cast<std::uint16_t>(gbm.h));
  b[16] = static_cast<std::uint8_t>(gbm.bpp);
  b[17] = gbm.bpp == 32 ? 8 : 0;  // alpha bits; bottom-up, left to right
  out.write(b, sizeof b);
}

// The 256 entries as blue, green, red, and alpha when an entry is transparent.
void putColourMap(OutputStream& out, const GBMRGB* palette, int transparent) {
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t entry[4] = {palette[i].b, palette[i].g, palette[i].r,
                                   static_cast<std::uint8_t>(i == transparent ? 0 : 255)};
    out.write(entry, transparent >= 0 ? 4 : 3);
  }
}

int write(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
          const OptionText&) {
  if (gbm.w > 0xFFFF || gbm.h > 0xFFFF) return GBM_ERR_BAD_SIZE;
  OutputStream out(fd);
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  const std::size_t used = static_cast<std::size_t>(packedRowBytes(gbm.w, gbm.bpp));
  if (gbm.bpp != 8) {
    putHeader(out, gbm, kTrueColour, 0);
    for (std::int64_t y = 0; y < gbm.h; ++y) out.write(rowAt(data, stride, y), used);
    return out.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
  }
  // Only a colour map can say which entry is transparent.
  const int transparent = applicableTransparentIndex(gbm, palette);
  const bool gray = transparent < 0 && isGrayWhereUsed(palette, usedEntries(gbm, data));
  if (gray) {
    putHeader(out, gbm, kGray, 0);
  } else {
    putHeader(out, gbm, kColourMapped, transparent >= 0 ? 32 : 24);
    putColourMap(out, palette, transparent);
  }
  std::vector<std::uint8_t> levels(used);
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    const std::uint8_t* in = rowAt(data, stride, y);
    if (!gray) {
      out.write(in, used);
      continue;
    }
    for (std::size_t x = 0; x < used; ++x) levels[x] = palette[in[x]].g;
    out.write(levels.data(), used);
  }
  return out.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace

extern const Codec tgaCodec = {
    "Targa",
    "Truevision Targa",
    "TGA VST AFI",
    GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32,
    ImagesPerFile::One,
    readHeader,
    write,
};

}  // namespace gbm
