// TIFF through libtiff.
//
// Reading: option `index=N` selects the page (0 the first). Strips and tiles, contiguous or
// separate planes, 1 to 16 bits per unsigned sample:
//   bilevel (min-is-black or min-is-white)   1 bpp with a black and a white entry, in the file's
//                                            order, the pels untouched
//   gray, 2 and 4 bits                       4 bpp with a palette of 4 or 16 gray levels
//   gray, 8 bits (3, 5, 6, 7 bits scaled)    8 bpp with the gray ramp
//   gray, 9 to 16 bits                       48 bpp
//   gray + alpha                             32 or 64 bpp
//   palette, 1/2/4/8 bits (3, 5, 6, 7)       1, 4, 4, 8 bpp (8 bpp) with the colour map
//   palette + alpha                          32 bpp: each pel's colour map entry and its alpha
//   RGB, RGB + alpha                         24 or 48, 32 or 64 bpp (up to 8 bits per sample
//                                            scaled to 8, more to 16)
//   separated CMYK                           24 bpp: through the embedded ICC profile to sRGB
//                                            (colour_management.h), without one R = (1 - C)(1 - K)
//                                            and so on
//   anything else libtiff can render         24 bpp, or 32 with alpha: YCbCr, JPEG-compressed
//                                            YCbCr, CIE L*a*b*, LogLuv and the like
// Min-is-white gray of more than 1 bit is inverted into the usual gray ramp. Associated (pre-
// multiplied) alpha is turned into plain alpha, truncating (see unpremultiply). Rows are taken top
// row first and the Orientation tag is reported for the core to apply; the ICC profile (tag 34675)
// of any but a CMYK image and the XMP packet (tag 700) are kept for the writer, and so is its
// Exif: the IFD0 text tags and the Exif and GPS IFDs as a block of their own (tiff_exif.h).
// XResolution and YResolution in inches or centimetres give the resolution.
// A strip or tile that is missing, cannot be decoded, or holds less data than its rows need, makes
// the read fail (GBM_ERR_READ) when libtiff reports it, before the rows of the bands after it are
// read; libtiff's messages are never printed. Rows go to the caller's pixels or, band by band, to
// its sink (Gbm_read_rows). Beside them the reader holds one band of strips or tiles (a tile row,
// or one strip for each processor within 64 MiB), bounded by the larger of 16 MiB and the image's
// own samples, and no allocation inside libtiff may exceed 1 GiB; lack of memory inside libtiff is
// GBM_ERR_MEM. The strips or tiles of a band are decoded side by side, each worker with a libtiff
// handle of its own on the file; a block that fails is decoded once more on the calling thread,
// which answers and notes why.
//
// Writing: 1 bpp with a black-and-white palette as bilevel (min-is-black or min-is-white, after the
// palette's order), 4 and 8 bpp with the gray ramp as gray, other 1, 4 and 8 bpp images as palette
// images; 24 and 48 bpp as RGB, 32 and 64 bpp as RGB with unassociated alpha, and 32, 48 and 64 bpp
// images whose pels are all gray as gray (with alpha). The image's ICC profile goes into tag 34675
// when it fits the stored colour space, the XMP that the write keeps into tag 700, and its Exif
// into IFD0 and an Exif IFD (tiff_exif.h). Compression is LZW, with horizontal differencing for 8 and
// 16-bit samples, unless option `compression=N` asks for none (0) or deflate at zlib level N (1 to
// 9, differenced alike). The resolution is written in dots per inch. TIFF has no transparent
// index, so none is stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/tiff/tiff_exif.h"
#include "platform/gbm/colour/colour_management.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/pels/gray.h"
#include "platform/gbm/pels/rows.h"
#include "platform/os/failure.h"
#include "platform/os/workers.h"

