// PNG through libpng, libdeflate and zlib.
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
// when in pels per metre, gives the resolution. The ICC profile (iCCP) is kept for the writers, and
// so is the Exif data of the eXIf chunk before the image data, or where there is none that of
// ImageMagick's "Raw profile type exif" text chunk before it (png_raw_profile.h): its orientation
// is reported for the core to apply. The XMP packet of the first iTXt chunk "XML:com.adobe.xmp"
// before the image data is kept for the writers too. The other text and metadata chunks are passed
// over without being kept (those before the image data read one at a time, at most 64 MiB each,
// the bound of a profile), and those after it skipped unread, so none of them can cost more
// memory or time. A file must be whole up to IEND; image data that ends before the last row
// fails, and image data too short to inflate to the rows the header claims fails before any row
// is allocated.
//
// libpng reads everything up to the image data, and the header costs the same little memory
// whatever size it claims. Then the rows take one of two ways. A file that is not interlaced
// (nor gray of less than 16 bits whose tRNS becomes alpha) has its IDAT chunks read here,
// unfiltered (png_filters.h) and turned into gbm.h's layout here, alpha from tRNS included, as
// libpng would turn them: image data of up to 64 MiB, compressed and stored rows together, is
// inflated at once by libdeflate and held beside the caller's rows; larger image data is inflated
// by zlib in bands of about 1 MiB of stored rows as its chunks are read. Any other file's rows go
// through libpng one at a time, with libpng's two rows (the current and the previous one, for the
// filters) and, for 2-bit files, the narrow rows. Both ways require the zlib stream to end with its
// last block and a right Adler-32, as libpng does. The rows go to the caller's pixels or, band by
// band, to its sink (Gbm_read_rows), but for an interlaced file, whose rows are complete only
// with its last pass. Lack of memory answers GBM_ERR_MEM.
//
// Writing stores 1, 4 and 8 bpp as gray when the palette is the gray ramp of its depth, otherwise
// as a palette with a tRNS entry for the applicable transparent index; 24 and 48 bpp as RGB, 32 and
// 64 bpp as RGBA. A 32, 48 or 64 bpp image whose pels are all gray is stored as gray (with its
// alpha), so that 16-bit gray read as 48 bpp goes back as 16-bit gray. libpng writes the chunks
// before the image data (the resolution into pHYs, the image's ICC profile, when it fits the
// stored colour type, into iCCP, and the Exif and XMP that the facts keep for the write into eXIf
// and an uncompressed iTXt chunk "XML:com.adobe.xmp"). The rows are filtered with libpng's
// adaptive choice and deflated by libdeflate, in bands on every processor (png_zlib_bands.h), at
// level 6 unless option `compression=N` (N from 0, stored, to 9, smallest) sets another.
//
// libpng reports errors by longjmp. Every function that sets the jump point keeps only objects
// without destructors alive between setjmp and the library calls, and everything that needs
// freeing is owned by the reader or writer object outside it.
#include <libdeflate.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/png/png_filters.h"
#include "platform/gbm/codecs/png/png_raw_profile.h"
#include "platform/gbm/codecs/png/png_testing.h"
#include "platform/gbm/codecs/png/png_zlib_bands.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/pels/gray.h"
#include "platform/gbm/pels/rows.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {


bool wholeReadsAllowed = true;

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Mutated inputs seldom keep their CRCs right: checked, they would stop a fuzzer at every chunk.
constexpr bool kCheckCrcs = false;
#else
constexpr bool kCheckCrcs = true;
#endif
// Bounds on ancillary chunk data that libpng keeps: a few of them are still read (PLTE, tRNS, pHYs,
// eXIf, small; iCCP, whose profile may be as long as the profiles any reader keeps, and whose
// chunk a little longer still when the profile does not compress).
constexpr png_alloc_size_t kMaxChunkBytes = kMaxBlockBytes + (kMaxBlockBytes >> 8) + 1024;
constexpr png_uint_32 kMaxCachedChunks = 256;
// Deflate gives at most 1032 bytes for each compressed byte (runs of 258 bytes in two bits); a
// stream's own header and end add a few bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kStreamOverhead = 64;
// Image data whose compressed and stored rows take at most this together (64 MiB) is read and
// inflated at once, by libdeflate, several times as fast as zlib; larger image data is inflated
// in bands of about kBandBytes of stored rows, so that a read costs the pels and a bounded
// working set.
std::uint64_t wholeInflateBytes = testing::kPngWholeInflateBytes;
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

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
  if (!kCheckCrcs) png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
}

// Bytes of compressed image data in the file: the lengths of its IDAT chunks that the file holds
// whole, from the chunk headers alone, walking from the signature to IEND or the end of the file. Leaves the handle's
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
      // A length is believed only when the file holds that much after it.
      if (!chunks.skip(std::uint64_t{length} + 4)) break;  // the data and its CRC
      if (std::memcmp(header + 4, "IDAT", 4) == 0) total += length;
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

