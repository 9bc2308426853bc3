// Portable bitmaps, graymaps and pixmaps (netpbm's PBM, PGM and PPM, plain and raw).
//
// Reads P1 to P6, with comments in the header and any maximum value from 1 to 65535; samples are
// scaled to the full range of the depth they are read as:
//   PBM        1 bpp, palette entry 0 black and 1 white (so a 1 in the file, black, is index 0);
//   PGM        8 bpp with a gray ramp palette, or 48 bpp (gray in all three samples) when the
//              maximum value exceeds 255;
//   PPM        24 bpp, or 48 bpp when the maximum value exceeds 255.
// A sample above the maximum value is an error. Only the first image of a file is read.
//
// Writes raw files, choosing the kind that holds the image faithfully and reads back at the same
// depth where the format allows, whatever the name's extension:
//   1 bpp      P4 when the two entries the pels use are black and white, else P5 when they are
//              gray, else P6;
//   8 bpp      P5 with each pel's gray level when every entry the pels use is gray, else P6;
//   24 bpp     P6;
//   48 bpp     P5 with 16-bit samples when every pel is gray, else P6 with 16-bit samples.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/pels/gray.h"
#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

enum class Kind { Bitmap, Graymap, Pixmap };

struct Layout {
  Kind kind = Kind::Bitmap;
  bool plain = false;  // samples as decimal text
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::uint32_t maxValue = 1;
  int bpp = 1;
  std::uint64_t dataOffset = 0;

  int samplesPerPel() const { return kind == Kind::Pixmap ? 3 : 1; }
  int sampleBytes() const { return maxValue > 255 ? 2 : 1; }
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the decimal numbers of the header and of plain rasters, skipping blanks and comments.
class Tokens {
 public:
  explicit Tokens(InputStream& in) : in_(in) {}

  // The first character after blanks and comments, or -1 at the end.
  int nextSignificant() {
    for (;;) {
      int c = in_.get();
      if (c == '#') c = skipComment();
      if (c < 0 || !isSpace(c)) return c;
    }
  }