namespace gbm {

namespace {

// No single allocation inside libtiff may exceed this; it bounds what a hostile header can ask for.
constexpr tmsize_t kMaxLibraryAlloc = tmsize_t{1} << 30;
// A strip or tile buffer may always take this much, and beyond it no more than the image needs.
constexpr std::uint64_t kMinBlockBytes = 16 << 20;
// The strips of a band that workers decode side by side take at most this.
constexpr std::uint64_t kParallelBandBytes = 64 << 20;
constexpr int kMaxSamples = 16;

// ---- The file handle as libtiff's client I/O ------------------------------------------------

// Reads and writes go to explicit offsets, so libtiff's idea of the position is all that counts.
struct TiffFile {
  int fd;
  std::uint64_t offset = 0;
};

tmsize_t readProc(thandle_t handle, void* buf, tmsize_t n) {
  auto* file = static_cast<TiffFile*>(handle);
  auto* out = static_cast<std::uint8_t*>(buf);
  tmsize_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(file->fd, out + done, static_cast<std::size_t>(n - done),
                          static_cast<off_t>(file->offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
    file->offset += static_cast<std::uint64_t>(got);
  }
  return done;
}

tmsize_t writeProc(thandle_t handle, void* buf, tmsize_t n) {
  auto* file = static_cast<TiffFile*>(handle);
  const auto* in = static_cast<const std::uint8_t*>(buf);
  tmsize_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(file->fd, in + done, static_cast<std::size_t>(n - done),
                           static_cast<off_t>(file->offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    done += put;
    file->offset += static_cast<std::uint64_t>(put);
  }
  return done;
}

toff_t sizeProc(thandle_t handle) {
  std::int64_t size = fileSize(static_cast<TiffFile*>(handle)->fd);
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TiffFile*>(handle);
  std::uint64_t base = whence == SEEK_CUR ? file->offset : whence == SEEK_END ? sizeProc(handle) : 0;
  file->offset = base + offset;
  return file->offset;
}

int closeProc(thandle_t) { return 0; }  // the handle belongs to the caller
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's errors are not printed but noted.
int noteError(TIFF*, void*, const char* module, const char* format, va_list args) {
  char message[400];
  std::vsnprintf(message, sizeof message, format, args);
  os::noteFailure("TIFF: %s: %s", module != nullptr ? module : "", message);
  return 1;
}

// The code for a libtiff read that failed, errno having been cleared before it: lack of memory
// when an allocation inside libtiff failed (malloc leaves ENOMEM), otherwise image data that could
// not be read whole (missing, cut short or undecodable).
int failedRead() { return errno == ENOMEM ? GBM_ERR_MEM : GBM_ERR_READ; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Opens `file` with libtiff in `mode`, its messages silenced and its allocations bounded.
TiffPtr openTiff(TiffFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, noteError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, silence, nullptr);
  TIFF* tif = TIFFClientOpenExt("", mode, &file, readProc, writeProc, seekProc, closeProc,
                                sizeProc, mapProc, unmapProc, options);
  TIFFOpenOptionsFree(options);
  return TiffPtr(tif);
}

// ---- Pixel conversions -------------------------------------------------------------------

// Copies `w` pels of `in` samples each into pels of `out` samples (3 or 4), swapping the first
// and third: RGB(A) to BGR(A) and back. Extra samples beyond `out` are dropped.
template <typename Sample, int In, int Out>
void swapRedBlue(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w, int in) {
  const int step = In > 0 ? In : in;
  const auto* s = reinterpret_cast<const Sample*>(src);
  auto* d = reinterpret_cast<Sample*>(dst);
  for (std::int64_t x = 0; x < w; ++x, s += step, d += Out) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    if constexpr (Out == 4) d[3] = s[3];
  }
}

// The same for any sample count; the common ones get loops of their own.
template <typename Sample>
void swapRedBlue(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w, int in, int out) {
  if (in == 3 && out == 3) return swapRedBlue<Sample, 3, 3>(src, dst, w, in);
  if (in == 4 && out == 4) return swapRedBlue<Sample, 4, 4>(src, dst, w, in);
  if (out == 3) return swapRedBlue<Sample, 0, 3>(src, dst, w, in);
  swapRedBlue<Sample, 0, 4>(src, dst, w, in);
}

// Undoes premultiplication of a colour sample by its alpha, `max` being full scale. The quotient
// is truncated, as Pillow and ImageMagick truncate it, so that the pels are theirs.
std::uint32_t unpremultiply(std::uint32_t c, std::uint32_t a, std::uint32_t max) {
  if (a == 0) return 0;
  return std::min<std::uint32_t>(
      max, static_cast<std::uint32_t>(static_cast<std::uint64_t>(c) * max / a));
}

// ---- Reading -----------------------------------------------------------------------------

enum class Colour { Gray, Palette, Rgb, Cmyk };

enum class Path {
  CopyIndices,  // one sample of 1, 2, 4 or 8 bits: the row's bytes are the pels
  SwapRgb,      // contiguous 8 or 16-bit RGB with at most plain alpha
  PerSample,    // any other layout, sample by sample
  Rendered,     // libtiff's RGBA rendering
};

// The decoded samples of one row: one plane, or one plane per sample.
struct SampleRow {
  const std::uint8_t* plane[kMaxSamples];
  int spp;
  int bps;
  bool separate;

  // The value of sample `s` of pel `x`. Samples of 16 bits are in host order, narrower ones
  // packed most significant bit first; each plane is followed by at least 2 readable bytes.
  std::uint32_t at(std::int64_t x, int s) const {
    const std::uint8_t* p = separate ? plane[s] : plane[0];
    const std::uint64_t i = separate ? static_cast<std::uint64_t>(x)
                                     : static_cast<std::uint64_t>(x) * spp + s;
    if (bps == 8) return p[i];
    if (bps == 16) {
      std::uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      return v;
    }
    const std::uint64_t bit = i * bps;
    const std::uint8_t* b = p + bit / 8;
    const std::uint32_t window = static_cast<std::uint32_t>(b[0]) << 16 | b[1] << 8 | b[2];
    return window >> (24 - bps - bit % 8) & ((1u << bps) - 1);
  }
};

struct Plan {
  Colour colour = Colour::Gray;
  Path path = Path::PerSample;
  bool minIsWhite = false;
  int alpha = -1;  // the sample that holds alpha, -1 for none
  bool premultiplied = false;
  int bpp = 0;
};

class TiffReader final : public Reader {
 public:
  explicit TiffReader(int fd) : file_{fd} {}

  int readHeader(const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB* palette) override;
  int readData(std::uint8_t* data) override;
  int readRows(RowTarget& target) override { return readInto(target); }
  // A band of strips or tiles beyond one buffer's 4 GiB would hold more than the image may.
  bool givesRows() const override {
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tif_.get())) {
      TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &rows);
    } else {
      TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &rows);
    }
    const std::uint64_t samples = std::uint64_t{w_} * std::clamp<std::uint32_t>(rows, 1, h_) * spp_;
    return samples * ((bps_ + 7) / 8) <= GBM_MAX_IMAGE_BYTES;
  }

 private:
  int plan();
  int planDirect(std::uint16_t photometric);
  void readPaletteColours();
  int checkBlock(std::uint64_t blockBytes) const;
  int readBand(std::uint32_t top, std::uint32_t rows);
  void convertRow(const SampleRow& row, std::uint8_t* out) const;
  void convertPerSample(const SampleRow& row, std::uint8_t* out) const;
  int readInto(RowTarget& target);
  int readDecoded(RowTarget& target);
  int readRendered(RowTarget& target);
  void readProfileAndOrientation();
  void readExif();
  void convertCmykThroughProfile(const SampleRow& row, std::uint8_t* out) const;

  // One strip or tile of a band: where its decoded rows go.
  struct Block {
    std::uint32_t index;  // the strip or tile
    std::uint8_t* plane;  // the band's rows of its plane
    std::uint64_t offset;  // of its first byte in a row of the plane (tiles)
    std::uint32_t rows;
  };
  int decodeBlock(TIFF* tif, const Block& block, std::vector<std::uint8_t>& tile) const;
  int openWorkerHandles();
  TIFF* handleOf(int worker) const {
    return worker == 0 ? tif_.get() : workerHandles_[static_cast<std::size_t>(worker - 1)].get();
  }

  TiffFile file_;
  TiffPtr tif_;
  tdir_t directory_ = 0;
  // Handles of their own for the workers beyond the first, which decode the strips or tiles of a
  // band side by side: a libtiff handle decodes one at a time.
  std::vector<std::unique_ptr<TiffFile>> workerFiles_;
  std::vector<TiffPtr> workerHandles_;
  std::vector<std::vector<std::uint8_t>> tiles_;  // each worker's decoded tile
  std::uint32_t stripRows_ = 0;  // rows per strip, of a striped image
  std::uint32_t tileWidth_ = 0;
  std::uint64_t tileRowBytes_ = 0;
  bool dataRead_ = false;
  std::uint32_t w_ = 0, h_ = 0;
  std::uint16_t spp_ = 1, bps_ = 1;
  bool separate_ = false;
  bool tiled_ = false;
  std::uint32_t bandRows_ = 0;  // rows per strip, or tile length
  std::uint64_t planeRowBytes_ = 0;
  std::vector<std::uint8_t> band_;  // the decoded rows of one strip or tile row, plane after plane
  Plan plan_;
  GBMRGB palette_[256] = {};
  std::unique_ptr<CmykToSrgb> cmykProfile_;  // null: the plain conversion of the inks
  mutable std::vector<std::uint8_t> cmykRow_;  // 8-bit C, M, Y, K of one row for the profile
};