// Turns `w` pels between gbm.h's order (blue, green, red, alpha; 16-bit samples little-endian)
// and PNG's (red first; big-endian): the same swap either way. From one or two channels (PNG's
// gray, gray and alpha), the gray sample fills blue, green and red.
template <int kChannels, int kSampleBytes>
void swapPelOrder(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w) {
  constexpr bool kGray = kChannels < 3;
  constexpr int kOutChannels = kGray ? kChannels + 2 : kChannels;
  for (std::int64_t x = 0; x < w; ++x) {
    for (int c = 0; c < kOutChannels; ++c) {
      const int from = kGray ? (c < 3 ? 0 : 1) : (c < 3 ? 2 - c : c);
      for (int b = 0; b < kSampleBytes; ++b) {
        dst[c * kSampleBytes + b] = src[from * kSampleBytes + kSampleBytes - 1 - b];
      }
    }
    src += kChannels * kSampleBytes;
    dst += kOutChannels * kSampleBytes;
  }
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
  int readRows(RowTarget& target) override;
  bool givesRows() const override { return passes_ == 1; }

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
  bool expandsAlphaItself(int colourType, int bitDepth);
  void readMetadata();
  void useAlpha(int bitDepth);
  int startRows();
  int readInto(RowTarget& target);
  int decode(RowTarget& target, std::uint8_t* narrow);
  int decodeWhole(RowTarget& target, std::uint64_t compressedBytes);
  int decodeBands(RowTarget& target);
  int placeRows(std::uint8_t* stored, std::int32_t count, std::int32_t top,
                const std::uint8_t* above, RowTarget& target) const;
  int checkIndices(const std::uint8_t* row) const;
  int readImageData(std::uint8_t* compressed, std::size_t capacity, std::size_t& used,
                    std::uint8_t* next);
  int readRestOfFile(const std::uint8_t* header);
  void placeRow(const std::uint8_t* stored, std::uint8_t* row) const;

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
  int storedChannels_ = 1;  // samples of a stored pel, and their depth
  int storedDepth_ = 8;
  bool whole_ = false;      // decodeWhole reads the rows, with the transformations below
  bool paletteToBgra_ = false;  // palette indices become the pels of bgra_
  std::uint8_t bgra_[256 * 4] = {};
  bool keyed_ = false;      // a tRNS colour of RGB or 16-bit gray: pels of that colour transparent
  std::uint16_t key_[3] = {};  // the colour, red first (gray alone in the first)
  int paletteEntries_ = 256;  // of a palette file; larger indices are errors
  GBMRGB palette_[256] = {};
  std::vector<std::uint8_t> rawProfileExif_;  // of a text chunk before the image data
};

void PngReader::readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* self = static_cast<PngReader*>(png_get_io_ptr(png));
  if (!self->stream_.read(out, n)) {
    self->readFailed_ = true;
    png_error(png, "the file ends early or cannot be read");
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
  onError(png, message);
}

// Chunks that libpng does not keep pass here before the image data; the Exif data of the first raw
// profile is kept for the orientation and the writers, the first XMP packet for the writers.
int PngReader::onSkippedChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* self = static_cast<PngReader*>(png_get_user_chunk_ptr(png));
  const char* type = reinterpret_cast<const char*>(chunk->name);
  try {
    if (self->rawProfileExif_.empty()) {
      self->rawProfileExif_ = rawProfileExif(type, chunk->data, chunk->size);
    }
    if (self->extras.xmp.empty()) self->extras.xmp = xmpOfTextChunk(type, chunk->data, chunk->size);
  } catch (const std::bad_alloc&) {
    // No memory for the text: the image is read without what it held.
  }
  // An ancillary chunk is handled here: libpng then drops it without caching it or saying so. A
  // critical one is not, so that libpng fails on it.
  const bool ancillary = (chunk->name[0] & 0x20) != 0;
  return ancillary ? 1 : 0;
}

// Turns tRNS into alpha and gray into RGB, for the images that become 32 or 64 bpp.
void PngReader::useAlpha(int bitDepth) {
  png_set_tRNS_to_alpha(png_);
  png_set_gray_to_rgb(png_);
  bpp_ = bitDepth == 16 ? 64 : 32;
}

// For an image whose tRNS becomes alpha: prepares the expansion that decodeWhole does itself (a
// palette with its alpha; the transparent colour of RGB or 16-bit gray), as libpng's would do it.
// False for the images left to libpng: gray below 16 bits, an 8-bit colour outside 8 bits.
bool PngReader::expandsAlphaItself(int colourType, int bitDepth) {
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  png_color_16p colour = nullptr;
  png_get_tRNS(png_, info_, &alpha, &alphaCount, &colour);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // libpng's palette has 256 entries, black beyond the file's; alpha beyond tRNS's is opaque.
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png_, info_, &entries, &count);
    for (int i = 0; i < 256; ++i) {
      const png_color entry = i < count ? entries[i] : png_color{0, 0, 0};
      std::uint8_t* pel = bgra_ + 4 * i;
      pel[0] = entry.blue;
      pel[1] = entry.green;
      pel[2] = entry.red;
      pel[3] = i < alphaCount ? alpha[i] : 255;
    }
    paletteToBgra_ = true;
    return true;
  }
  const bool rgb = colourType == PNG_COLOR_TYPE_RGB;
  if (bitDepth != 16 && (!rgb || std::max({colour->red, colour->green, colour->blue}) > 255)) {
    return false;
  }
  key_[0] = rgb ? colour->red : colour->gray;
  key_[1] = colour->green;
  key_[2] = colour->blue;
  keyed_ = true;
  return true;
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
  storedChannels_ = png_get_channels(png_, info_);
  storedDepth_ = bitDepth;
  whole_ = passes_ == 1 && (bpp_ <= 8 || !hasTrns || expandsAlphaItself(colourType, bitDepth));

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
  readMetadata();
  return GBM_ERR_OK;
}

