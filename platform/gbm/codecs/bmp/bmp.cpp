// Windows and OS/2 bitmaps.
//
// Reads bitmap files and OS/2 bitmap arrays (`index=N` selects the array's bitmap N, 0 first) with
// the Windows info headers (40 bytes, the 52- and 56-byte forms with colour masks, v4 and v5),
// the Windows and OS/2 1.x core header (12 bytes) and OS/2 2.x headers (16 to 64 bytes); 1, 2, 4 and
// 8 bpp with a palette, RLE4, RLE8 and OS/2 RLE24, 16 and 32 bpp with colour masks, 24 bpp, and
// top-down files (negative height), and a bitmap without its file header (a packed DIB, as the
// clipboard holds one: the info header first, the pels right after the masks and the palette).
// Reported depths:
//   1, 4, 8   with the file's palette; 2 bpp is widened to 4; entries the file lacks are black, and a
//             pel that indexes past the file's palette is an error.
//   24        24 bpp, and 16 or 32 bpp without alpha.
//   32        16 or 32 bpp with an alpha mask, and 32 bpp without masks, whose fourth byte is taken
//             as alpha unless it is 0 throughout (then the image is opaque: writers that leave the
//             byte unused write zeros there).
// RLE runs and deltas may reach into a row's padding, whose pels are dropped (ImageMagick encodes
// the padding), but runs past the padded row or past the last row are errors; pels that RLE data
// skips are index 0. The resolution is kept as dots per inch.
//
// Writes 1, 4 and 8 bpp with a 2^bpp-entry palette and 24 bpp in the 40-byte Windows form, 32 bpp in
// the v4 form with an alpha mask, uncompressed, bottom-up.
#include <cstring>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/pels/pel_channel.h"
#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kV5HeaderBytes = 124;
constexpr std::uint32_t kOs2V2MaxBytes = 64;
constexpr std::uint32_t kOs2V2MinBytes = 16;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,        // Windows; OS/2 2.x uses 3 for Huffman 1D, which is not read
  kOs2Rle24 = 4,         // OS/2 2.x; Windows uses 4 for embedded JPEG, which is not read
  kAlphaBitfields = 6,
};


struct Layout {
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool topDown = false;
  int fileBpp = 0;
  int outBpp = 0;
  std::uint32_t compression = kRgb;
  std::uint64_t dataOffset = 0;
  MaskedChannel red, green, blue, alpha;  // components of 16- and 32-bit pels
  bool alphaUnlessAllZero = false;  // 32 bpp without masks
  int paletteCount = 0;             // entries the file holds, for 1 to 8 bpp
  GBMRGB palette[256] = {};
  double xDpi = 0.0;
  double yDpi = 0.0;
};

// Fields of the info header, whichever of its forms the file has.
struct InfoHeader {
  std::uint32_t size = 0;
  bool core = false;  // 12-byte form: 16-bit sizes, 3-byte palette entries
  bool os2v2 = false;
  std::int64_t w = 0;
  std::int64_t h = 0;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t xPelsPerMetre = 0;
  std::uint32_t yPelsPerMetre = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha, when the header holds them
  bool hasMasks = false;
};

bool knownHeaderSize(std::uint32_t size) {
  return size == kCoreHeaderBytes || (size >= kOs2V2MinBytes && size <= kOs2V2MaxBytes) ||
         size == kV4HeaderBytes || size == kV5HeaderBytes;
}

int parseInfoHeader(InputStream& in, InfoHeader& info) {
  std::uint8_t b[kV5HeaderBytes] = {};
  if (!in.read(b, 4)) return GBM_ERR_READ;
  info.size = loadLe32(b);
  if (!knownHeaderSize(info.size)) return GBM_ERR_NOT_SUPP;
  if (!in.read(b + 4, info.size - 4)) return GBM_ERR_READ;
  if (info.size == kCoreHeaderBytes) {
    info.core = true;
    info.w = loadLe16(b + 4);
    info.h = loadLe16(b + 6);
    info.bitCount = loadLe16(b + 10);
    return GBM_ERR_OK;
  }
  // The fields an OS/2 2.x header leaves out are zero, which is what they default to.
  info.os2v2 = info.size != kInfoHeaderBytes && info.size != 52 && info.size != 56 &&
               info.size <= kOs2V2MaxBytes;
  info.w = static_cast<std::int32_t>(loadLe32(b + 4));
  info.h = static_cast<std::int32_t>(loadLe32(b + 8));
  info.bitCount = loadLe16(b + 14);
  info.compression = loadLe32(b + 16);
  info.xPelsPerMetre = loadLe32(b + 24);
  info.yPelsPerMetre = loadLe32(b + 28);
  info.coloursUsed = loadLe32(b + 32);
  if (!info.os2v2 && info.size >= 52) {
    info.hasMasks = true;
    for (int i = 0; i < 3; ++i) info.masks[i] = loadLe32(b + 40 + 4 * i);
    if (info.size >= 56) info.masks[3] = loadLe32(b + 52);
  }
  return GBM_ERR_OK;
}