// Chooses the depth and the row conversion for the photometric kinds read from their decoded
// samples: gray, palette, RGB and CMYK of unsigned samples of up to 16 bits.
int TiffReader::planDirect(std::uint16_t photometric) {
  std::uint16_t extraCount = 0;
  std::uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
  const int colourSamples = spp_ - extraCount;
  auto alphaAt = [&](int sample) {
    if (extraCount > 0 && (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                           extraKinds[0] == EXTRASAMPLE_UNASSALPHA)) {
      plan_.alpha = sample;
      plan_.premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
  };
  const bool wide = bps_ > 8;
  // One sample of 1, 2, 4 or 8 bits keeps its bits as palette indices (2 bits widened to 4); any
  // other layout of at most 8 bits becomes 8 bpp, sample by sample.
  const bool copyable = spp_ == 1 && (bps_ == 1 || bps_ == 2 || bps_ == 4 || bps_ == 8);
  const int indexedBpp = !copyable ? 8 : bps_ == 1 ? 1 : bps_ == 8 ? 8 : 4;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (colourSamples < 1) return GBM_ERR_NOT_SUPP;
      plan_.colour = Colour::Gray;
      plan_.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      alphaAt(colourSamples);
      if (plan_.alpha >= 0) {
        plan_.bpp = wide ? 64 : 32;
      } else {
        plan_.bpp = wide ? 48 : indexedBpp;
      }
      break;
    case PHOTOMETRIC_PALETTE:
      if (colourSamples != 1 || wide) return GBM_ERR_NOT_SUPP;
      plan_.colour = Colour::Palette;
      alphaAt(1);
      // With alpha the colour map is looked up pel by pel, as the pels' alpha differ.
      plan_.bpp = plan_.alpha >= 0 ? 32 : spp_ == 1 ? indexedBpp : 8;
      break;
    case PHOTOMETRIC_RGB:
      if (colourSamples < 3) return GBM_ERR_NOT_SUPP;
      plan_.colour = Colour::Rgb;
      alphaAt(colourSamples);
      plan_.bpp = plan_.alpha >= 0 ? (wide ? 64 : 32) : (wide ? 48 : 24);
      break;
    default:  // separated, checked by the caller to hold CMYK
      if (colourSamples < 4) return GBM_ERR_NOT_SUPP;
      plan_.colour = Colour::Cmyk;
      plan_.bpp = 24;
      break;
  }
  const bool indexed = plan_.bpp <= 8;
  const bool rgbSwappable = plan_.colour == Colour::Rgb && !separate_ && (bps_ == 8 || bps_ == 16) &&
                            !plan_.premultiplied && (plan_.alpha < 0 || plan_.alpha == 3);
  plan_.path = indexed && copyable ? Path::CopyIndices
               : rgbSwappable      ? Path::SwapRgb
                                   : Path::PerSample;
  return GBM_ERR_OK;
}