void PngReader::readMetadata() {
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
    extras.keepExif(MetadataBlock(exif, exif + exifBytes));
  } else {
    extras.keepExif(std::move(rawProfileExif_));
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

// Reads the rows, pass after pass for interlaced files, each into its place in `target` (which
// for an interlaced file holds the whole image). 2-bit rows go through `narrow` (one row, or every
// row of an interlaced file) and are widened when complete.
int PngReader::decode(RowTarget& target, std::uint8_t* narrow) {
  if (int rc = target.begin(true, 1); rc != GBM_ERR_OK) return rc;
  if (setjmp(png_jmpbuf(png_))) return failure();
  const std::size_t narrowBytes = passes_ > 1 ? png_get_rowbytes(png_, info_) : 0;
  for (int pass = 0; pass < passes_; ++pass) {
    for (std::int32_t y = 0; y < h_; ++y) {
      std::uint8_t* row = target.row(h_ - 1 - y);
      std::uint8_t* stored = widen2To4_ ? narrow + narrowBytes * y : row;
      png_read_row(png_, stored, nullptr);
      if (pass < passes_ - 1) continue;
      if (widen2To4_) widen2To4(stored, row, w_);
      if (checkIndices(row) != GBM_ERR_OK) return GBM_ERR_BAD_DATA;
      target.ready(h_ - 1 - y, 1);
    }
  }
  // Up to IEND, so that a file cut short after its image data fails too.
  png_read_end(png_, nullptr);
  return GBM_ERR_OK;
}

// ---- Rows read whole -------------------------------------------------------------------------
//
// Inflating the image data at once with libdeflate and unfiltering it here is several times
// faster than libpng's row by row through zlib. libpng still reads everything up to the first
// IDAT, so that the header chunks are checked as before.

bool isChunk(const std::uint8_t* header, const char* type) {
  return std::memcmp(header + 4, type, 4) == 0;
}

std::uint32_t chunkCrc(const std::uint8_t* header, const std::uint8_t* data, std::size_t n) {
  const std::uint32_t crc = libdeflate_crc32(0, header + 4, 4);
  return n > 0 ? libdeflate_crc32(crc, data, n) : crc;  // a null buffer would restart the sum
}

// A zlib stream inflated a given number of bytes at a time, its compressed data taken piece by
// piece from `more` (which answers GBM_ERR_OK with no bytes when there is none left). The stream
// must end as zlib defines it, with the Adler-32 of what it holds, as libpng requires: data that
// runs on after the rows is passed over, as libpng passes over it. zlib inflates the raw deflate
// data; the stream's header and Adler-32 are checked here, the sum by libdeflate, several times
// as fast as zlib's own.
class Inflater {
 public:
  using More = std::function<int(const std::uint8_t*& data, std::size_t& bytes)>;
  explicit Inflater(More more) : more_(std::move(more)) {}
  ~Inflater() {
    if (started_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Exactly `bytes` bytes into `out`.
  int fill(std::uint8_t* out, std::size_t bytes) {
    if (!started_) {
      if (int rc = start(); rc != GBM_ERR_OK) return rc;
    }
    while (bytes > 0) {
      if (deflateEnded_) return notEnoughData();
      const auto step = static_cast<uInt>(std::min<std::size_t>(bytes, kStep));
      if (const int rc = inflateInto(out, step); rc != GBM_ERR_OK) return rc;
      const std::size_t made = step - z_.avail_out;
      out += made;
      bytes -= made;
    }
    return GBM_ERR_OK;
  }

  // The rest of the stream, after the last row, and its Adler-32.
  int finish() {
    std::uint8_t scratch[4096];
    while (!deflateEnded_) {
      if (const int rc = inflateInto(scratch, sizeof scratch); rc != GBM_ERR_OK) return rc;
    }
    std::uint8_t sum[4];
    if (int rc = take(sum, sizeof sum); rc != GBM_ERR_OK) return rc;
    if (loadBe32(sum) != adler_) {
      os::noteFailure("PNG: image data: incorrect data check");
      return GBM_ERR_BAD_DATA;
    }
    return GBM_ERR_OK;
  }

 private:
  static constexpr std::size_t kStep = std::size_t{1} << 30;  // zlib counts in 32 bits

  int notEnoughData() const {
    os::noteFailure("PNG: not enough image data");
    return GBM_ERR_READ;
  }

  // The stream's header: deflate with a window of at most 32 KiB, no preset dictionary.
  int start() {
    if (inflateInit2(&z_, -15) != Z_OK) return GBM_ERR_MEM;
    started_ = true;
    std::uint8_t header[2];
    if (int rc = take(header, sizeof header); rc != GBM_ERR_OK) return rc;
    if ((header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[0] << 8 | header[1]) % 31 != 0 ||
        (header[1] & 0x20) != 0) {
      os::noteFailure("PNG: image data: incorrect header check");
      return GBM_ERR_BAD_DATA;
    }
    return GBM_ERR_OK;
  }

  // More compressed data where the last is used up; false when there is none.
  int refill() {
    if (z_.avail_in > 0 || exhausted_) return GBM_ERR_OK;
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    if (const int rc = more_(data, bytes); rc != GBM_ERR_OK) return rc;
    exhausted_ = bytes == 0;
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(bytes);
    return GBM_ERR_OK;
  }

  // `n` bytes of the stream that zlib does not inflate.
  int take(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      if (int rc = refill(); rc != GBM_ERR_OK) return rc;
      if (z_.avail_in == 0) {
        os::noteFailure("PNG: image data: the zlib stream ends without its Adler-32");
        return GBM_ERR_READ;
      }
      *out++ = *z_.next_in++;
      --z_.avail_in;
      --n;
    }
    return GBM_ERR_OK;
  }

  // One call of inflate into the `room` bytes at `out`, the sum kept of what it made.
  int inflateInto(std::uint8_t* out, uInt room) {
    if (int rc = refill(); rc != GBM_ERR_OK) return rc;
    z_.next_out = out;
    z_.avail_out = room;
    const int rc = inflate(&z_, Z_NO_FLUSH);
    adler_ = libdeflate_adler32(adler_, out, room - z_.avail_out);
    if (rc == Z_STREAM_END) {
      deflateEnded_ = true;
      return GBM_ERR_OK;
    }
    if (rc == Z_OK) return GBM_ERR_OK;
    if (rc == Z_BUF_ERROR && exhausted_) {
      os::noteFailure("PNG: image data: the zlib stream ends without its last block");
      return GBM_ERR_READ;
    }
    if (rc == Z_BUF_ERROR) return GBM_ERR_OK;
    if (rc == Z_MEM_ERROR) return GBM_ERR_MEM;
    os::noteFailure("PNG: image data: %s", z_.msg != nullptr ? z_.msg : "damaged zlib stream");
    return GBM_ERR_BAD_DATA;
  }

  More more_;
  z_stream z_{};
  std::uint32_t adler_ = 1;  // of the inflated bytes so far
  bool started_ = false;
  bool exhausted_ = false;     // `more` has no data left
  bool deflateEnded_ = false;  // the last deflate block is inflated
};

// The image data held whole, inflated at once by libdeflate, which wants the stream exact: any
// other stream (data after the last row) is decided by zlib.
int inflateImageData(const std::uint8_t* in, std::size_t inBytes, LargeBuffer& out) {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr) return GBM_ERR_MEM;
  const libdeflate_result rc =
      libdeflate_zlib_decompress(inflater, in, inBytes, out.data(), out.size(), nullptr);
  libdeflate_free_decompressor(inflater);
  if (rc == LIBDEFLATE_SUCCESS) return GBM_ERR_OK;
  bool given = false;
  Inflater zlib([&](const std::uint8_t*& data, std::size_t& bytes) {
    data = in;
    bytes = given ? 0 : inBytes;
    given = true;
    return GBM_ERR_OK;
  });
  if (const int filled = zlib.fill(out.data(), out.size()); filled != GBM_ERR_OK) return filled;
  return zlib.finish();
}

// The IDAT chunks from the first, whose data libpng has reached, with their CRCs checked, into
// the `capacity` bytes at `compressed` (`used` of them). Leaves the header of the chunk after them
// in `next`.
int PngReader::readImageData(std::uint8_t* compressed, std::size_t capacity, std::size_t& used,
                             std::uint8_t* next) {
  const std::uint64_t at = stream_.offset();
  if (at < 8 || ::pread(fd_, next, 8, static_cast<off_t>(at - 8)) != 8) return GBM_ERR_READ;
  // The buffer holds every IDAT chunk of the file (idatBytes), and so those that follow the first.
  used = 0;
  while (isChunk(next, "IDAT")) {
    const std::uint32_t length = loadBe32(next);
    if (length > capacity - used) return GBM_ERR_READ;
    std::uint8_t crc[4];
    if (!stream_.read(compressed + used, length) || !stream_.read(crc, 4)) {
      os::noteFailure("PNG: the file ends within its image data");
      return GBM_ERR_READ;
    }
    if (kCheckCrcs && chunkCrc(next, compressed + used, length) != loadBe32(crc)) {
      os::noteFailure("PNG: IDAT: CRC error");
      return GBM_ERR_BAD_DATA;
    }
    used += length;
    if (!stream_.read(next, 8)) return GBM_ERR_READ;
  }
  return GBM_ERR_OK;
}

// The chunks after the image data, up to IEND, as libpng's png_read_end takes them: ancillary
// ones skipped, more IDAT tolerated, any other critical chunk an error, a file without IEND cut
// short.
int PngReader::readRestOfFile(const std::uint8_t* header) {
  std::uint8_t chunk[8];
  std::memcpy(chunk, header, sizeof chunk);
  for (;;) {
    const std::uint32_t length = loadBe32(chunk);
    if (isChunk(chunk, "IEND")) {
      std::uint8_t crc[4];
      if (!stream_.skip(length) || !stream_.read(crc, 4)) return GBM_ERR_READ;
      if (kCheckCrcs && length == 0 && chunkCrc(chunk, nullptr, 0) != loadBe32(crc)) {
        os::noteFailure("PNG: IEND: CRC error");
        return GBM_ERR_BAD_DATA;
      }
      return GBM_ERR_OK;
    }
    const bool critical = (chunk[4] & 0x20) == 0;
    if (critical && !isChunk(chunk, "IDAT")) {
      os::noteFailure("PNG: %.4s: out of place after the image data",
                      reinterpret_cast<const char*>(chunk + 4));
      return GBM_ERR_BAD_DATA;
    }
    if (!stream_.skip(std::uint64_t{length} + 4) || !stream_.read(chunk, 8)) {
      os::noteFailure("PNG: the file ends before IEND");
      return GBM_ERR_READ;
    }
  }
}

// Turns `w` palette indices of `depth` bits into the blue, green, red and alpha of `bgra`.
void expandPalette(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w, int depth,
                   const std::uint8_t* bgra) {
  for (std::int64_t x = 0; x < w; ++x, dst += 4) {
    std::memcpy(dst, bgra + 4 * gbmPackedIndex(src, x, depth), 4);
  }
}

// Turns `w` pels of RGB or gray into gbm.h's order with an alpha sample, 0 where the pel is the
// transparent colour `key` and the largest value elsewhere.
template <int kChannels, int kSampleBytes>
void keyPels(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w, const std::uint16_t* key) {
  constexpr int kMax = kSampleBytes == 2 ? 0xFFFF : 0xFF;
  for (std::int64_t x = 0; x < w; ++x) {
    bool transparent = true;
    for (int c = 0; c < kChannels; ++c) {
      const int v = kSampleBytes == 2 ? src[2 * c] << 8 | src[2 * c + 1] : src[c];
      transparent = transparent && v == key[c];
    }
    for (int c = 0; c < 4; ++c) {
      const int from = kChannels == 1 ? 0 : 2 - c;
      const int v = c == 3 ? (transparent ? 0 : kMax)
                           : (kSampleBytes == 2 ? src[2 * from] << 8 | src[2 * from + 1] : src[from]);
      for (int b = 0; b < kSampleBytes; ++b) dst[c * kSampleBytes + b] = static_cast<std::uint8_t>(v >> 8 * b);
    }
    src += kChannels * kSampleBytes;
    dst += 4 * kSampleBytes;
  }
}

// A stored row, unfiltered, into the layout of gbm.h.
void PngReader::placeRow(const std::uint8_t* stored, std::uint8_t* row) const {
  if (paletteToBgra_) {
    expandPalette(stored, row, w_, storedDepth_, bgra_);
    return;
  }
  if (keyed_) {
    const bool wide = storedDepth_ == 16;
    if (storedChannels_ == 1) {
      keyPels<1, 2>(stored, row, w_, key_);  // only 16-bit gray is keyed
    } else {
      (wide ? keyPels<3, 2> : keyPels<3, 1>)(stored, row, w_, key_);
    }
    return;
  }
  if (bpp_ <= 8) {
    if (widen2To4_) {
      widen2To4(stored, row, w_);
    } else {
      std::memcpy(row, stored, packedRowBytes(w_, bpp_));
    }
    return;
  }
  const bool wide = storedDepth_ == 16;
  switch (storedChannels_) {
    case 1: (wide ? swapPelOrder<1, 2> : swapPelOrder<1, 1>)(stored, row, w_); break;
    case 2: (wide ? swapPelOrder<2, 2> : swapPelOrder<2, 1>)(stored, row, w_); break;
    case 3: (wide ? swapPelOrder<3, 2> : swapPelOrder<3, 1>)(stored, row, w_); break;
    default: (wide ? swapPelOrder<4, 2> : swapPelOrder<4, 1>)(stored, row, w_); break;
  }
}

// The compressed data of the IDAT chunks from the first, whose data libpng has reached, a piece
// at a time, each chunk's CRC checked at its end. Once they are read, after() holds the header of
// the chunk that follows them.
class ImageDataChunks {
 public:
  ImageDataChunks(int fd, InputStream& stream) : fd_(fd), stream_(stream), piece_(kPieceBytes) {}

  int start() {
    const std::uint64_t at = stream_.offset();
    if (at < 8 || ::pread(fd_, header_, 8, static_cast<off_t>(at - 8)) != 8) return GBM_ERR_READ;
    return GBM_ERR_OK;
  }

  // The next piece; no bytes once the chunk after the image data is reached.
  int next(const std::uint8_t*& data, std::size_t& bytes) {
    bytes = 0;
    while (left_ == 0) {
      if (inChunk_) {
        if (int rc = endChunk(); rc != GBM_ERR_OK) return rc;
      }
      if (!isChunk(header_, "IDAT")) return GBM_ERR_OK;
      left_ = loadBe32(header_);
      crc_ = libdeflate_crc32(0, header_ + 4, 4);
      inChunk_ = true;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, piece_.size()));
    if (!stream_.read(piece_.data(), n)) {
      os::noteFailure("PNG: the file ends within its image data");
      return GBM_ERR_READ;
    }
    crc_ = libdeflate_crc32(crc_, piece_.data(), n);
    left_ -= n;
    data = piece_.data();
    bytes = n;
    return GBM_ERR_OK;
  }

  // Reads the chunks' data that the zlib stream does not reach.
  int skipRest() {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    do {
      if (int rc = next(data, bytes); rc != GBM_ERR_OK) return rc;
    } while (bytes > 0);
    return GBM_ERR_OK;
  }

  const std::uint8_t* after() const { return header_; }

 private:
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  int endChunk() {
    std::uint8_t crc[4];
    if (!stream_.read(crc, 4) || !stream_.read(header_, 8)) {
      os::noteFailure("PNG: the file ends within its image data");
      return GBM_ERR_READ;
    }
    inChunk_ = false;
    if (kCheckCrcs && crc_ != loadBe32(crc)) {
      os::noteFailure("PNG: IDAT: CRC error");
      return GBM_ERR_BAD_DATA;
    }
    return GBM_ERR_OK;
  }

  int fd_;
  InputStream& stream_;
  std::vector<std::uint8_t> piece_;
  std::uint8_t header_[8] = {};
  std::uint64_t left_ = 0;  // bytes of the current chunk's data not yet read
  std::uint32_t crc_ = 0;
  bool inChunk_ = false;  // the current chunk's CRC is still to be read
};