// Masks of a 40-byte header follow it, three or (with alpha) four of them.
int readTrailingMasks(InputStream& in, InfoHeader& info) {
  bool wanted = !info.core && !info.os2v2 && !info.hasMasks &&
                (info.compression == kBitfields || info.compression == kAlphaBitfields);
  if (!wanted) return GBM_ERR_OK;
  int count = info.compression == kAlphaBitfields ? 4 : 3;
  std::uint8_t b[16];
  if (!in.read(b, 4 * count)) return GBM_ERR_READ;
  for (int i = 0; i < count; ++i) info.masks[i] = loadLe32(b + 4 * i);
  info.hasMasks = true;
  return GBM_ERR_OK;
}

// Sets the channels of 16- and 32-bit pels from their masks; false when a mask's bits are not
// contiguous. Out of line, and not a loop over {&layout.red, ...}: inlined into the header's
// parsing, GCC 12.2 at -O2 (RTL dead-store elimination) drops the store of bits_ into a
// temporary MaskedChannel, so that a channel gets another one's width (the 5-6-5 green mask
// then looks broken).
[[gnu::noinline]] bool setChannels(const std::uint32_t* masks, Layout& layout) {
  layout.red = MaskedChannel(masks[0]);
  layout.green = MaskedChannel(masks[1]);
  layout.blue = MaskedChannel(masks[2]);
  layout.alpha = MaskedChannel(masks[3]);
  return layout.red.contiguous() && layout.green.contiguous() && layout.blue.contiguous() &&
         layout.alpha.contiguous();
}

// Settles the compression, the masks and the reported depth.
int settleDepth(const InfoHeader& info, Layout& layout) {
  const int bpp = info.bitCount;
  std::uint32_t c = info.compression;
  if (info.core) c = kRgb;
  layout.fileBpp = bpp;
  layout.compression = c;
  switch (bpp) {
    case 1:
    case 8:
    case 4:
      if (c == kRgb || (bpp == 8 && c == kRle8) || (bpp == 4 && c == kRle4)) {
        layout.outBpp = bpp;
        return GBM_ERR_OK;
      }
      return GBM_ERR_NOT_SUPP;
    case 2:
      if (c != kRgb) return GBM_ERR_NOT_SUPP;
      layout.outBpp = 4;
      return GBM_ERR_OK;
    case 24:
      if (c != kRgb && !(info.os2v2 && c == kOs2Rle24)) return GBM_ERR_NOT_SUPP;
      layout.outBpp = 24;
      return GBM_ERR_OK;
    case 16:
    case 32:
      break;
    default:
      return GBM_ERR_NOT_SUPP;
  }
  bool masked = !info.os2v2 && (c == kBitfields || c == kAlphaBitfields);
  if (c != kRgb && !masked) return GBM_ERR_NOT_SUPP;
  std::uint32_t masks[4];
  if (masked) {
    std::memcpy(masks, info.masks, sizeof masks);
  } else if (bpp == 16) {
    std::uint32_t m555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    std::memcpy(masks, m555, sizeof masks);
  } else {
    std::uint32_t m888[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    std::memcpy(masks, m888, sizeof masks);
    layout.alphaUnlessAllZero = true;
  }
  std::uint64_t limit = (std::uint64_t{1} << bpp) - 1;
  for (std::uint32_t m : masks) {
    if (m > limit) return GBM_ERR_BAD_DATA;
  }
  if (!setChannels(masks, layout)) return GBM_ERR_BAD_DATA;
  layout.outBpp = layout.alpha.mask() != 0 ? 32 : 24;
  return GBM_ERR_OK;
}

// Reads the palette, which lies between the headers and the pixel data, and settles where the
// pixel data starts.
int readPaletteAndOffset(InputStream& in, const InfoHeader& info, std::uint64_t dataOffset,
                         Layout& layout) {
  const std::uint64_t paletteStart = in.offset();
  if (dataOffset != 0 && dataOffset < paletteStart) return GBM_ERR_BAD_DATA;
  if (layout.fileBpp > 8) {
    layout.dataOffset = dataOffset != 0 ? dataOffset : paletteStart;
    return GBM_ERR_OK;
  }
  const int entryBytes = info.core ? 3 : 4;
  std::uint64_t count = std::uint64_t{1} << layout.fileBpp;
  if (info.coloursUsed != 0 && info.coloursUsed < count) count = info.coloursUsed;
  if (dataOffset != 0) count = std::min<std::uint64_t>(count, (dataOffset - paletteStart) / entryBytes);
  std::uint8_t b[256 * 4];
  if (!in.read(b, count * entryBytes)) return GBM_ERR_READ;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = b + i * entryBytes;
    layout.palette[i] = GBMRGB{e[0], e[1], e[2]};
  }
  layout.paletteCount = static_cast<int>(count);
  layout.dataOffset = dataOffset != 0 ? dataOffset : in.offset();
  return GBM_ERR_OK;
}