// The depth of the image and the way its rows are converted.
int TiffReader::plan() {
  std::uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  std::uint16_t inkSet = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLESPERPIXEL, &spp_);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_BITSPERSAMPLE, &bps_);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_INKSET, &inkSet);
  if (!TIFFGetField(tif_.get(), TIFFTAG_PHOTOMETRIC, &photometric)) return GBM_ERR_BAD_DATA;
  separate_ = planar == PLANARCONFIG_SEPARATE;
  if (spp_ < 1 || spp_ > kMaxSamples || bps_ < 1) return GBM_ERR_NOT_SUPP;

  const bool direct = photometric == PHOTOMETRIC_MINISBLACK ||
                      photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_PALETTE ||
                      photometric == PHOTOMETRIC_RGB ||
                      (photometric == PHOTOMETRIC_SEPARATED && inkSet == INKSET_CMYK);
  if (direct && format == SAMPLEFORMAT_UINT && bps_ <= 16) return planDirect(photometric);

  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageOK(tif_.get(), message) ||
      !TIFFRGBAImageBegin(&image, tif_.get(), 1, message)) {
    return GBM_ERR_NOT_SUPP;
  }
  plan_.path = Path::Rendered;
  plan_.colour = Colour::Rgb;
  plan_.bpp = image.alpha != 0 ? 32 : 24;
  TIFFRGBAImageEnd(&image);
  return GBM_ERR_OK;
}

void TiffReader::readPaletteColours() {
  const int entries = 1 << std::min<int>(bps_, 8);
  if (plan_.colour == Colour::Gray && plan_.bpp <= 8) {
    // Bilevel pels are kept as they are and the palette follows the file's order; deeper gray is
    // inverted while it is read, so it always uses the ramp.
    const int levels = plan_.bpp == 8 ? 256 : entries;
    fillGrayRamp(palette_, levels);
    if (plan_.minIsWhite && plan_.bpp == 1) std::swap(palette_[0], palette_[1]);
    return;
  }
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (plan_.colour != Colour::Palette ||
      !TIFFGetField(tif_.get(), TIFFTAG_COLORMAP, &red, &green, &blue)) {
    return;
  }
  // Some writers store 8-bit values in the 16-bit colour map: when no entry exceeds 255, the map
  // is taken as 8-bit. Otherwise each value is scaled to 8 bits, rounded.
  bool eightBit = true;
  for (int i = 0; i < entries; ++i) eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
  auto level = [eightBit](std::uint16_t v) {
    return static_cast<std::uint8_t>(eightBit ? v : (v * 255u + 32767u) / 65535u);
  };
  for (int i = 0; i < entries; ++i) palette_[i] = GBMRGB{level(blue[i]), level(green[i]), level(red[i])};
}

int TiffReader::readHeader(const ReadOptions& options, GBM& gbm) {
  tif_ = openTiff(file_, "rm");
  if (tif_ == nullptr) return GBM_ERR_BAD_MAGIC;
  if (options.index < 0 || !TIFFSetDirectory(tif_.get(), static_cast<tdir_t>(options.index))) {
    return GBM_ERR_NOT_FOUND;
  }
  directory_ = static_cast<tdir_t>(options.index);
  if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &w_) ||
      !TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &h_)) {
    return GBM_ERR_BAD_DATA;
  }
  if (w_ == 0 || h_ == 0 || w_ > INT32_MAX || h_ > INT32_MAX) return GBM_ERR_BAD_SIZE;
  if (int rc = plan(); rc != GBM_ERR_OK) return rc;
  readPaletteColours();
  readProfileAndOrientation();

  ImageFacts facts;
  float xRes = 0, yRes = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif_.get(), TIFFTAG_XRESOLUTION, &xRes) &&
      TIFFGetField(tif_.get(), TIFFTAG_YRESOLUTION, &yRes) && xRes > 0 && yRes > 0 &&
      (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
    const double perInch = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1.0;
    facts.xDpi = xRes * perInch;
    facts.yDpi = yRes * perInch;
  }
  writeFacts(gbm, facts);
  gbm.w = static_cast<std::int32_t>(w_);
  gbm.h = static_cast<std::int32_t>(h_);
  gbm.bpp = plan_.bpp;
  return GBM_ERR_OK;
}

// The Exif of the file's IFD0 text tags and its Exif and GPS IFDs, as a block for the writers.
void TiffReader::readExif() {
  std::vector<std::pair<std::uint16_t, std::string>> texts;
  for (std::uint16_t tag : exifTextTags()) {
    const char* text = nullptr;
    if (TIFFGetField(tif_.get(), tag, &text) && text != nullptr && *text != '\0') {
      texts.emplace_back(tag, text);
    }
  }
  std::uint64_t exifIfd = 0;
  std::uint64_t gpsIfd = 0;
  TIFFGetField(tif_.get(), TIFFTAG_EXIFIFD, &exifIfd);
  TIFFGetField(tif_.get(), TIFFTAG_GPSIFD, &gpsIfd);
  extras.exif = exifOfTiff(file_.fd, TIFFIsBigEndian(tif_.get()) != 0, exifIfd, gpsIfd, texts);
}

// A CMYK image's profile is used up by the conversion to sRGB; any other travels to the writer,
// as the XMP packet does.
void TiffReader::readProfileAndOrientation() {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ORIENTATION, &orientation);
  extras.orientation = orientationFromTag(orientation);
  readExif();
  std::uint32_t xmpBytes = 0;
  void* xmp = nullptr;
  if (TIFFGetField(tif_.get(), TIFFTAG_XMLPACKET, &xmpBytes, &xmp) && xmp != nullptr) {
    extras.xmp.assign(static_cast<const std::uint8_t*>(xmp),
                      static_cast<const std::uint8_t*>(xmp) + xmpBytes);
  }
  std::uint32_t bytes = 0;
  void* profile = nullptr;
  if (!TIFFGetField(tif_.get(), TIFFTAG_ICCPROFILE, &bytes, &profile) || profile == nullptr) return;
  const auto* first = static_cast<const std::uint8_t*>(profile);
  IccProfile copy(first, first + bytes);
  if (plan_.colour != Colour::Cmyk) {
    extras.iccProfile = std::move(copy);
    return;
  }
  cmykProfile_ = CmykToSrgb::make(copy, false);
  if (cmykProfile_ != nullptr) cmykRow_.resize(std::size_t{4} * w_);
}