// Unfilters `count` stored rows from row `top` (counted from the top) in place, `above` being
// the unfiltered row before them, and hands them to `target` in the layout of gbm.h.
int PngReader::placeRows(std::uint8_t* stored, std::int32_t count, std::int32_t top,
                         const std::uint8_t* above, RowTarget& target) const {
  const std::size_t rowBytes = png_get_rowbytes(png_, info_);
  const int pelBytes = std::max(1, storedChannels_ * storedDepth_ / 8);
  if (!unfilterPngRows(stored, count, rowBytes, pelBytes, above)) {
    os::noteFailure("PNG: bad adaptive filter value");
    return GBM_ERR_BAD_DATA;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t* row = target.row(h_ - 1 - top - i);
    placeRow(stored + (rowBytes + 1) * i + 1, row);
    if (int rc = checkIndices(row); rc != GBM_ERR_OK) return rc;
  }
  target.ready(h_ - top - count, count);
  return GBM_ERR_OK;
}

// The image data read and inflated at once: the stored rows and the compressed data are held
// whole beside the target.
int PngReader::decodeWhole(RowTarget& target, std::uint64_t compressedBytes) {
  std::uint8_t next[8];
  const std::size_t rowBytes = png_get_rowbytes(png_, info_);
  LargeBuffer rows;
  if (!rows.allocate((rowBytes + 1) * static_cast<std::size_t>(h_))) return GBM_ERR_MEM;
  {
    LargeBuffer compressed;
    if (!compressed.allocate(std::max<std::uint64_t>(compressedBytes, 1))) return GBM_ERR_MEM;
    std::size_t used = 0;
    if (int rc = readImageData(compressed.data(), compressedBytes, used, next); rc != GBM_ERR_OK) {
      return rc;
    }
    if (int rc = inflateImageData(compressed.data(), used, rows); rc != GBM_ERR_OK) return rc;
  }
  // A few rows at a time, so that they are still in the cache when they are placed.
  constexpr std::int32_t kRowsAtOnce = 8;
  if (int rc = target.begin(true, kRowsAtOnce); rc != GBM_ERR_OK) return rc;
  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  const std::uint8_t* above = zeros.data();
  for (std::int32_t y = 0; y < h_; y += kRowsAtOnce) {
    const std::int32_t count = std::min(kRowsAtOnce, h_ - y);
    std::uint8_t* stored = rows.data() + (rowBytes + 1) * static_cast<std::size_t>(y);
    if (int rc = placeRows(stored, count, y, above, target); rc != GBM_ERR_OK) return rc;
    above = stored + (rowBytes + 1) * (count - 1) + 1;
  }
  return readRestOfFile(next);
}