std::uint64_t fileRowBytes(const Layout& layout) { return gbmRowStride(layout.w, layout.fileBpp); }

bool isCompressed(const Layout& layout) {
  return layout.compression == kRle4 || layout.compression == kRle8 ||
         (layout.fileBpp == 24 && layout.compression == kOs2Rle24);
}

// An uncompressed file must hold all its rows; only the padding of the last one may be missing.
bool holdsAllRows(int fd, const Layout& layout) {
  return fileHolds(fd, layout.dataOffset + fileRowBytes(layout) * (layout.h - 1) +
                           packedRowBytes(layout.w, layout.fileBpp));
}

double dotsPerInch(std::uint32_t pelsPerMetre) { return pelsPerMetre * kMetresPerInch; }

// Where the file header of image `index` starts, or for a packed DIB (`fileHeader` false) its info
// header. A bitmap file holds one image; an OS/2 bitmap array chains 14-byte headers ('BA', size,
// offset of the next header or 0, display size), each followed by the file header of one bitmap,
// whose offsets count from the start of the file.
int findImage(int fd, int index, std::uint64_t& start, bool& fileHeader) {
  std::uint64_t at = 0;
  fileHeader = true;
  for (int i = 0;; ++i) {
    InputStream in(fd, at);
    std::uint8_t b[kFileHeaderBytes];
    if (!in.read(b, sizeof b)) return GBM_ERR_READ;
    const bool packedDib = i == 0 && knownHeaderSize(loadLe32(b));
    if (i == 0 && ((b[0] == 'B' && b[1] == 'M') || packedDib)) {
      start = 0;
      fileHeader = !packedDib;
      return index == 0 ? GBM_ERR_OK : GBM_ERR_NOT_FOUND;
    }
    if (b[0] != 'B' || b[1] != 'A') return i == 0 ? GBM_ERR_BAD_MAGIC : GBM_ERR_BAD_DATA;
    if (i == index) {
      start = at + kFileHeaderBytes;
      return GBM_ERR_OK;
    }
    const std::uint64_t next = loadLe32(b + 6);
    if (next <= at) return GBM_ERR_NOT_FOUND;  // the last header, or a chain that loops
    at = next;
  }
}