int TiffReader::readPalette(GBMRGB* palette) {
  if (plan_.bpp <= 8) std::memcpy(palette, palette_, sizeof(GBMRGB) << plan_.bpp);
  return GBM_ERR_OK;
}

// A strip or tile may need no more memory than the minimum or the image's own decoded size.
int TiffReader::checkBlock(std::uint64_t blockBytes) const {
  const std::uint64_t imageSamples = static_cast<std::uint64_t>(w_) * h_ * spp_ * ((bps_ + 7) / 8);
  return blockBytes <= std::max(kMinBlockBytes, imageSamples) ? GBM_ERR_OK : GBM_ERR_BAD_DATA;
}

// The strip or tile into the band: a strip straight into its rows, a tile through `tile`.
int TiffReader::decodeBlock(TIFF* tif, const Block& block, std::vector<std::uint8_t>& tile) const {
  errno = 0;
  if (!tiled_) {
    const auto need = static_cast<tmsize_t>(planeRowBytes_ * block.rows);
    return TIFFReadEncodedStrip(tif, block.index, block.plane, need) < need ? failedRead()
                                                                            : GBM_ERR_OK;
  }
  if (TIFFReadEncodedTile(tif, block.index, tile.data(), static_cast<tmsize_t>(tile.size())) <
      static_cast<tmsize_t>(tile.size())) {
    return failedRead();
  }
  const std::uint64_t bytes = std::min(tileRowBytes_, planeRowBytes_ - block.offset);
  for (std::uint32_t r = 0; r < block.rows; ++r) {
    std::memcpy(block.plane + planeRowBytes_ * r + block.offset, tile.data() + tileRowBytes_ * r,
                bytes);
  }
  return GBM_ERR_OK;
}

// Handles for as many workers as the process may run on, one more each time the file opens
// again: at least the reader's own.
int TiffReader::openWorkerHandles() {
  const int wanted = os::availableProcessors();
  while (static_cast<int>(workerHandles_.size()) + 1 < wanted) {
    auto file = std::make_unique<TiffFile>(TiffFile{file_.fd});
    TiffPtr handle = openTiff(*file, "rm");
    if (handle == nullptr || !TIFFSetDirectory(handle.get(), directory_)) break;
    workerFiles_.push_back(std::move(file));
    workerHandles_.push_back(std::move(handle));
  }
  return static_cast<int>(workerHandles_.size()) + 1;
}

// Decodes rows [top, top + rows) of every plane into the band buffer, its strips or tiles on
// every worker. A block that fails is decoded again on the calling thread, whose notes say why.
int TiffReader::readBand(std::uint32_t top, std::uint32_t rows) {
  const int planes = separate_ ? spp_ : 1;
  const std::uint64_t planeBytes = planeRowBytes_ * bandRows_;
  std::vector<Block> blocks;
  for (int p = 0; p < planes; ++p) {
    std::uint8_t* plane = band_.data() + planeBytes * p;
    const auto sample = static_cast<tsample_t>(p);
    if (!tiled_) {
      for (std::uint32_t r = 0; r < rows; r += stripRows_) {
        blocks.push_back({TIFFComputeStrip(tif_.get(), top + r, sample), plane + planeRowBytes_ * r,
                          0, std::min(stripRows_, rows - r)});
      }
      continue;
    }
    for (std::uint32_t x = 0; x < w_; x += tileWidth_) {
      blocks.push_back({TIFFComputeTile(tif_.get(), x, top, 0, sample), plane,
                        tileRowBytes_ * (x / tileWidth_), rows});
    }
  }
  const auto workers = static_cast<int>(std::min(tiles_.size(), blocks.size()));
  std::vector<char> failed(blocks.size(), 0);
  std::atomic<std::size_t> next{0};
  os::runParts(workers, [&](int worker) {
    for (std::size_t b = next++; b < blocks.size(); b = next++) {
      std::vector<std::uint8_t>& tile = tiles_[static_cast<std::size_t>(worker)];
      failed[b] = decodeBlock(handleOf(worker), blocks[b], tile) != GBM_ERR_OK;
    }
  });
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!failed[b]) continue;
    if (int rc = decodeBlock(tif_.get(), blocks[b], tiles_[0]); rc != GBM_ERR_OK) return rc;
  }
  return GBM_ERR_OK;
}

