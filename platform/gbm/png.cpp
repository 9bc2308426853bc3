// PNG through libpng.
//
// Reading takes every colour type and bit depth:
//   palette, 1/2/4/8 bits        1, 4, 4, 8 bpp (2-bit indices widened to 4 bits)
//   gray, 1/2/4/8 bits           1, 4, 4, 8 bpp with a palette of 2, 4, 16 or 256 gray levels
//   gray, 16 bits                48 bpp
//   gray + alpha, 8/16 bits      32, 64 bpp
//   RGB, 8/16 bits               24, 48 bpp
//   RGBA, 8/16 bits              32, 64 bpp
// A pel whose palette index lies beyond the palette makes the read fail. Transparency (tRNS)
// becomes the transparent index when it names one palette entry that is fully transparent while
// every other entry is opaque, or one gray level of 1- to 8-bit gray. Any other tRNS (partly
// transparent entries, several transparent entries, a transparent RGB colour or 16-bit gray level)
// gives the image an alpha channel instead: 32 or 64 bpp, so that nothing is lost. The pHYs chunk,
// when in pels per metre, gives the resolution. The ICC profile (iCCP) is kept for the writer and
// the orientation of the eXIf chunk before the image data is reported for the core to apply, or
// where there is none that of the Exif data in ImageMagick's "Raw profile type exif" text chunk
// before the image data (png_raw_profile.h). The other text and metadata chunks are passed over
// without being kept (those before the image data read one at a time, at most 16 MiB each), and
// those after it skipped unread, so none of them can cost more memory or time. A
// file must be whole up to IEND; image data that ends before the last row fails as soon as libpng
// meets the next chunk, and image data too short to inflate to the rows the header claims fails
// before any row is allocated.
//
// The header is read without any row being allocated, so that it costs the same little memory
// whatever size it claims. Reading the data takes, beside the caller's buffer, libpng's two rows
// (the current and the previous one, for the filters) and, for 2-bit files, the narrow rows. Lack
// of memory inside libpng or zlib answers GBM_ERR_MEM.
//
// Writing stores 1, 4 and 8 bpp as gray when the palette is the gray ramp of its depth, otherwise
// as a palette with a tRNS entry for the applicable transparent index; 24 and 48 bpp as RGB, 32 and
// 64 bpp as RGBA. A 32, 48 or 64 bpp image whose pels are all gray is stored as gray (with its
// alpha), so that 16-bit gray read as 48 bpp goes back as 16-bit gray. Compression is zlib's
// default unless option `compression=N` (N from 0, stored, to 9, smallest) sets zlib's level;
// the resolution goes into pHYs and the image's ICC profile, when it fits the stored colour type,
// into iCCP.
//
// libpng reports errors by longjmp. Every function that sets the jump point keeps only objects
// without destructors alive between setjmp and the library calls, and everything that needs
// freeing is owned by the reader or writer object outside it.
#include <png.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codec_support.h"
#include "platform/gbm/exif.h"
#include "platform/gbm/io.h"
#include "platform/gbm/png_raw_profile.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

constexpr double kMetresPerInch = 0.0254;
// Bounds on ancillary chunk data that libpng keeps: a few of them are still read (PLTE, tRNS, pHYs,
// eXIf and the like, small; iCCP inflated, which large profiles need up to a few MiB of).
constexpr png_alloc_size_t kMaxChunkBytes = 16 << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;
// Deflate gives at most 1032 bytes for each compressed byte (runs of 258 bytes in two bits); a
// stream's own header and end add a few bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kStreamOverhead = 64;

// Metadata chunks that are skipped without being read, let alone inflated.
constexpr png_byte kSkippedChunks[] =
    "iTXt\0tEXt\0zTXt\0sPLT\0tIME\0hIST\0sCAL\0pCAL\0oFFs\0sTER\0";
constexpr int kSkippedChunkCount = (sizeof kSkippedChunks - 1) / 5;

// libpng's messages are not printed but noted: errors jump back to the caller.
void onError(png_structp png, png_const_charp message) {
  os::noteFailure("PNG: %s", message);
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp message) { os::noteFailure("PNG: %s", message); }

// libpng's error when the image data ends (the next chunk is not IDAT) before the last row.
constexpr std::string_view kDataEndsEarly = "Not enough image data";

void limitReader(png_structp png) {
  // The size limit of the image data is the library's, checked once the header is known.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
}