// `fileHeader` false: a packed DIB, whose pels follow its palette.
int parseHeaders(int fd, std::uint64_t start, bool fileHeader, Layout& layout) {
  InputStream in(fd, start);
  std::uint64_t dataOffset = 0;
  if (fileHeader) {
    std::uint8_t b[kFileHeaderBytes];
    if (!in.read(b, sizeof b)) return GBM_ERR_READ;
    // Arrays may also hold icons and pointers, which are not read.
    if (b[0] != 'B' || b[1] != 'M') return GBM_ERR_NOT_SUPP;
    dataOffset = loadLe32(b + 10);
  }
  InfoHeader info;
  if (int rc = parseInfoHeader(in, info); rc != GBM_ERR_OK) return rc;
  if (info.h < 0) {
    layout.topDown = true;
    info.h = -info.h;
  }
  if (info.w < 1 || info.h < 1 || info.w > INT32_MAX || info.h > INT32_MAX) return GBM_ERR_BAD_SIZE;
  layout.w = static_cast<std::int32_t>(info.w);
  layout.h = static_cast<std::int32_t>(info.h);
  if (int rc = readTrailingMasks(in, info); rc != GBM_ERR_OK) return rc;
  if (int rc = settleDepth(info, layout); rc != GBM_ERR_OK) return rc;
  if (int rc = readPaletteAndOffset(in, info, dataOffset, layout); rc != GBM_ERR_OK) {
    return rc;
  }
  layout.xDpi = dotsPerInch(info.xPelsPerMetre);
  layout.yDpi = dotsPerInch(info.yPelsPerMetre);
  return GBM_ERR_OK;
}

// ---- Run-length data --------------------------------------------------------------------------

void putPel(std::uint8_t* row, std::int64_t x, int bpp, const std::uint8_t* pel) {
  switch (bpp) {
    case 4:
    case 8:
      setPackedIndex(row, x, bpp, pel[0]);
      break;
    default:
      std::memcpy(row + 3 * x, pel, 3);
      break;
  }
}

// Decodes RLE4, RLE8 or RLE24 into rows already cleared to 0.
class RleDecoder {
 public:
  RleDecoder(const Layout& layout, std::uint8_t* data, InputStream& in)
      : layout_(layout),
        data_(data),
        stride_(gbmRowStride(layout.w, layout.outBpp)),
        paddedWidth_(static_cast<std::int64_t>(stride_ * 8 / layout.outBpp)),
        in_(in) {}

  int run() {
    for (;;) {
      int count = in_.get();
      int code = in_.get();
      if (code < 0) return complete() ? GBM_ERR_OK : GBM_ERR_READ;  // no end-of-bitmap mark
      int rc = count > 0 ? repeat(count, code) : escape(code);
      if (rc == kEndOfBitmap) return GBM_ERR_OK;
      if (rc != GBM_ERR_OK) return rc;
    }
  }

 private:
  static constexpr int kEndOfBitmap = -1;

  int bpp() const { return layout_.outBpp; }

  std::uint8_t* row() {
    std::int64_t y = layout_.topDown ? layout_.h - 1 - y_ : y_;
    return rowAt(data_, stride_, y);
  }

  bool complete() const { return y_ >= layout_.h || (y_ == layout_.h - 1 && x_ >= layout_.w); }

  bool fits(int count) const { return y_ < layout_.h && x_ + count <= paddedWidth_; }

  // Stores pel `x_` of the current row unless it lies in the padding.
  void store(std::uint8_t* r, const std::uint8_t* pel) {
    if (x_ < layout_.w) putPel(r, x_, bpp(), pel);
  }

  // `count` copies of one pel; RLE4 alternates the two halves of its byte.
  int repeat(int count, int first) {
    if (!fits(count)) return GBM_ERR_BAD_DATA;
    std::uint8_t pel[3] = {static_cast<std::uint8_t>(first), 0, 0};
    if (bpp() == 24 && !in_.read(pel + 1, 2)) return GBM_ERR_READ;
    std::uint8_t* r = row();
    for (int i = 0; i < count; ++i, ++x_) {
      std::uint8_t nibble = static_cast<std::uint8_t>(i % 2 == 0 ? first >> 4 : first & 0x0F);
      store(r, bpp() == 4 ? &nibble : pel);
    }
    return GBM_ERR_OK;
  }

  int escape(int code) {
    switch (code) {
      case 0:  // end of line
        x_ = 0;
        ++y_;
        return GBM_ERR_OK;
      case 1:
        return kEndOfBitmap;
      case 2: {  // delta
        int dx = in_.get();
        int dy = in_.get();
        if (dy < 0) return GBM_ERR_READ;
        x_ += dx;
        y_ += dy;
        bool inside = x_ <= paddedWidth_ && (y_ < layout_.h || (y_ == layout_.h && x_ == 0));
        return inside ? GBM_ERR_OK : GBM_ERR_BAD_DATA;
      }
      default:
        return literal(code);
    }
  }