void TiffReader::convertPerSample(const SampleRow& row, std::uint8_t* out) const {
  const bool wide = plan_.bpp == 48 || plan_.bpp == 64;
  const std::uint32_t max = (1u << bps_) - 1;
  const std::uint32_t full = wide ? 65535 : 255;
  auto scaled = [&](std::uint32_t v) { return (v * full + max / 2) / max; };
  const int channels = plan_.bpp == 32 || plan_.bpp == 64 ? 4 : 3;
  for (std::int64_t x = 0; x < w_; ++x) {
    if (plan_.colour == Colour::Palette && plan_.bpp == 8) {
      out[x] = static_cast<std::uint8_t>(row.at(x, 0));
      continue;
    }
    std::uint32_t c[4];  // blue, green, red, alpha at full scale
    if (plan_.colour == Colour::Palette) {
      const GBMRGB& entry = palette_[row.at(x, 0)];
      c[0] = entry.b;
      c[1] = entry.g;
      c[2] = entry.r;
    } else if (plan_.colour == Colour::Gray) {
      std::uint32_t g = scaled(row.at(x, 0));
      c[0] = c[1] = c[2] = plan_.minIsWhite ? full - g : g;
    } else if (plan_.colour == Colour::Rgb) {
      for (int s = 0; s < 3; ++s) c[2 - s] = scaled(row.at(x, s));
    } else {
      const std::uint32_t k = scaled(row.at(x, 3));
      for (int s = 0; s < 3; ++s) c[2 - s] = plainCmykLevel(scaled(row.at(x, s)), k);
    }
    c[3] = plan_.alpha >= 0 ? scaled(row.at(x, plan_.alpha)) : full;
    if (plan_.premultiplied) {
      for (int s = 0; s < 3; ++s) c[s] = unpremultiply(c[s], c[3], full);
    }
    if (plan_.bpp == 8) {
      out[x] = static_cast<std::uint8_t>(c[0]);
    } else if (wide) {
      for (int s = 0; s < channels; ++s) {
        const auto v = static_cast<std::uint16_t>(c[s]);
        std::memcpy(out + (x * channels + s) * 2, &v, 2);
      }
    } else {
      for (int s = 0; s < channels; ++s) out[x * channels + s] = static_cast<std::uint8_t>(c[s]);
    }
  }
}

void TiffReader::convertRow(const SampleRow& row, std::uint8_t* out) const {
  switch (plan_.path) {
    case Path::CopyIndices: {
      const std::uint64_t bytes = planeRowBytes_;
      // Min-is-white gray of 2 to 8 bits is inverted into the ramp: each field becomes max - v.
      const bool invert = plan_.colour == Colour::Gray && plan_.minIsWhite && bps_ > 1;
      if (bps_ == 2) {
        widen2To4(row.plane[0], out, w_);
        // Each 4-bit pel holds a 2-bit level v; 3 - v flips its two low bits.
        if (invert) std::for_each(out, out + (w_ + 1) / 2, [](std::uint8_t& b) { b ^= 0x33; });
      } else if (invert) {
        std::transform(row.plane[0], row.plane[0] + bytes, out, [](std::uint8_t b) {
          return static_cast<std::uint8_t>(b ^ 0xFF);
        });
      } else {
        std::memcpy(out, row.plane[0], bytes);
      }
      return;
    }
    case Path::SwapRgb: {
      const int outChannels = plan_.alpha >= 0 ? 4 : 3;
      if (bps_ == 8) {
        swapRedBlue<std::uint8_t>(row.plane[0], out, w_, spp_, outChannels);
      } else {
        swapRedBlue<std::uint16_t>(row.plane[0], out, w_, spp_, outChannels);
      }
      return;
    }
    default:
      if (cmykProfile_ != nullptr) {
        convertCmykThroughProfile(row, out);
      } else {
        convertPerSample(row, out);
      }
  }
}

// The inks at 8 bits, then the profile's conversion.
void TiffReader::convertCmykThroughProfile(const SampleRow& row, std::uint8_t* out) const {
  const std::uint32_t max = (1u << bps_) - 1;
  for (std::int64_t x = 0; x < w_; ++x) {
    for (int s = 0; s < 4; ++s) {
      cmykRow_[static_cast<std::size_t>(4 * x + s)] =
          static_cast<std::uint8_t>((row.at(x, s) * 255 + max / 2) / max);
    }
  }
  cmykProfile_->convert(cmykRow_.data(), out, w_);
}

int TiffReader::readDecoded(RowTarget& target) {
  tiled_ = TIFFIsTiled(tif_.get()) != 0;
  const std::uint64_t bitsPerPel = static_cast<std::uint64_t>(bps_) * (separate_ ? 1 : spp_);
  planeRowBytes_ = (w_ * bitsPerPel + 7) / 8;
  std::uint64_t blockBytes = 0;
  const int planes = separate_ ? spp_ : 1;
  int workers = 1;
  if (tiled_) {
    std::uint32_t tileL = 0;
    TIFFGetField(tif_.get(), TIFFTAG_TILEWIDTH, &tileWidth_);
    TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &tileL);
    if (tileWidth_ == 0 || tileL == 0 || tileWidth_ * bitsPerPel % 8 != 0) return GBM_ERR_NOT_SUPP;
    bandRows_ = tileL;
    blockBytes = static_cast<std::uint64_t>(TIFFTileSize64(tif_.get()));
    tileRowBytes_ = static_cast<std::uint64_t>(TIFFTileRowSize64(tif_.get()));
    if (int rc = checkBlock(blockBytes); rc != GBM_ERR_OK) return rc;
    if (w_ > tileWidth_ || planes > 1) workers = openWorkerHandles();
  } else {
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    stripRows_ = std::clamp<std::uint32_t>(rowsPerStrip, 1, h_);
    blockBytes = planeRowBytes_ * stripRows_;
    if (int rc = checkBlock(blockBytes); rc != GBM_ERR_OK) return rc;
    // A band of one strip for each worker, within kParallelBandBytes.
    const std::uint64_t strips = (h_ + stripRows_ - 1) / stripRows_;
    const std::uint64_t fitting =
        std::max<std::uint64_t>(1, kParallelBandBytes / (blockBytes * planes));
    if (strips > 1 && fitting > 1) workers = openWorkerHandles();
    const auto perBand =
        std::min<std::uint64_t>({static_cast<std::uint64_t>(workers), fitting, strips});
    bandRows_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(stripRows_ * perBand, h_));
  }
  const std::uint64_t bandBytes = planeRowBytes_ * bandRows_ * planes;
  if (int rc = checkBlock(bandBytes); rc != GBM_ERR_OK) return rc;
  band_.assign(static_cast<std::size_t>(bandBytes + 4), 0);  // + the bytes SampleRow::at may peek at
  tiles_.assign(static_cast<std::size_t>(workers),
                std::vector<std::uint8_t>(tiled_ ? static_cast<std::size_t>(blockBytes) : 0));

  if (int rc = target.begin(true, static_cast<std::int32_t>(bandRows_)); rc != GBM_ERR_OK) {
    return rc;
  }
  SampleRow row{{}, spp_, bps_, separate_};
  for (std::uint32_t top = 0; top < h_; top += bandRows_) {
    const std::uint32_t rows = std::min(bandRows_, h_ - top);
    if (int rc = readBand(top, rows); rc != GBM_ERR_OK) return rc;
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (int p = 0; p < planes; ++p) {
        row.plane[p] = band_.data() + planeRowBytes_ * (static_cast<std::uint64_t>(bandRows_) * p + r);
      }
      convertRow(row, target.row(static_cast<std::int32_t>(h_ - 1 - (top + r))));
    }
    target.ready(static_cast<std::int32_t>(h_ - top - rows), static_cast<std::int32_t>(rows));
  }
  return GBM_ERR_OK;
}