// Bytes of compressed image data in the file: the lengths of its IDAT chunks, from the chunk
// headers alone, walking from the signature to IEND or the end of the file. Leaves the handle's
// offset where it was.
std::uint64_t idatBytes(int fd) {
  const off_t resume = ::lseek(fd, 0, SEEK_CUR);
  std::uint64_t total = 0;
  {
    InputStream chunks(fd, 8);
    std::uint8_t header[8];
    while (chunks.read(header, sizeof header)) {
      const std::uint32_t length = loadBe32(header);
      if (std::memcmp(header + 4, "IEND", 4) == 0) break;
      if (std::memcmp(header + 4, "IDAT", 4) == 0) total += length;
      if (!chunks.skip(std::uint64_t{length} + 4)) break;  // the data and its CRC
    }
  }
  ::lseek(fd, resume, SEEK_SET);
  return total;
}

// The one palette entry with alpha 0 when every other entry is opaque, else -1.
int singleTransparentEntry(png_bytep alpha, int count) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (alpha[i] == 255) continue;
    if (alpha[i] != 0 || found >= 0) return -1;
    found = i;
  }
  return found;
}

class PngReader final : public Reader {
 public:
  explicit PngReader(int fd) : fd_(fd), stream_(fd, 0) {}
  ~PngReader() override { png_destroy_read_struct(&png_, &info_, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  int readHeader(GBM& gbm);
  int readPalette(GBMRGB* palette) override;
  int readData(std::uint8_t* data) override;

 private:
  static void readBytes(png_structp png, png_bytep out, png_size_t n);
  static png_voidp allocate(png_structp png, png_alloc_size_t n);
  static void release(png_structp, png_voidp p) { std::free(p); }
  static void onReadError(png_structp png, png_const_charp message);
  static int onSkippedChunk(png_structp png, png_unknown_chunkp chunk);
  int failure() const {
    if (outOfMemory_) return GBM_ERR_MEM;
    return readFailed_ || dataEndedEarly_ ? GBM_ERR_READ : GBM_ERR_BAD_DATA;
  }
  void chooseLayout(GBM& gbm, ImageFacts& facts);
  void readProfileAndOrientation();
  void useAlpha(int bitDepth);
  int startRows();
  int decode(std::uint8_t* data, std::uint8_t* narrow);

  int fd_;
  InputStream stream_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool readFailed_ = false;
  bool outOfMemory_ = false;
  bool dataEndedEarly_ = false;
  bool dataRead_ = false;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  bool widen2To4_ = false;  // 2-bit rows read as 4 bpp
  int passes_ = 1;          // 7 for interlaced files
  int paletteEntries_ = 256;  // of a palette file; larger indices are errors
  GBMRGB palette_[256] = {};
  std::vector<std::uint8_t> rawProfileExif_;  // of a text chunk before the image data
};

void PngReader::readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  if (!self->stream_.read(out, n)) {
    self->readFailed_ = true;
    png_error(png, "read");
  }
}

// libpng's memory, from the C library; a refusal is remembered so that the error it raises reads
// as lack of memory, not as a damaged file.
png_voidp PngReader::allocate(png_structp png, png_alloc_size_t n) {
  png_voidp p = std::malloc(n);
  if (p == nullptr) static_cast<PngReader*>(png_get_mem_ptr(png))->outOfMemory_ = true;
  return p;
}

void PngReader::onReadError(png_structp png, png_const_charp message) {
  auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
  if (message == kDataEndsEarly) self->dataEndedEarly_ = true;
  png_longjmp(png, 1);
}

// Chunks that libpng does not keep pass here before the image data; the Exif data of a raw profile
// is kept for the orientation.
int PngReader::onSkippedChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* self = static_cast<PngReader*>(png_get_user_chunk_ptr(png));
  if (self->rawProfileExif_.empty()) {
    try {
      self->rawProfileExif_ =
          rawProfileExif(reinterpret_cast<const char*>(chunk->name), chunk->data, chunk->size);
    } catch (const std::bad_alloc&) {
      // No memory for the text: the image is read without its orientation.
    }
  }
  return 0;  // not handled: libpng drops it as before, and fails on an unknown critical chunk
}

// Turns tRNS into alpha and gray into RGB, for the images that become 32 or 64 bpp.
void PngReader::useAlpha(int bitDepth) {
  png_set_tRNS_to_alpha(png_);
  png_set_gray_to_rgb(png_);
  bpp_ = bitDepth == 16 ? 64 : 32;
}