  // A number of up to 10 digits. `terminator` receives the character that ended it.
  int number(std::uint64_t& value, int& terminator) {
    int c = nextSignificant();
    if (c < 0) return GBM_ERR_READ;
    if (!isDigit(c)) return GBM_ERR_BAD_DATA;
    value = 0;
    int digits = 0;
    for (; isDigit(c); c = in_.get()) {
      if (++digits > 10) return GBM_ERR_BAD_SIZE;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    terminator = c == '#' ? skipComment() : c;
    return GBM_ERR_OK;
  }

 private:
  // Skips the rest of a comment; answers the line end that closes it, or -1 at the end.
  int skipComment() {
    int c;
    do c = in_.get();
    while (c >= 0 && c != '\n' && c != '\r');
    return c;
  }

  InputStream& in_;
};

int parseMagic(InputStream& in, Layout& layout) {
  std::uint8_t magic[2];
  if (!in.read(magic, 2)) return GBM_ERR_READ;
  if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return GBM_ERR_BAD_MAGIC;
  int n = magic[1] - '0';
  layout.plain = n <= 3;
  layout.kind = n % 3 == 1 ? Kind::Bitmap : n % 3 == 2 ? Kind::Graymap : Kind::Pixmap;
  return GBM_ERR_OK;
}

int parseHeader(int fd, Layout& layout) {
  InputStream in(fd, 0);
  if (int rc = parseMagic(in, layout); rc != GBM_ERR_OK) return rc;
  Tokens tokens(in);
  std::uint64_t w = 0, h = 0, maxValue = 1;
  int terminator = 0;
  int rc = tokens.number(w, terminator);
  if (rc == GBM_ERR_OK) rc = tokens.number(h, terminator);
  if (rc == GBM_ERR_OK && layout.kind != Kind::Bitmap) rc = tokens.number(maxValue, terminator);
  if (rc != GBM_ERR_OK) return rc;
  // One blank ends the header; the raster of a raw file follows it directly.
  if (!isSpace(terminator)) return terminator < 0 ? GBM_ERR_READ : GBM_ERR_BAD_DATA;
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return GBM_ERR_BAD_SIZE;
  if (maxValue < 1 || maxValue > 65535) return GBM_ERR_BAD_DATA;
  layout.w = static_cast<std::int32_t>(w);
  layout.h = static_cast<std::int32_t>(h);
  layout.maxValue = static_cast<std::uint32_t>(maxValue);
  layout.dataOffset = in.offset();
  switch (layout.kind) {
    case Kind::Bitmap: layout.bpp = 1; break;
    case Kind::Graymap: layout.bpp = maxValue > 255 ? 48 : 8; break;
    case Kind::Pixmap: layout.bpp = maxValue > 255 ? 48 : 24; break;
  }
  return GBM_ERR_OK;
}

// Bytes of one row of a raw file.
std::uint64_t rawRowBytes(const Layout& layout) {
  if (layout.kind == Kind::Bitmap) return packedRowBytes(layout.w, 1);
  return static_cast<std::uint64_t>(layout.w) * layout.samplesPerPel() * layout.sampleBytes();
}

bool holdsAllRows(int fd, const Layout& layout) {
  return fileHolds(fd, layout.dataOffset + rawRowBytes(layout) * layout.h);
}

// ---- Rows ---------------------------------------------------------------------------------------

// Scales samples of 0..maxValue to 0..255 or 0..65535 through a table.
class SampleScale {
 public:
  explicit SampleScale(std::uint32_t maxValue) : table_(maxValue + 1) {
    const std::uint32_t full = maxValue > 255 ? 65535 : 255;
    for (std::uint32_t v = 0; v <= maxValue; ++v) {
      table_[v] = static_cast<std::uint16_t>((v * full + maxValue / 2) / maxValue);
    }
  }
  bool valid(std::uint32_t v) const { return v < table_.size(); }
  std::uint16_t operator()(std::uint32_t v) const { return table_[v]; }