// Renders the image through libtiff's RGBA interface, one strip or tile row at a time.
int TiffReader::readRendered(RowTarget& target) {
  char message[1024];
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tif_.get(), 1, message)) return GBM_ERR_NOT_SUPP;
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
  // Rows in the file's order, as the other layouts are read: the core applies the Orientation tag.
  image.req_orientation = image.orientation;

  std::uint32_t rows = 0;
  std::uint64_t blockBytes = 0;  // of the strip or tile that libtiff decodes into a buffer of its own
  if (TIFFIsTiled(tif_.get())) {
    TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &rows);
    blockBytes = TIFFTileSize64(tif_.get());
  } else {
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &rows);
    blockBytes = TIFFStripSize64(tif_.get());
  }
  rows = std::clamp<std::uint32_t>(rows, 1, h_);
  if (int rc = checkBlock(blockBytes); rc != GBM_ERR_OK) return rc;
  if (int rc = checkBlock(std::uint64_t{4} * w_ * rows); rc != GBM_ERR_OK) return rc;
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w_) * rows);

  if (int rc = target.begin(true, static_cast<std::int32_t>(rows)); rc != GBM_ERR_OK) return rc;
  const bool alpha = plan_.bpp == 32;
  for (std::uint32_t top = 0; top < h_; top += rows) {
    const std::uint32_t count = std::min(rows, h_ - top);
    image.row_offset = static_cast<int>(top);
    image.col_offset = 0;
    errno = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), w_, count)) return failedRead();
    for (std::uint32_t r = 0; r < count; ++r) {
      const std::uint32_t* in = raster.data() + static_cast<std::size_t>(w_) * r;
      std::uint8_t* out = target.row(static_cast<std::int32_t>(h_ - 1 - (top + r)));
      for (std::uint32_t x = 0; x < w_; ++x, out += alpha ? 4 : 3) {
        // libtiff renders alpha premultiplied.
        const std::uint32_t a = alpha ? TIFFGetA(in[x]) : 255;
        out[0] = static_cast<std::uint8_t>(unpremultiply(TIFFGetB(in[x]), a, 255));
        out[1] = static_cast<std::uint8_t>(unpremultiply(TIFFGetG(in[x]), a, 255));
        out[2] = static_cast<std::uint8_t>(unpremultiply(TIFFGetR(in[x]), a, 255));
        if (alpha) out[3] = static_cast<std::uint8_t>(a);
      }
    }
    target.ready(static_cast<std::int32_t>(h_ - top - count), static_cast<std::int32_t>(count));
  }
  return GBM_ERR_OK;
}

int TiffReader::readData(std::uint8_t* data) {
  ImageRows target(data, w_, plan_.bpp);
  return readInto(target);
}

int TiffReader::readInto(RowTarget& target) {
  if (dataRead_) return GBM_ERR_BAD_ARG;
  dataRead_ = true;
  return plan_.path == Path::Rendered ? readRendered(target) : readDecoded(target);
}

int readTiffHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto tiff = std::make_unique<TiffReader>(fd);
  if (int rc = tiff->readHeader(options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(tiff);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

// How the pels of an image go into the file.
struct TiffLayout {
  std::uint16_t photometric;
  std::uint16_t spp;
  std::uint16_t bps;
  bool alpha;
  bool grayOfColour;  // a 32, 48 or 64 bpp image stored as gray
};

bool isBlackWhite(const GBMRGB* palette, int black, int white) {
  auto is = [](const GBMRGB& c, std::uint8_t v) { return c.r == v && c.g == v && c.b == v; };
  return is(palette[black], 0) && is(palette[white], 255);
}

TiffLayout layoutFor(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data) {
  const auto bits = static_cast<std::uint16_t>(gbm.bpp);
  if (gbm.bpp == 1 && isBlackWhite(palette, 0, 1)) return {PHOTOMETRIC_MINISBLACK, 1, 1, false, false};
  if (gbm.bpp == 1 && isBlackWhite(palette, 1, 0)) return {PHOTOMETRIC_MINISWHITE, 1, 1, false, false};
  if (gbm.bpp <= 8) {
    const bool gray = gbm.bpp > 1 && isGrayRamp(palette, 1 << gbm.bpp);
    return {static_cast<std::uint16_t>(gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE), 1, bits,
            false, false};
  }
  const bool alpha = gbm.bpp == 32 || gbm.bpp == 64;
  const std::uint16_t bps = gbm.bpp == 24 || gbm.bpp == 32 ? 8 : 16;
  const bool gray = isGrayImage(gbm, data);
  const int samples = (gray ? 1 : 3) + (alpha ? 1 : 0);
  return {static_cast<std::uint16_t>(gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB),
          static_cast<std::uint16_t>(samples), bps, alpha, gray};
}

void embedProfile(TIFF* tif, const GBM& gbm, const TiffLayout& layout) {
  const bool gray = layout.photometric == PHOTOMETRIC_MINISBLACK ||
                    layout.photometric == PHOTOMETRIC_MINISWHITE;
  const std::shared_ptr<const IccProfile> profile = profileToEmbed(gbm, gray);
  if (profile == nullptr) return;
  TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile->size()),
               profile->data());
}