// The image data inflated a band of stored rows at a time as its chunks are read: beside the
// target, one band, one piece of compressed data and zlib's window.
int PngReader::decodeBands(RowTarget& target) {
  const std::size_t rowBytes = png_get_rowbytes(png_, info_);
  const auto bandRows =
      static_cast<std::int32_t>(std::clamp<std::size_t>(kBandBytes / (rowBytes + 1), 1, h_));
  if (int rc = target.begin(true, bandRows); rc != GBM_ERR_OK) return rc;
  ImageDataChunks chunks(fd_, stream_);
  if (int rc = chunks.start(); rc != GBM_ERR_OK) return rc;
  Inflater zlib([&chunks](const std::uint8_t*& data, std::size_t& bytes) {
    return chunks.next(data, bytes);
  });
  std::vector<std::uint8_t> band((rowBytes + 1) * static_cast<std::size_t>(bandRows));
  std::vector<std::uint8_t> above(rowBytes, 0);
  for (std::int32_t y = 0; y < h_; y += bandRows) {
    const std::int32_t count = std::min(bandRows, h_ - y);
    if (int rc = zlib.fill(band.data(), (rowBytes + 1) * static_cast<std::size_t>(count));
        rc != GBM_ERR_OK) {
      return rc;
    }
    if (int rc = placeRows(band.data(), count, y, above.data(), target); rc != GBM_ERR_OK) {
      return rc;
    }
    std::memcpy(above.data(), band.data() + (rowBytes + 1) * (count - 1) + 1, rowBytes);
  }
  if (int rc = zlib.finish(); rc != GBM_ERR_OK) return rc;
  if (int rc = chunks.skipRest(); rc != GBM_ERR_OK) return rc;
  return readRestOfFile(chunks.after());
}