  // `count` pels stored as they are, padded to an even number of bytes.
  int literal(int count) {
    if (!fits(count)) return GBM_ERR_BAD_DATA;
    std::uint64_t bytes = packedRowBytes(count, bpp());
    std::uint8_t b[255 * 3 + 1];
    if (!in_.read(b, bytes + bytes % 2)) return GBM_ERR_READ;
    std::uint8_t* r = row();
    for (int i = 0; i < count; ++i, ++x_) {
      std::uint8_t nibble = static_cast<std::uint8_t>(i % 2 == 0 ? b[i / 2] >> 4 : b[i / 2] & 0x0F);
      const std::uint8_t* pel = bpp() == 4 ? &nibble : b + i * (bpp() / 8);
      store(r, pel);
    }
    return GBM_ERR_OK;
  }

  const Layout& layout_;
  std::uint8_t* data_;
  std::uint64_t stride_;
  std::int64_t paddedWidth_;  // pels that fit in a row with its padding
  InputStream& in_;
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;  // counted from the first row in the file
};

// ---- Uncompressed data ------------------------------------------------------------------------

// Converts a row of 16- or 32-bit pels through the masks into 24 or 32 bpp.
void unmaskRow(const Layout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const int outBytes = layout.outBpp / 8;
  for (std::int64_t x = 0; x < layout.w; ++x, out += outBytes) {
    std::uint32_t pel = layout.fileBpp == 16 ? loadLe16(in + 2 * x) : loadLe32(in + 4 * x);
    out[0] = layout.blue.level(pel);
    out[1] = layout.green.level(pel);
    out[2] = layout.red.level(pel);
    if (outBytes == 4) out[3] = layout.alpha.level(pel);
  }
}

// True when the file's rows are already in the layout of the pixel data.
bool rowsAsStored(const Layout& layout) {
  if (layout.fileBpp == layout.outBpp && layout.fileBpp <= 24) return true;
  return layout.fileBpp == 32 && layout.outBpp == 32 && layout.blue.mask() == 0xFF &&
         layout.green.mask() == 0xFF00 && layout.red.mask() == 0xFF0000 &&
         layout.alpha.mask() == 0xFF000000;
}

// The pixel data's row of row `y` of the file.
std::int32_t destinationRow(const Layout& layout, std::int64_t y) {
  return static_cast<std::int32_t>(layout.topDown ? layout.h - 1 - y : y);
}

// A palette index beyond the file's palette fails the read.
bool rowInPalette(const Layout& layout, const std::uint8_t* row) {
  if (layout.outBpp > 8 || layout.paletteCount >= (1 << layout.fileBpp)) return true;
  return highestIndex(row, layout.w, layout.outBpp) < layout.paletteCount;
}

// The rows of an uncompressed file in its order, each handed over as it is read: as stored (the
// last one may lack its padding, which is then cleared), or converted.
int readUncompressedRows(const Layout& layout, InputStream& in, RowTarget& target) {
  if (int rc = target.begin(layout.topDown, 1); rc != GBM_ERR_OK) return rc;
  const bool stored = rowsAsStored(layout);
  const std::uint64_t used = packedRowBytes(layout.w, layout.fileBpp);
  const std::uint64_t padding = fileRowBytes(layout) - used;
  const std::uint64_t outUsed = packedRowBytes(layout.w, layout.outBpp);
  const std::uint64_t outPadding = gbmRowStride(layout.w, layout.outBpp) - outUsed;
  std::vector<std::uint8_t> row(stored ? 0 : used);
  for (std::int64_t y = 0; y < layout.h; ++y) {
    const bool last = y + 1 == layout.h;
    const std::int32_t to = destinationRow(layout, y);
    std::uint8_t* out = target.row(to);
    if (!in.read(stored ? out : row.data(), used) || (!last && !in.skip(padding))) {
      return GBM_ERR_READ;
    }
    if (!stored && layout.fileBpp == 2) {
      widen2To4(row.data(), out, layout.w);
    } else if (!stored) {
      unmaskRow(layout, row.data(), out);
    }
    std::memset(out + outUsed, 0, outPadding);
    if (!rowInPalette(layout, out)) return GBM_ERR_BAD_DATA;
    target.ready(to, 1);
  }
  return GBM_ERR_OK;
}