 private:
  std::vector<std::uint16_t> table_;
};

// The scale of files whose maximum value is already 255 or 65535.
struct FullRange {
  bool valid(std::uint32_t) const { return true; }
  std::uint16_t operator()(std::uint32_t v) const { return static_cast<std::uint16_t>(v); }
};

// Stores a row of `w` pels in the pixel layout; `sample(i)` is sample i of the row in the file
// (gray, or red, green, blue). False when a sample exceeds the maximum value.
template <typename Scale, typename Sample>
bool storeRow(const Layout& layout, const Scale& scale, Sample sample, std::uint8_t* out) {
  const std::int64_t w = layout.w;
  const int channels = layout.samplesPerPel();
  bool valid = true;
  // Sample c of pel x in blue, green, red order.
  auto level = [&](std::int64_t x, int c) {
    std::uint32_t v = sample(channels == 1 ? x : 3 * x + 2 - c);
    valid = valid && scale.valid(v);
    return scale.valid(v) ? scale(v) : std::uint16_t{0};
  };
  if (layout.bpp == 8) {
    for (std::int64_t x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(level(x, 0));
  } else if (layout.bpp == 24) {
    for (std::int64_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<std::uint8_t>(level(x, c));
    }
  } else {
    auto* out16 = reinterpret_cast<std::uint16_t*>(out);
    for (std::int64_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) out16[3 * x + c] = level(x, c);
    }
  }
  return valid;
}

// PBM bits are 1 for black, which is index 0; the bits past the last pel are cleared.
void storeBitmapRow(const std::uint8_t* bits, std::int64_t w, std::uint8_t* out) {
  const std::uint64_t bytes = packedRowBytes(w, 1);
  for (std::uint64_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~bits[i]);
  out[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (bytes * 8 - static_cast<std::uint64_t>(w)));
}

// Red, green, blue to blue, green, red, in place.
void swapRedAndBlue(std::uint8_t* pels, std::int64_t w) {
  for (std::int64_t x = 0; x < w; ++x, pels += 3) std::swap(pels[0], pels[2]);
}

int readRawRow(const Layout& layout, const SampleScale& scale, InputStream& in,
               std::vector<std::uint8_t>& raw, std::uint8_t* out) {
  const bool full = layout.maxValue == 255 || layout.maxValue == 65535;
  const bool bytes = layout.sampleBytes() == 1;
  // The common 8-bit files need no scaling: their rows are pixel rows as they stand, but for the
  // order of red and blue.
  if (full && bytes) {
    if (!in.read(out, raw.size())) return GBM_ERR_READ;
    if (layout.kind == Kind::Pixmap) swapRedAndBlue(out, layout.w);
    return GBM_ERR_OK;
  }
  if (!in.read(raw.data(), raw.size())) return GBM_ERR_READ;
  const std::uint8_t* r = raw.data();
  auto byte = [r](std::int64_t i) -> std::uint32_t { return r[i]; };
  auto word = [r](std::int64_t i) -> std::uint32_t { return loadBe16(r + 2 * i); };
  bool valid;
  if (bytes) {
    valid = storeRow(layout, scale, byte, out);
  } else {
    valid = full ? storeRow(layout, FullRange{}, word, out) : storeRow(layout, scale, word, out);
  }
  return valid ? GBM_ERR_OK : GBM_ERR_BAD_DATA;
}

int readPlainRow(const Layout& layout, const SampleScale& scale, Tokens& tokens,
                 std::vector<std::uint32_t>& samples, std::uint8_t* out) {
  for (std::uint32_t& v : samples) {
    std::uint64_t number = 0;
    int terminator = 0;
    if (int rc = tokens.number(number, terminator); rc != GBM_ERR_OK) return rc;
    if (!scale.valid(static_cast<std::uint32_t>(std::min<std::uint64_t>(number, UINT32_MAX)))) {
      return GBM_ERR_BAD_DATA;
    }
    v = static_cast<std::uint32_t>(number);
  }
  const std::uint32_t* s = samples.data();
  storeRow(layout, scale, [s](std::int64_t i) { return s[i]; }, out);
  return GBM_ERR_OK;
}

// P1 pels are the characters 0 and 1, blanks between them optional.
int readPlainBits(Tokens& tokens, std::int64_t w, std::uint8_t* bits) {
  std::memset(bits, 0, packedRowBytes(w, 1));
  for (std::int64_t x = 0; x < w; ++x) {
    int c = tokens.nextSignificant();
    if (c < 0) return GBM_ERR_READ;
    if (c != '0' && c != '1') return GBM_ERR_BAD_DATA;
    if (c == '1') bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return GBM_ERR_OK;
}

class PnmReader : public Reader {
 public:
  PnmReader(int fd, const Layout& layout) : fd_(fd), layout_(layout) {}

  int readPalette(GBMRGB* palette) override {
    if (layout_.bpp <= 8) fillGrayRamp(palette, 1 << layout_.bpp);
    return GBM_ERR_OK;
  }

  int readData(std::uint8_t* data) override {
    ImageRows target(data, layout_.w, layout_.bpp);
    return readRows(target);
  }

  // Rows come top row first, each handed over as it is read.
  int readRows(RowTarget& target) override {
    if (!layout_.plain && !holdsAllRows(fd_, layout_)) return GBM_ERR_READ;
    if (int rc = target.begin(true, 1); rc != GBM_ERR_OK) return rc;
    InputStream in(fd_, layout_.dataOffset);
    Tokens tokens(in);
    const SampleScale scale(layout_.maxValue);
    const std::uint64_t stride = gbmRowStride(layout_.w, layout_.bpp);
    const std::uint64_t used = packedRowBytes(layout_.w, layout_.bpp);
    std::vector<std::uint8_t> raw(layout_.plain ? packedRowBytes(layout_.w, 1) : rawRowBytes(layout_));
    std::vector<std::uint32_t> samples(layout_.plain && layout_.kind != Kind::Bitmap
                                           ? static_cast<std::size_t>(layout_.w) * layout_.samplesPerPel()
                                           : 0);
    for (std::int32_t y = layout_.h - 1; y >= 0; --y) {
      std::uint8_t* out = target.row(y);
      std::memset(out + used, 0, stride - used);
      int rc;
      if (layout_.kind == Kind::Bitmap) {
        rc = layout_.plain ? readPlainBits(tokens, layout_.w, raw.data())
                           : (in.read(raw.data(), raw.size()) ? GBM_ERR_OK : GBM_ERR_READ);
        if (rc == GBM_ERR_OK) storeBitmapRow(raw.data(), layout_.w, out);
      } else {
        rc = layout_.plain ? readPlainRow(layout_, scale, tokens, samples, out)
                           : readRawRow(layout_, scale, in, raw, out);
      }
      if (rc != GBM_ERR_OK) return rc;
      target.ready(y, 1);
    }
    return GBM_ERR_OK;
  }
  bool givesRows() const override { return true; }

 private:
  int fd_;
  Layout layout_;
};

int readHeader(int fd, const ReadOptions&, GBM& gbm, std::unique_ptr<Reader>& reader) {
  Layout layout;
  if (int rc = parseHeader(fd, layout); rc != GBM_ERR_OK) return rc;
  gbm.w = layout.w;
  gbm.h = layout.h;
  gbm.bpp = layout.bpp;
  reader = std::make_unique<PnmReader>(fd, layout);
  return GBM_ERR_OK;
}

// ---- Writing ----------------------------------------------------------------------------------

void putHeader(OutputStream& out, char kind, const GBM& gbm, int maxValue) {
  std::string text = "P" + std::string(1, kind) + "\n" + std::to_string(gbm.w) + " " +
                     std::to_string(gbm.h) + "\n";
  if (maxValue > 0) text += std::to_string(maxValue) + "\n";
  out.write(text.data(), text.size());
}

bool isBlack(const GBMRGB& c) { return c.r == 0 && c.g == 0 && c.b == 0; }
bool isWhite(const GBMRGB& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

bool blackAndWhiteWhereUsed(const GBMRGB* palette, const UsedEntries& used) {
  for (int i = 0; i < 2; ++i) {
    if (used[i] && !isBlack(palette[i]) && !isWhite(palette[i])) return false;
  }
  return true;
}

// Rows go top row first, each built in `row` by `fill(in, row)`.
template <typename Fill>
bool putRows(OutputStream& out, const GBM& gbm, const std::uint8_t* data, std::size_t rowBytes,
             Fill fill) {
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  std::vector<std::uint8_t> row(rowBytes);
  for (std::int64_t y = gbm.h - 1; y >= 0; --y) {
    fill(rowAt(data, stride, y), row.data());
    out.write(row.data(), row.size());
  }
  return out.flush();
}

// A 1 bit in the file is black: a byte of indices maps to a byte of the file as a whole.
bool writeBitmap(OutputStream& out, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data) {
  putHeader(out, '4', gbm, 0);
  const std::uint64_t bytes = packedRowBytes(gbm.w, 1);
  const int spareBits = static_cast<int>(bytes * 8 - static_cast<std::uint64_t>(gbm.w));
  const bool zeroIsBlack = isBlack(palette[0]);
  const bool oneIsBlack = isBlack(palette[1]);
  auto toFile = [&](std::uint8_t indices) -> std::uint8_t {
    if (zeroIsBlack == oneIsBlack) return zeroIsBlack ? 0xFF : 0x00;
    return oneIsBlack ? indices : static_cast<std::uint8_t>(~indices);
  };
  return putRows(out, gbm, data, bytes, [&](const std::uint8_t* in, std::uint8_t* row) {
    for (std::uint64_t i = 0; i < bytes; ++i) row[i] = toFile(in[i]);
    row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << spareBits);
  });
}

bool writeGraymapFromPalette(OutputStream& out, const GBM& gbm, const GBMRGB* palette,
                             const std::uint8_t* data) {
  putHeader(out, '5', gbm, 255);
  return putRows(out, gbm, data, static_cast<std::size_t>(gbm.w),
                 [&](const std::uint8_t* in, std::uint8_t* row) {
                   for (std::int64_t x = 0; x < gbm.w; ++x) {
                     row[x] = palette[gbmPackedIndex(in, x, gbm.bpp)].g;
                   }
                 });
}

bool writePixmapFromPalette(OutputStream& out, const GBM& gbm, const GBMRGB* palette,
                            const std::uint8_t* data) {
  putHeader(out, '6', gbm, 255);
  return putRows(out, gbm, data, 3 * static_cast<std::size_t>(gbm.w),
                 [&](const std::uint8_t* in, std::uint8_t* row) {
                   for (std::int64_t x = 0; x < gbm.w; ++x) {
                     const GBMRGB& c = palette[gbmPackedIndex(in, x, gbm.bpp)];
                     row[3 * x] = c.r;
                     row[3 * x + 1] = c.g;
                     row[3 * x + 2] = c.b;
                   }
                 });
}

bool writePixmap24(OutputStream& out, const GBM& gbm, const std::uint8_t* data) {
  putHeader(out, '6', gbm, 255);
  return putRows(out, gbm, data, 3 * static_cast<std::size_t>(gbm.w),
                 [&](const std::uint8_t* in, std::uint8_t* row) {
                   for (std::int64_t x = 0; x < gbm.w; ++x) {
                     row[3 * x] = in[3 * x + 2];
                     row[3 * x + 1] = in[3 * x + 1];
                     row[3 * x + 2] = in[3 * x];
                   }
                 });
}

bool write48(OutputStream& out, const GBM& gbm, const std::uint8_t* data) {
  const bool gray = isGrayImage(gbm, data);
  const int samples = gray ? 1 : 3;
  putHeader(out, gray ? '5' : '6', gbm, 65535);
  return putRows(out, gbm, data, 2 * samples * static_cast<std::size_t>(gbm.w),
                 [&](const std::uint8_t* in, std::uint8_t* row) {
                   const auto* in16 = reinterpret_cast<const std::uint16_t*>(in);
                   for (std::int64_t x = 0; x < gbm.w; ++x) {
                     for (int c = 0; c < samples; ++c) storeBe16(row + 2 * (samples * x + c), in16[3 * x + 2 - c]);
                   }
                 });
}

int write(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
          const OptionText&) {
  OutputStream out(fd);
  bool ok;
  if (gbm.bpp == 24) {
    ok = writePixmap24(out, gbm, data);
  } else if (gbm.bpp == 48) {
    ok = write48(out, gbm, data);
  } else {
    const UsedEntries used = usedEntries(gbm, data);
    if (gbm.bpp == 1 && blackAndWhiteWhereUsed(palette, used)) {
      ok = writeBitmap(out, gbm, palette, data);
    } else if (isGrayWhereUsed(palette, used)) {
      ok = writeGraymapFromPalette(out, gbm, palette, data);
    } else {
      ok = writePixmapFromPalette(out, gbm, palette, data);
    }
  }
  return ok ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace

extern const Codec pnmCodec = {
    "PNM",
    "Portable bitmap, graymap and pixmap",
    "PBM PGM PPM PNM",
    GBM_FT_W1 | GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W48,
    ImagesPerFile::One,
    readHeader,
    write,
};

}  // namespace gbm