int PngReader::readData(std::uint8_t* data) {
  ImageRows target(data, w_, bpp_);
  return readInto(target);
}

// Interlaced rows are complete only with the last pass: such a file is read whole.
int PngReader::readRows(RowTarget& target) {
  if (passes_ > 1) return GBM_ERR_NOT_SUPP;
  return readInto(target);
}

int PngReader::readInto(RowTarget& target) {
  if (dataRead_) return GBM_ERR_BAD_ARG;  // the decoder cannot go back to the first row
  dataRead_ = true;
  // The rows as stored, before any transformation, without their filter bytes: less than the
  // data must inflate to, interlaced or not.
  const std::uint64_t storedRows = std::uint64_t{png_get_rowbytes(png_, info_)} * h_;
  const std::uint64_t compressed = idatBytes(fd_);
  if (storedRows > compressed * kMaxInflateRatio + kStreamOverhead) return GBM_ERR_READ;
  if (whole_ && wholeReadsAllowed) {
    if (compressed + storedRows + h_ <= wholeInflateBytes) return decodeWhole(target, compressed);
    return decodeBands(target);
  }
  if (int rc = startRows(); rc != GBM_ERR_OK) return rc;
  const std::size_t narrowRows = widen2To4_ ? (passes_ > 1 ? h_ : 1) : 0;
  std::vector<std::uint8_t> narrow(png_get_rowbytes(png_, info_) * narrowRows);
  return decode(target, narrow.data());
}