void describe(TIFF* tif, const GBM& gbm, const GBMRGB* palette, const TiffLayout& layout) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(gbm.w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(gbm.h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bps);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (layout.alpha) {
    const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (layout.photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t red[256], green[256], blue[256];
    const int entries = 1 << gbm.bpp;
    for (int i = 0; i < entries; ++i) {
      red[i] = static_cast<std::uint16_t>(palette[i].r * 257);
      green[i] = static_cast<std::uint16_t>(palette[i].g * 257);
      blue[i] = static_cast<std::uint16_t>(palette[i].b * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
  }
  const ImageFacts facts = readFacts(gbm);
  if (double xDpi, yDpi; resolutionToWrite(facts, xDpi, yDpi)) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  embedProfile(tif, gbm, layout);
  if (const std::shared_ptr<const MetadataBlock> xmp = xmpToEmbed(gbm)) {
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(xmp->size()), xmp->data());
  }
}

// The Exif that the write keeps: its sub-IFDs after the image data, which is flushed first, and
// its text tags and their pointers in IFD0, which libtiff writes after them. libtiff writes in the
// host's byte order.
int embedExif(TIFF* tif, int fd, const GBM& gbm) {
  const MetadataBlock exif = exifToEmbed(gbm);
  if (exif.empty()) return GBM_ERR_OK;
  if (!TIFFFlushData(tif)) return GBM_ERR_WRITE;
  PlacedExif placed;
  if (int rc = placeExif(fd, exif, std::endian::native == std::endian::big, placed);
      rc != GBM_ERR_OK) {
    return rc;
  }
  for (const auto& [tag, text] : placed.texts) TIFFSetField(tif, tag, text.c_str());
  if (placed.exifIfd != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, placed.exifIfd);
  if (placed.gpsIfd != 0) TIFFSetField(tif, TIFFTAG_GPSIFD, placed.gpsIfd);
  return GBM_ERR_OK;
}

// Option `compression=N`: 0 stores the samples as they are, 1 to 9 deflate them at that zlib level;
// without it they are LZW-compressed. Both kinds of compression difference 8 and 16-bit samples
// horizontally first, which shrinks photos and gradients most.
constexpr int kLzw = -1;

void describeCompression(TIFF* tif, const TiffLayout& layout, int level) {
  if (level == 0) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    return;
  }
  if (level == kLzw) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  } else {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, level);
  }
  if (layout.photometric != PHOTOMETRIC_PALETTE && layout.bps >= 8) {
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
}

// One row of the image in the file's sample order.
void fileRowOf(const std::uint8_t* row, std::uint8_t* out, const GBM& gbm, const TiffLayout& layout) {
  if (gbm.bpp <= 8) {
    std::memcpy(out, row, packedRowBytes(gbm.w, gbm.bpp));
  } else if (layout.grayOfColour) {
    grayRowOf(row, out, gbm.w, gbm.bpp);
  } else if (layout.bps == 8) {
    swapRedBlue<std::uint8_t>(row, out, gbm.w, layout.spp, layout.spp);
  } else {
    swapRedBlue<std::uint16_t>(row, out, gbm.w, layout.spp, layout.spp);
  }
}

int writeTiff(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
              const OptionText& options) {
  int level = kLzw;
  if (int rc = options.integer("compression", 0, 9, level); rc != GBM_ERR_OK) return rc;
  TiffFile file{fd};
  TiffPtr tif = openTiff(file, "w");
  if (tif == nullptr) return GBM_ERR_WRITE;
  const TiffLayout layout = layoutFor(gbm, palette, data);
  describe(tif.get(), gbm, palette, layout);
  describeCompression(tif.get(), layout, level);

  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  // A row of its own for libtiff: horizontal differencing changes the row it is given.
  std::vector<std::uint8_t> fileRow(static_cast<std::size_t>(stride));
  for (std::int32_t y = 0; y < gbm.h; ++y) {
    fileRowOf(rowAt(data, stride, gbm.h - 1 - y), fileRow.data(), gbm, layout);
    if (TIFFWriteScanline(tif.get(), fileRow.data(), static_cast<std::uint32_t>(y), 0) < 0) {
      return GBM_ERR_WRITE;
    }
  }
  if (int rc = embedExif(tif.get(), fd, gbm); rc != GBM_ERR_OK) return rc;
  if (!TIFFWriteDirectory(tif.get())) return GBM_ERR_WRITE;
  return GBM_ERR_OK;
}

}  // namespace

extern const Codec tiffCodec = {
    "TIFF",
    "Tagged Image File Format",
    "TIF TIFF",
    GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 | GBM_FT_W48 | GBM_FT_W64,
    ImagesPerFile::Many,
    readTiffHeader,
    writeTiff,
    libtiffLoaded,
};

}  // namespace gbm