// Sets the depth of the image, its palette and transparent index, and the transformations that
// bring libpng's rows into the layout of gbm.h.
void PngReader::chooseLayout(GBM& gbm, ImageFacts& facts) {
  const int bitDepth = png_get_bit_depth(png_, info_);
  const int colourType = png_get_color_type(png_, info_);
  png_bytep trnsAlpha = nullptr;
  int trnsCount = 0;
  png_color_16p trnsColour = nullptr;
  const bool hasTrns = png_get_tRNS(png_, info_, &trnsAlpha, &trnsCount, &trnsColour) != 0;

  const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE ||
                       (colourType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8);
  int transparent = -1;
  if (hasTrns && colourType == PNG_COLOR_TYPE_PALETTE) {
    transparent = singleTransparentEntry(trnsAlpha, trnsCount);
  } else if (hasTrns && colourType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) {
    transparent = trnsColour->gray < (1 << bitDepth) ? trnsColour->gray : -1;
  }

  if (indexed && (!hasTrns || transparent >= 0)) {
    bpp_ = bitDepth == 2 ? 4 : bitDepth;
    widen2To4_ = bitDepth == 2;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int count = 0;
      png_get_PLTE(png_, info_, &entries, &count);
      paletteEntries_ = count;
      for (int i = 0; i < count && i < (1 << bpp_); ++i) {
        palette_[i] = GBMRGB{entries[i].blue, entries[i].green, entries[i].red};
      }
    } else {
      fillGrayRamp(palette_, 1 << bitDepth);
    }
    if (transparent >= 0) {
      facts.transparentIndex = transparent;
      facts.transparentColour = palette_[transparent];
    }
  } else {
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
    if (alpha) {
      useAlpha(colourType == PNG_COLOR_TYPE_PALETTE ? 8 : bitDepth);
    } else {
      png_set_gray_to_rgb(png_);
      bpp_ = bitDepth == 16 ? 48 : 24;
    }
    png_set_bgr(png_);
    if (bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png_);
  }
  passes_ = png_set_interlace_handling(png_);

  png_uint_32 xPpm = 0, yPpm = 0;
  int unit = 0;
  if (png_get_pHYs(png_, info_, &xPpm, &yPpm, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    facts.xDpi = xPpm * kMetresPerInch;
    facts.yDpi = yPpm * kMetresPerInch;
  }
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
}

int PngReader::readHeader(GBM& gbm) {
  png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, this, onReadError, onWarning, this,
                                  allocate, release);
  if (png_ == nullptr) return GBM_ERR_MEM;
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) return GBM_ERR_MEM;
  if (setjmp(png_jmpbuf(png_))) return failure();

  png_set_read_fn(png_, this, readBytes);
  limitReader(png_);
  png_byte signature[8];
  readBytes(png_, signature, sizeof signature);
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) return GBM_ERR_BAD_MAGIC;
  png_set_sig_bytes(png_, sizeof signature);
  png_set_read_user_chunk_fn(png_, this, onSkippedChunk);
  png_read_info(png_, info_);
  png_set_read_user_chunk_fn(png_, nullptr, nullptr);  // the chunks after the image data stay unread

  const png_uint_32 w = png_get_image_width(png_, info_);
  const png_uint_32 h = png_get_image_height(png_, info_);
  if (w == 0 || h == 0) return GBM_ERR_BAD_SIZE;
  w_ = static_cast<std::int32_t>(w);
  h_ = static_cast<std::int32_t>(h);
  ImageFacts facts;
  chooseLayout(gbm, facts);
  writeFacts(gbm, facts);
  readProfileAndOrientation();
  return GBM_ERR_OK;
}

void PngReader::readProfileAndOrientation() {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profileBytes) != 0) {
    extras.iccProfile.assign(profile, profile + profileBytes);
  }
  png_bytep exif = nullptr;
  png_uint_32 exifBytes = 0;
  if (png_get_eXIf_1(png_, info_, &exifBytes, &exif) != 0) {
    extras.orientation = exifOrientation(exif, exifBytes);
  } else {
    extras.orientation = exifOrientation(rawProfileExif_.data(), rawProfileExif_.size());
  }
}

int PngReader::readPalette(GBMRGB* palette) {
  if (bpp_ <= 8) std::memcpy(palette, palette_, sizeof(GBMRGB) << bpp_);
  return GBM_ERR_OK;
}