// Pels of 32 bpp files without masks have alpha only when some fourth byte is not 0.
void makeOpaqueIfAlphaUnused(const Layout& layout, std::uint8_t* data) {
  const std::uint64_t stride = gbmRowStride(layout.w, 32);
  for (std::int64_t y = 0; y < layout.h; ++y) {
    const std::uint8_t* r = rowAt(data, stride, y);
    for (std::int64_t x = 0; x < layout.w; ++x) {
      if (r[4 * x + 3] != 0) return;
    }
  }
  for (std::int64_t y = 0; y < layout.h; ++y) {
    std::uint8_t* r = rowAt(data, stride, y);
    for (std::int64_t x = 0; x < layout.w; ++x) r[4 * x + 3] = 0xFF;
  }
}

// Every pel must index an entry of the file's palette.
bool indicesInPalette(const Layout& layout, const std::uint8_t* data) {
  const std::uint64_t stride = gbmRowStride(layout.w, layout.outBpp);
  for (std::int64_t y = 0; y < layout.h; ++y) {
    if (!rowInPalette(layout, rowAt(data, stride, y))) return false;
  }
  return true;
}

class BmpReader : public Reader {
 public:
  BmpReader(int fd, const Layout& layout) : fd_(fd), layout_(layout) {}

  int readPalette(GBMRGB* palette) override {
    if (layout_.outBpp <= 8) {
      std::memcpy(palette, layout_.palette, sizeof(GBMRGB) << layout_.outBpp);
    }
    return GBM_ERR_OK;
  }

  int readData(std::uint8_t* data) override {
    if (!isCompressed(layout_)) {
      ImageRows target(data, layout_.w, layout_.outBpp);
      if (int rc = readUncompressed(target); rc != GBM_ERR_OK) return rc;
      if (decidesAlphaOnTheWhole()) makeOpaqueIfAlphaUnused(layout_, data);
      return GBM_ERR_OK;
    }
    InputStream in(fd_, layout_.dataOffset);
    std::memset(data, 0, gbmImageBytes(layout_.w, layout_.h, layout_.outBpp));
    if (int rc = RleDecoder(layout_, data, in).run(); rc != GBM_ERR_OK) return rc;
    return indicesInPalette(layout_, data) ? GBM_ERR_OK : GBM_ERR_BAD_DATA;
  }

  int readRows(RowTarget& target) override {
    return givesRows() ? readUncompressed(target) : GBM_ERR_NOT_SUPP;
  }
  // Run-length codes may skip rows and jump back to none, and whether a 32 bpp file without
  // masks has alpha shows only at its last pel: those images are read whole.
  bool givesRows() const override { return !isCompressed(layout_) && !decidesAlphaOnTheWhole(); }

 private:
  bool decidesAlphaOnTheWhole() const {
    return layout_.alphaUnlessAllZero && layout_.outBpp == 32;
  }
  int readUncompressed(RowTarget& target) {
    if (!holdsAllRows(fd_, layout_)) return GBM_ERR_READ;
    InputStream in(fd_, layout_.dataOffset);
    return readUncompressedRows(layout_, in, target);
  }

  int fd_;
  Layout layout_;
};

int readHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  std::uint64_t start = 0;
  bool fileHeader = true;
  if (int rc = findImage(fd, options.index, start, fileHeader); rc != GBM_ERR_OK) return rc;
  auto layout = std::make_unique<Layout>();
  if (int rc = parseHeaders(fd, start, fileHeader, *layout); rc != GBM_ERR_OK) return rc;
  gbm.w = layout->w;
  gbm.h = layout->h;
  gbm.bpp = layout->outBpp;
  ImageFacts facts;
  facts.xDpi = layout->xDpi;
  facts.yDpi = layout->yDpi;
  writeFacts(gbm, facts);
  reader = std::make_unique<BmpReader>(fd, *layout);
  return GBM_ERR_OK;
}

// ---- Writing ----------------------------------------------------------------------------------