// A palette index beyond the file's palette fails the read.
int PngReader::checkIndices(const std::uint8_t* row) const {
  if (bpp_ > 8 || paletteEntries_ >= (1 << bpp_)) return GBM_ERR_OK;
  return highestIndex(row, w_, bpp_) >= paletteEntries_ ? GBM_ERR_BAD_DATA : GBM_ERR_OK;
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

constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
constexpr int kDefaultLevel = 6;  // zlib's default, which libdeflate's 6 compresses a little better
// Image data goes into IDAT chunks of at most this many bytes.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

bool storesGray(const PngLayout& layout) {
  return layout.colourType == PNG_COLOR_TYPE_GRAY || layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
}

int channelsOf(const PngLayout& layout) {
  switch (layout.colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Swaps the bytes of each 16-bit sample: gbm.h's are little-endian, PNG's big-endian.
void swapSampleBytes(std::uint8_t* samples, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(samples[i], samples[i + 1]);
}

// The rows of the image as PNG stores them (top row first, red first, 16-bit samples
// big-endian), filtered: what the image data's zlib stream holds, made for one band of it.
class PngRows final : public RowMaker {
 public:
  PngRows(const GBM& gbm, const std::uint8_t* data, const PngLayout& layout)
      : gbm_(gbm),
        data_(data),
        layout_(layout),
        stride_(gbmRowStride(gbm.w, gbm.bpp)),
        bytes_(packedRowBytes(gbm.w, std::int64_t{channelsOf(layout)} * layout.bitDepth)),
        pelBytes_(std::max(1, channelsOf(layout) * layout.bitDepth / 8)),
        adaptive_(layout.colourType != PNG_COLOR_TYPE_PALETTE && layout.bitDepth >= 8),
        rows_(2 * bytes_ + (layout.grayOfColour ? stride_ : 0), 0),
        scratch_(adaptive_ ? 4 * bytes_ : 0) {}

  std::size_t filteredBytes() const { return bytes_ + 1; }

  void make(std::int64_t y, std::uint8_t* out) override {
    std::uint8_t* row = rows_.data();
    std::uint8_t* above = row + bytes_;
    if (y != next_) {
      if (y > 0) storedRow(y - 1, above);
    }
    storedRow(y, row);
    filterPngRow(row, above, bytes_, pelBytes_, adaptive_, out, scratch_.data());
    std::memcpy(above, row, bytes_);
    next_ = y + 1;
  }

 private:
  void storedRow(std::int64_t y, std::uint8_t* out) {
    const std::uint8_t* src = rowAt(data_, stride_, gbm_.h - 1 - y);
    if (layout_.grayOfColour) {
      std::uint8_t* gray = rows_.data() + 2 * bytes_;
      grayRowOf(src, gray, gbm_.w, gbm_.bpp);
      std::memcpy(out, gray, bytes_);
      if (layout_.bitDepth == 16) swapSampleBytes(out, bytes_);
      return;
    }
    switch (gbm_.bpp) {
      case 24: swapPelOrder<3, 1>(src, out, gbm_.w); break;
      case 32: swapPelOrder<4, 1>(src, out, gbm_.w); break;
      case 48: swapPelOrder<3, 2>(src, out, gbm_.w); break;
      case 64: swapPelOrder<4, 2>(src, out, gbm_.w); break;
      default: std::memcpy(out, src, bytes_); break;
    }
  }

  const GBM& gbm_;
  const std::uint8_t* data_;
  PngLayout layout_;
  std::uint64_t stride_;
  std::size_t bytes_;  // of a stored row, without its filter type
  int pelBytes_;
  bool adaptive_;
  std::vector<std::uint8_t> rows_;  // the current row, the one above it, the gray conversion's
  std::vector<std::uint8_t> scratch_;
  std::int64_t next_ = 0;  // the row after the last one made
};

// The header chunks go through libpng, which checks what they hold (a profile that does not fit
// the colour type is left out); the image data is deflated band by band on every core
// (png_zlib_bands.h) and written here as IDAT chunks, with IEND after them.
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
  void embedMetadata();
  int writeHeaderChunks(const GBM& gbm, const GBMRGB* palette, const PngLayout& layout);
  int writeImageData(const GBM& gbm, const std::uint8_t* data, const PngLayout& layout,
                     int level);
  void writeImageDataChunks(const std::vector<std::vector<std::uint8_t>>& pieces);
  void writeEnd();

  OutputStream out_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  // Held here, outside the jump's reach.
  std::shared_ptr<const IccProfile> profile_;
  MetadataBlock exif_;
  std::string xmp_;  // the packet as libpng takes a text: ended by a NUL
};

// libpng checks the profile against the colour type; one it refuses is left out with a warning.
void PngWriter::embedProfile() {
  if (profile_ == nullptr) return;
  png_set_benign_errors(png_, 1);
  png_set_iCCP(png_, info_, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile_->data(),
               static_cast<png_uint_32>(profile_->size()));
}

// Exif into eXIf, XMP into an uncompressed iTXt chunk, so that the packet can be found by a scan
// of the file's bytes as XMP readers do. A packet holding a NUL, which no XML does, would be cut
// there by libpng and is left out.
void PngWriter::embedMetadata() {
  if (!exif_.empty()) {
    png_set_eXIf_1(png_, info_, static_cast<png_uint_32>(exif_.size()), exif_.data());
  }
  if (xmp_.empty() || xmp_.find('\0') != xmp_.size() - 1) return;
  png_text text{};
  text.compression = PNG_ITXT_COMPRESSION_NONE;
  text.key = const_cast<png_charp>(kXmpKeyword);  // libpng copies the texts it is given
  text.text = xmp_.data();
  text.lang = const_cast<png_charp>("");
  text.lang_key = const_cast<png_charp>("");
  png_set_text(png_, info_, &text, 1);
}

// Header chunks: IHDR, PLTE, tRNS, pHYs, eXIf, iTXt.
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
  if (double x, y; resolutionToWrite(facts, x, y)) {
    png_set_pHYs(png_, info_, static_cast<png_uint_32>(std::lround(x / kMetresPerInch)),
                 static_cast<png_uint_32>(std::lround(y / kMetresPerInch)), PNG_RESOLUTION_METER);
  }
  embedProfile();
  embedMetadata();
}

int PngWriter::writeHeaderChunks(const GBM& gbm, const GBMRGB* palette, const PngLayout& layout) {
  if (setjmp(png_jmpbuf(png_))) return GBM_ERR_WRITE;
  png_set_write_fn(png_, this, writeBytes, flushBytes);
  describe(gbm, palette, layout);
  png_write_info(png_, info_);
  return GBM_ERR_OK;
}

// The zlib stream in IDAT chunks of kIdatBytes each (the last one shorter), however many pieces
// the threads that compressed it made: the file's bytes do not depend on the number of threads.
void PngWriter::writeImageDataChunks(const std::vector<std::vector<std::uint8_t>>& pieces) {
  std::size_t left = 0;
  for (const std::vector<std::uint8_t>& piece : pieces) left += piece.size();
  std::size_t piece = 0;
  std::size_t at = 0;
  while (left > 0) {
    const std::size_t n = std::min(kIdatBytes, left);
    std::uint8_t head[8];
    storeBe32(head, static_cast<std::uint32_t>(n));
    std::memcpy(head + 4, "IDAT", 4);
    std::uint32_t sum = libdeflate_crc32(0, head + 4, 4);
    out_.write(head, sizeof head);
    for (std::size_t chunkLeft = n; chunkLeft > 0;) {
      if (at == pieces[piece].size()) {
        ++piece;
        at = 0;
        continue;
      }
      const std::size_t take = std::min(chunkLeft, pieces[piece].size() - at);
      sum = libdeflate_crc32(sum, pieces[piece].data() + at, take);
      out_.write(pieces[piece].data() + at, take);
      at += take;
      chunkLeft -= take;
    }
    std::uint8_t crc[4];
    storeBe32(crc, sum);
    out_.write(crc, sizeof crc);
    left -= n;
  }
}

void PngWriter::writeEnd() {
  static constexpr std::uint8_t kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  out_.write(kIend, sizeof kIend);
}

int PngWriter::writeImageData(const GBM& gbm, const std::uint8_t* data, const PngLayout& layout,
                              int level) {
  const PngRows shape(gbm, data, layout);
  const RowSource source{gbm.h, shape.filteredBytes(), [&] {
                           return std::make_unique<PngRows>(gbm, data, layout);
                         }};
  std::vector<std::vector<std::uint8_t>> pieces;
  if (!deflateRows(source, level, pieces)) {
    os::noteFailure("PNG: no memory to compress the image data");
    return GBM_ERR_MEM;
  }
  writeImageDataChunks(pieces);
  writeEnd();
  return GBM_ERR_OK;
}

int PngWriter::write(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data, int level) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png_ == nullptr) return GBM_ERR_MEM;
  info_ = png_create_info_struct(png_);
  if (info_ == nullptr) return GBM_ERR_MEM;
  const PngLayout layout = layoutFor(gbm, palette, data);
  profile_ = profileToEmbed(gbm, storesGray(layout));
  exif_ = exifToEmbed(gbm);
  if (const std::shared_ptr<const MetadataBlock> xmp = xmpToEmbed(gbm)) {
    xmp_.assign(xmp->begin(), xmp->end());
    xmp_.push_back('\0');
  }
  if (int rc = writeHeaderChunks(gbm, palette, layout); rc != GBM_ERR_OK) return rc;
  try {
    if (int rc = writeImageData(gbm, data, layout, level); rc != GBM_ERR_OK) return rc;
  } catch (const std::bad_alloc&) {
    os::noteFailure("PNG: no memory to compress the image data");
    return GBM_ERR_MEM;
  }
  return out_.flush() ? GBM_ERR_OK : GBM_ERR_WRITE;
}

int writePng(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const OptionText& options) {
  int level = kDefaultLevel;
  if (int rc = options.integer("compression", 0, 9, level); rc != GBM_ERR_OK) return rc;
  PngWriter writer(fd);
  return writer.write(gbm, palette, data, level);
}

}  // namespace

void testing::setPngWholeReads(bool allowed) { wholeReadsAllowed = allowed; }
void testing::setPngWholeInflateBytes(unsigned long long bytes) { wholeInflateBytes = bytes; }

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