// Applies the transformations that chooseLayout set; libpng allocates its rows here.
int PngReader::startRows() {
  if (setjmp(png_jmpbuf(png_))) return failure();
  png_read_update_info(png_, info_);
  return GBM_ERR_OK;
}

// Reads the rows, pass after pass for interlaced files, each into its place in `data`. 2-bit rows
// go through `narrow` (one row, or every row of an interlaced file) and are widened when complete.
int PngReader::decode(std::uint8_t* data, std::uint8_t* narrow) {
  if (setjmp(png_jmpbuf(png_))) return failure();
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  const std::size_t narrowBytes = passes_ > 1 ? png_get_rowbytes(png_, info_) : 0;
  for (int pass = 0; pass < passes_; ++pass) {
    for (std::int32_t y = 0; y < h_; ++y) {
      std::uint8_t* row = rowAt(data, stride, h_ - 1 - y);
      std::uint8_t* target = widen2To4_ ? narrow + narrowBytes * y : row;
      png_read_row(png_, target, nullptr);
      if (widen2To4_ && pass == passes_ - 1) widen2To4(target, row, w_);
    }
  }
  // Up to IEND, so that a file cut short after its image data fails too.
  png_read_end(png_, nullptr);
  return GBM_ERR_OK;
}

int PngReader::readData(std::uint8_t* data) {
  if (dataRead_) return GBM_ERR_BAD_ARG;  // the decoder cannot go back to the first row
  dataRead_ = true;
  // The rows as stored, before any transformation, without their filter bytes: less than the
  // data must inflate to, interlaced or not.
  const std::uint64_t storedRows = std::uint64_t{png_get_rowbytes(png_, info_)} * h_;
  if (storedRows > idatBytes(fd_) * kMaxInflateRatio + kStreamOverhead) return GBM_ERR_READ;
  if (int rc = startRows(); rc != GBM_ERR_OK) return rc;
  const std::size_t narrowRows = widen2To4_ ? (passes_ > 1 ? h_ : 1) : 0;
  std::vector<std::uint8_t> narrow(png_get_rowbytes(png_, info_) * narrowRows);
  if (int rc = decode(data, narrow.data()); rc != GBM_ERR_OK) return rc;
  if (bpp_ > 8 || paletteEntries_ >= (1 << bpp_)) return GBM_ERR_OK;
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  for (std::int32_t y = 0; y < h_; ++y) {
    if (highestIndex(rowAt(data, stride, y), w_, bpp_) >= paletteEntries_) return GBM_ERR_BAD_DATA;
  }
  return GBM_ERR_OK;
}