std::uint32_t pelsPerMetre(double dpi) {
  return static_cast<std::uint32_t>(dpi / kMetresPerInch + 0.5);
}

// The 40-byte info header, which begins every form we write.
void putInfoHeader(OutputStream& out, const GBM& gbm, std::uint32_t headerBytes,
                   std::uint32_t compression, std::uint32_t imageBytes) {
  ImageFacts facts = readFacts(gbm);
  out.putLe32(headerBytes);
  out.putLe32(static_cast<std::uint32_t>(gbm.w));
  out.putLe32(static_cast<std::uint32_t>(gbm.h));
  out.putLe16(1);  // planes
  out.putLe16(static_cast<std::uint16_t>(gbm.bpp));
  out.putLe32(compression);
  out.putLe32(imageBytes);
  out.putLe32(pelsPerMetre(facts.xDpi));
  out.putLe32(pelsPerMetre(facts.yDpi));
  out.putLe32(0);  // colours used: all 2^bpp
  out.putLe32(0);  // colours important: all
}

// The fields of the v4 header after the 40 bytes: masks of B, G, R, A in bytes 0 to 3 and sRGB.
void putV4Tail(OutputStream& out) {
  constexpr std::uint32_t kSrgb = 0x73524742;  // 'sRGB'
  out.putLe32(0x00FF0000);
  out.putLe32(0x0000FF00);
  out.putLe32(0x000000FF);
  out.putLe32(0xFF000000);
  out.putLe32(kSrgb);
  for (int i = 0; i < 12; ++i) out.putLe32(0);  // end points and gamma, unused with sRGB
}

// Rows with their padding and the unused bits of their last byte cleared, so that no stray
// memory of the caller's reaches the file. Rows that have neither are the file's bytes as they
// are, written in one piece (a screen of 3840 x 2160 spent 5 ms copying them row by row).
void putRows(OutputStream& out, const GBM& gbm, const std::uint8_t* data) {
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  const std::uint64_t used = packedRowBytes(gbm.w, gbm.bpp);
  const int spareBits = static_cast<int>(used * 8 - static_cast<std::uint64_t>(gbm.w) * gbm.bpp);
  if (used == stride && spareBits == 0) {
    out.write(data, stride * static_cast<std::uint64_t>(gbm.h));
    return;
  }
  std::vector<std::uint8_t> row(stride, 0);
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    std::memcpy(row.data(), rowAt(data, stride, y), used);
    row[used - 1] &= static_cast<std::uint8_t>(0xFF << spareBits);
    out.write(row.data(), row.size());
  }
}

int write(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
          const OptionText&) {
  const bool v4 = gbm.bpp == 32;
  const std::uint32_t headerBytes = v4 ? kV4HeaderBytes : kInfoHeaderBytes;
  const std::uint32_t paletteEntries = gbm.bpp <= 8 ? 1u << gbm.bpp : 0;
  const std::uint64_t pixelBytes = gbmImageBytes(gbm.w, gbm.h, gbm.bpp);
  const std::uint64_t dataOffset = kFileHeaderBytes + headerBytes + 4 * paletteEntries;
  const std::uint64_t fileBytes = dataOffset + pixelBytes;
  if (fileBytes > UINT32_MAX) return GBM_ERR_BAD_SIZE;

  OutputStream out(fd);
  out.put('B');
  out.put('M');
  out.putLe32(static_cast<std::uint32_t>(fileBytes));
  out.putLe32(0);  // reserved
  out.putLe32(static_cast<std::uint32_t>(dataOffset));
  putInfoHeader(out, gbm, headerBytes, v4 ? kBitfields : kRgb,
                static_cast<std::uint32_t>(pixelBytes));
  if (v4) putV4Tail(out);
  for (std::uint32_t i = 0; i < paletteEntries; ++i) {
    const std::uint8_t quad[4] = {palette[i].b, palette[i].g, palette[i].r, 0};
    out.write(quad, sizeof quad);
  }
  putRows(out, gbm, data);
  return out.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace

extern const Codec bmpCodec = {
    "Bitmap",
    "OS/2 / Windows bitmap",
    "BMP VGA BGA RLE DIB RL4 RL8",
    GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32,
    ImagesPerFile::Many,
    readHeader,
    write,
};

}  // namespace gbm