int readPngHeader(int fd, const ReadOptions&, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto png = std::make_unique<PngReader>(fd);
  if (int rc = png->readHeader(gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(png);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

// How the pels of an image go into the file.
struct PngLayout {
  int colourType;
  int bitDepth;
  bool grayOfColour;  // a 32, 48 or 64 bpp image stored as gray: rows are converted
};

PngLayout layoutFor(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data) {
  switch (gbm.bpp) {
    case 1:
    case 4:
    case 8: {
      bool gray = isGrayRamp(palette, 1 << gbm.bpp);
      return {gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE, gbm.bpp, false};
    }
    case 24: return {PNG_COLOR_TYPE_RGB, 8, false};
    case 48:
      if (isGrayImage(gbm, data)) return {PNG_COLOR_TYPE_GRAY, 16, true};
      return {PNG_COLOR_TYPE_RGB, 16, false};
    case 32:
    case 64: {
      const int bitDepth = gbm.bpp == 64 ? 16 : 8;
      if (isGrayImage(gbm, data)) return {PNG_COLOR_TYPE_GRAY_ALPHA, bitDepth, true};
      return {PNG_COLOR_TYPE_RGB_ALPHA, bitDepth, false};
    }
    default: return {PNG_COLOR_TYPE_RGB, 8, false};
  }
}

// libpng leaves zlib at its own default level unless told another.
constexpr int kZlibDefaultLevel = -1;

class PngWriter {
 public:
  explicit PngWriter(int fd) : out_(fd) {}
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  int write(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data, int level);

 private:
  static void writeBytes(png_structp png, png_bytep in, png_size_t n) {
    static_cast<PngWriter*>(png_get_io_ptr(png))->out_.write(in, n);
  }
  static void flushBytes(png_structp) {}
  void describe(const GBM& gbm, const GBMRGB* palette, const PngLayout& layout);
  void embedProfile();
  int encode(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const PngLayout& layout, int level, std::uint8_t* grayRow);

  OutputStream out_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::shared_ptr<const IccProfile> profile_;  // held here, outside the jump's reach
};

bool storesGray(const PngLayout& layout) {
  return layout.colourType == PNG_COLOR_TYPE_GRAY || layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
}

// libpng checks the profile against the colour type; one it refuses is left out with a warning.
void PngWriter::embedProfile() {
  if (profile_ == nullptr) return;
  png_set_benign_errors(png_, 1);
  png_set_iCCP(png_, info_, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile_->data(),
               static_cast<png_uint_32>(profile_->size()));
}

// Header chunks: IHDR, PLTE, tRNS, pHYs.
void PngWriter::describe(const GBM& gbm, const GBMRGB* palette, const PngLayout& layout) {
  png_set_IHDR(png_, info_, gbm.w, gbm.h, layout.bitDepth, layout.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const std::int32_t transparent = applicableTransparentIndex(gbm, palette);
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color entries[256];
    const int count = 1 << gbm.bpp;
    for (int i = 0; i < count; ++i) entries[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
    png_set_PLTE(png_, info_, entries, count);
    if (transparent >= 0) {
      png_byte alpha[256];
      std::memset(alpha, 255, sizeof alpha);
      alpha[transparent] = 0;
      png_set_tRNS(png_, info_, alpha, transparent + 1, nullptr);
    }
  } else if (layout.colourType == PNG_COLOR_TYPE_GRAY && gbm.bpp <= 8 && transparent >= 0) {
    png_color_16 level{};
    level.gray = static_cast<png_uint_16>(transparent);
    png_set_tRNS(png_, info_, nullptr, 0, &level);
  }
  const ImageFacts facts = readFacts(gbm);
  if (facts.xDpi > 0.0 || facts.yDpi > 0.0) {
    const double x = facts.xDpi > 0.0 ? facts.xDpi : facts.yDpi;
    const double y = facts.yDpi > 0.0 ? facts.yDpi : facts.xDpi;
    png_set_pHYs(png_, info_, static_cast<png_uint_32>(std::lround(x / kMetresPerInch)),
                 static_cast<png_uint_32>(std::lround(y / kMetresPerInch)), PNG_RESOLUTION_METER);
  }
  embedProfile();
}

int PngWriter::encode(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
                      const PngLayout& layout, int level, std::uint8_t* grayRow) {
  if (setjmp(png_jmpbuf(png_))) return GBM_ERR_WRITE;
  png_set_write_fn(png_, this, writeBytes, flushBytes);
  if (level != kZlibDefaultLevel) png_set_compression_level(png_, level);
  describe(gbm, palette, layout);
  png_write_info(png_, info_);
  if (gbm.bpp >= 24 && !layout.grayOfColour) png_set_bgr(png_);
  if (layout.bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png_);

  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  for (std::int32_t y = gbm.h - 1; y >= 0; --y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    if (layout.grayOfColour) {
      grayRowOf(row, grayRow, gbm.w, gbm.bpp);
      row = grayRow;
    }
    // libpng copies each row before transforming it, so the caller's data stays untouched.
    png_write_row(png_, const_cast<png_bytep>(row));
  }
  png_write_end(png_, info_);
  return GBM_ERR_OK;
}

int PngWriter::write(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data, int level) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png_ == nullptr) return GBM_ERR_MEM;
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) return GBM_ERR_MEM;
  const PngLayout layout = layoutFor(gbm, palette, data);
  profile_ = profileToEmbed(gbm, storesGray(layout));
  std::vector<std::uint8_t> grayRow(layout.grayOfColour ? gbmRowStride(gbm.w, gbm.bpp) : 0);
  if (int rc = encode(gbm, palette, data, layout, level, grayRow.data()); rc != GBM_ERR_OK) {
    return rc;
  }
  return out_.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

int writePng(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const OptionText& options) {
  int level = kZlibDefaultLevel;
  if (int rc = options.integer("compression", 0, 9, level); rc != GBM_ERR_OK) return rc;
  PngWriter writer(fd);
  return writer.write(gbm, palette, data, level);
}

}  // namespace

extern const Codec pngCodec = {
    "PNG",
    "Portable Network Graphics",
    "PNG",
    GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 | GBM_FT_W48 | GBM_FT_W64,
    ImagesPerFile::One,
    readPngHeader,
    writePng,
};

}  // namespace gbm
