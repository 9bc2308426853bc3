// AVIF through libavif, the library that the format's reference decoder avifdec is built on (dav1d
// decodes AV1, libaom encodes it).
//
// Reading gives avifdec's pels (`avifdec -d 16`): libavif converts YUV to RGB, expanding
// limited-range samples (luma, chroma and alpha) to full range and upsampling 4:2:0 and 4:2:2
// chroma bilinearly. Of a layered image the decoder's default is read, as avifdec reads it:
// operating point 0 and its best layer. The image is given as it is meant to be seen: the clean
// aperture ('clap') is cut out here, the rotation and mirroring ('irot', 'imir') become the
// orientation that the core applies; option `keeporientation` gives the pels as stored, uncut.
// The aperture is cut from the converted pels, so it may start on any row and column of
// subsampled chroma. Unlike avifdec, files that break only its strict checks are read (a clean
// aperture outside the image or of no whole number of pels is shown uncut). Index 0 is the
// primary image, or the first frame of an image sequence that has none; `index=N` is frame N of
// the file's sequence. Samples of 8 bits give 24 bpp, or 32 with
// alpha; deeper samples give 48 or 64 bpp at 16 bits. Monochrome files read as colour with equal
// components. The raw ICC profile, the Exif and the XMP are kept for the writer.
//
// libavif's conversion to RGB runs in bands of rows on every processor the process may use, giving
// the pels of one call for the whole image; dav1d decodes on as many threads, up to 8.
//
// Hostile files: the whole file is read into memory (4 GiB at most); libavif's limits (image
// count, dimensions, 16384 x 16384 pels, the most it allows) refuse hostile headers, and
// heif_canvas.h the images not built from what the file holds (grids and overlays that leave their
// canvas uncovered or repeat a tile, pictures smaller than their stated size), all before anything
// is decoded; the decoded planes are held to the decoder's memory bound.
//
// Writing (AV1 through libaom): 8 bpp (its palette's colours), 24, 32, 48 and 64 bpp, the deep
// ones with 12 bits per sample; lossy, at quality 75 unless option `quality=N` (0 to 100) says
// otherwise, 100 being the finest quantizer short of lossless. Chroma is subsampled 4:2:0
// (averaged); the samples are full-range BT.601 YUV of sRGB. Gray images are stored in colour, as
// neutral chroma costs next to nothing. The image's RGB ICC profile goes into a colr box unchanged,
// the Exif and XMP that the write keeps into Exif and mime items.
#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/heif/heif_canvas.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/pels/rows.h"
#include "platform/gbm/pels/sample_rows.h"
#include "platform/os/failure.h"
#include "platform/os/workers.h"

namespace gbm {

namespace {

constexpr int kDefaultQuality = 75;
constexpr int kStoredDeepBits = 12;
constexpr int kEncoderSpeed = 6;  // libaom's default "good quality" speed
constexpr int kMaxThreads = 8;

// libavif's bilinear chroma reaches one chroma row, two rows of pels, beyond the rows it converts:
// a band of rows converted through a view that holds this many more rows of the image on either
// side has exactly the pels of the whole image converted at once.
constexpr std::uint32_t kChromaReachRows = 2;
// Rows of the shown part converted at a time.
constexpr std::uint32_t kBandRows = 64;
// Pels converted by one thread at the least: below it the conversion stays on the calling thread.
constexpr double kMinPelsPerThread = 1 << 18;

// What the decoded planes of `image` take: luma, chroma as subsampled, and alpha.
std::uint64_t decodedBytes(const avifImage& image, bool alpha) {
  std::uint64_t quarterSamples = 4 + (alpha ? 4 : 0);  // per pel, in quarters
  switch (image.yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV444: quarterSamples += 8; break;
    case AVIF_PIXEL_FORMAT_YUV422: quarterSamples += 4; break;
    case AVIF_PIXEL_FORMAT_YUV420: quarterSamples += 2; break;
    default: break;
  }
  const std::uint64_t bytesPerSample = image.depth > 8 ? 2 : 1;
  return (std::uint64_t{image.width} * image.height * quarterSamples + 3) / 4 * bytesPerSample;
}

struct DecoderDestroy {
  void operator()(avifDecoder* p) const { avifDecoderDestroy(p); }
};
struct ImageDestroy {
  void operator()(avifImage* p) const { avifImageDestroy(p); }
};
struct EncoderDestroy {
  void operator()(avifEncoder* p) const { avifEncoderDestroy(p); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderDestroy>;
using AvifImage = std::unique_ptr<avifImage, ImageDestroy>;

int threadCount() { return std::min(os::availableProcessors(), kMaxThreads); }

// The library's result code for a libavif failure met while reading.
int readError(avifResult result) {
  switch (result) {
    case AVIF_RESULT_OK: return GBM_ERR_OK;
    case AVIF_RESULT_OUT_OF_MEMORY: return GBM_ERR_MEM;
    case AVIF_RESULT_INVALID_FTYP: return GBM_ERR_BAD_MAGIC;
    case AVIF_RESULT_TRUNCATED_DATA: return GBM_ERR_READ;
    case AVIF_RESULT_NOT_IMPLEMENTED:
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
    case AVIF_RESULT_UNSUPPORTED_DEPTH: return GBM_ERR_NOT_SUPP;
    default: return GBM_ERR_BAD_DATA;
  }
}

// Notes what failed, with libavif's own detail where it gave one, and answers `rc`.
int failed(const char* what, avifResult result, const avifDiagnostics* diag, int rc) {
  if (diag != nullptr && diag->error[0] != '\0') {
    os::noteFailure("AVIF: %s: %s (%s)", what, avifResultToString(result), diag->error);
  } else {
    os::noteFailure("AVIF: %s: %s", what, avifResultToString(result));
  }
  return rc;
}
int failedReading(const char* what, avifResult result, const avifDiagnostics* diag) {
  return failed(what, result, diag, readError(result));
}

// How the stored pels are shown: turned anticlockwise by `irot`, then mirrored by `imir`.
Orientation orientationOf(const avifImage& image) {
  const bool rotated = (image.transformFlags & AVIF_TRANSFORM_IROT) != 0;
  const bool mirrored = (image.transformFlags & AVIF_TRANSFORM_IMIR) != 0;
  const int quarters = rotated ? image.irot.angle & 3 : 0;
  using enum Orientation;
  // Rows by quarter turns: no mirror, top and bottom exchanged (mode 0), left and right (mode 1).
  static constexpr Orientation kTable[4][3] = {
      {Normal, MirrorTopBottom, MirrorLeftRight},
      {TurnLeft, Transpose, Transverse},
      {HalfTurn, MirrorLeftRight, MirrorTopBottom},
      {TurnRight, Transverse, Transpose},
  };
  return kTable[quarters][mirrored ? 1 + (image.imir.mode & 1) : 0];
}

// The part of the stored image that is shown: its clean aperture, or all of it where it has none
// or one that lies outside the image or is no whole number of pels. The aperture is cut from the
// converted pels, so it may start anywhere on the chroma grid: libavif checks it as for 4:4:4.
avifCropRect cropRectOf(const avifImage& image) {
  const avifCropRect whole{0, 0, image.width, image.height};
  if ((image.transformFlags & AVIF_TRANSFORM_CLAP) == 0) return whole;
  avifCropRect rect{};
  avifDiagnostics diag{};
  if (!avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height,
                                           AVIF_PIXEL_FORMAT_YUV444, &diag)) {
    return whole;
  }
  return rect;
}

class AvifReader final : public Reader {
 public:
  int readHeader(int fd, const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB*) override { return GBM_ERR_OK; }
  int readData(std::uint8_t* data) override;

 private:
  int openDecoder(avifDecoderSource source);
  avifResult parseWith(avifDecoderSource source, bool metadata);
  int chooseImage(int index);
  avifResult convertBand(const avifImage& image, std::uint32_t first, std::uint32_t end,
                         std::vector<std::uint8_t>& scratch, std::uint8_t* data) const;
  int convert(const avifImage& image, std::uint8_t* data) const;

  std::vector<std::uint8_t> file_;  // the decoder reads from it without a copy
  Decoder decoder_;
  std::uint32_t frame_ = 0;
  avifCropRect rect_{};  // of the stored image, what is read
  std::uint32_t depth_ = 0;
  int bpp_ = 0;
};

// The Exif and XMP items are read for the writer; a file whose metadata libavif refuses is read
// without them, as it would be without the writer's words.
int AvifReader::openDecoder(avifDecoderSource source) {
  if (parseWith(source, true) == AVIF_RESULT_OK) return GBM_ERR_OK;
  const avifResult result = parseWith(source, false);
  if (decoder_ == nullptr) return GBM_ERR_MEM;
  return result == AVIF_RESULT_OK
             ? GBM_ERR_OK
             : failedReading("reading the header", result, &decoder_->diag);
}

avifResult AvifReader::parseWith(avifDecoderSource source, bool metadata) {
  decoder_.reset(avifDecoderCreate());
  if (decoder_ == nullptr) return AVIF_RESULT_OUT_OF_MEMORY;
  avifDecoder* decoder = decoder_.get();
  decoder->maxThreads = threadCount();
  // Files that only avifdec's strict checks refuse (no 'pixi', as libheif wrote them before 1.12;
  // alpha without 'ispe', as avif-serialize wrote it before 0.7.4; an invalid clean aperture) read.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = metadata ? AVIF_FALSE : AVIF_TRUE;
  decoder->ignoreXMP = metadata ? AVIF_FALSE : AVIF_TRUE;
  avifResult result = avifDecoderSetSource(decoder, source);
  if (result == AVIF_RESULT_OK) result = avifDecoderSetIOMemory(decoder, file_.data(), file_.size());
  if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder);
  return result;
}

// Opens the decoder on the image that `index` names: 0 the primary image (or the sequence's first
// frame where there is none), N frame N of the sequence.
int AvifReader::chooseImage(int index) {
  if (index == 0) {
    const int rc = openDecoder(AVIF_DECODER_SOURCE_PRIMARY_ITEM);
    if (rc == GBM_ERR_OK || openDecoder(AVIF_DECODER_SOURCE_TRACKS) != GBM_ERR_OK) return rc;
    return GBM_ERR_OK;
  }
  if (int rc = openDecoder(AVIF_DECODER_SOURCE_TRACKS); rc != GBM_ERR_OK) {
    return rc == GBM_ERR_BAD_DATA ? GBM_ERR_NOT_FOUND : rc;  // a still image has no frames
  }
  if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(decoder_->imageCount)) {
    os::noteFailure("AVIF: the sequence holds %d frames", decoder_->imageCount);
    return GBM_ERR_NOT_FOUND;
  }
  frame_ = static_cast<std::uint32_t>(index);
  return GBM_ERR_OK;
}

int AvifReader::readHeader(int fd, const ReadOptions& options, GBM& gbm) {
  if (int rc = readWholeFile(fd, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
  const avifROData start{file_.data(), file_.size()};
  if (!avifPeekCompatibleFileType(&start)) return GBM_ERR_BAD_MAGIC;
  if (const char* reason = unsoundImage(file_)) {
    os::noteFailure("AVIF: %s", reason);
    return GBM_ERR_BAD_DATA;
  }
  if (int rc = chooseImage(options.index); rc != GBM_ERR_OK) return rc;
  const avifImage& image = *decoder_->image;
  if (image.depth < 8 || image.depth > 16) return GBM_ERR_BAD_DATA;
  rect_ = avifCropRect{0, 0, image.width, image.height};
  if (!options.keepOrientation) {
    rect_ = cropRectOf(image);
    extras.orientation = orientationOf(image);
  }
  extras.iccProfile.assign(image.icc.data, image.icc.data + image.icc.size);
  extras.exif.assign(image.exif.data, image.exif.data + image.exif.size);
  extras.xmp.assign(image.xmp.data, image.xmp.data + image.xmp.size);
  depth_ = image.depth;
  const bool alpha = decoder_->alphaPresent != AVIF_FALSE;
  bpp_ = depth_ > 8 ? (alpha ? 64 : 48) : (alpha ? 32 : 24);
  gbm.w = static_cast<std::int32_t>(rect_.width);
  gbm.h = static_cast<std::int32_t>(rect_.height);
  gbm.bpp = bpp_;
  return GBM_ERR_OK;
}

// Rows [first, end) of the shown part of `image`, top first, into their places in `data` (B, G,
// R and alpha of 8 or 16 bits, bottom row first, as gbm.h lays them out): libavif converts the
// image's whole rows there, through a view that starts on a chroma row, into `scratch`, and the
// aperture's columns are taken from them.
avifResult AvifReader::convertBand(const avifImage& image, std::uint32_t first, std::uint32_t end,
                                   std::vector<std::uint8_t>& scratch, std::uint8_t* data) const {
  const std::uint32_t firstRow = rect_.y + first, endRow = rect_.y + end;
  const std::uint32_t top = (firstRow - std::min(firstRow, kChromaReachRows)) & ~1u;
  const std::uint32_t bottom = std::min(image.height, endRow + kChromaReachRows);
  const avifCropRect rows{0, top, image.width, bottom - top};
  AvifImage view(avifImageCreateEmpty());
  if (view == nullptr) return AVIF_RESULT_OUT_OF_MEMORY;
  avifResult result = avifImageSetViewRect(view.get(), &image, &rows);
  if (result != AVIF_RESULT_OK) return result;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, view.get());
  const bool alpha = bpp_ == 32 || bpp_ == 64;
  rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
  rgb.depth = bpp_ >= 48 ? 16 : 8;
  // libavif's own conversion at every depth, as avifdec makes it for 16-bit output: libyuv's
  // 8-bit path interpolates chroma its own way, far from it at sharp colour edges.
  rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_BILINEAR;
  rgb.avoidLibYUV = AVIF_TRUE;
  const std::size_t pelBytes = static_cast<std::size_t>(bpp_) / 8;
  const std::size_t wholeStride = pelBytes * image.width;
  rgb.rowBytes = static_cast<std::uint32_t>(wholeStride);
  scratch.resize(wholeStride * (bottom - top));
  rgb.pixels = scratch.data();
  result = avifImageYUVToRGB(view.get(), &rgb);
  if (result != AVIF_RESULT_OK) return result;
  const std::uint64_t stride = gbmRowStride(static_cast<std::int32_t>(rect_.width), bpp_);
  for (std::uint32_t y = firstRow; y < endRow; ++y) {
    std::memcpy(rowAt(data, stride, rect_.height - 1 - (y - rect_.y)),
                scratch.data() + wholeStride * (y - top) + pelBytes * rect_.x, pelBytes * rect_.width);
  }
  return AVIF_RESULT_OK;
}

// Converts the shown part of `image` into `data`, in bands of rows on every processor the process
// may use. The clean aperture is cut from the converted pels of the whole image, as avifdec
// converts it: chroma at the aperture's edges is interpolated with its neighbours outside, and an
// aperture off the chroma grid is cut as well.
int AvifReader::convert(const avifImage& image, std::uint8_t* data) const {
  if (std::uint64_t{image.width} * (static_cast<std::uint64_t>(bpp_) / 8) > UINT32_MAX) return GBM_ERR_BAD_SIZE;
  const std::uint32_t bands = (rect_.height + kBandRows - 1) / kBandRows;
  const int parts = os::threadsFor(static_cast<double>(image.width) * rect_.height,
                                   kMinPelsPerThread, bands);
  std::vector<avifResult> results(static_cast<std::size_t>(parts), AVIF_RESULT_OK);
  os::runParts(parts, [&](int part) {
    avifResult& result = results[static_cast<std::size_t>(part)];
    try {
      std::vector<std::uint8_t> scratch;
      const auto p = static_cast<std::uint64_t>(part);
      for (auto band = static_cast<std::uint32_t>(bands * p / parts);
           band < bands * (p + 1) / parts && result == AVIF_RESULT_OK; ++band) {
        result = convertBand(image, band * kBandRows, std::min(rect_.height, (band + 1) * kBandRows),
                             scratch, data);
      }
    } catch (const std::bad_alloc&) {
      result = AVIF_RESULT_OUT_OF_MEMORY;
    }
  });
  for (const avifResult result : results) {
    if (result != AVIF_RESULT_OK) return failedReading("converting to RGB", result, nullptr);
  }
  return GBM_ERR_OK;
}

int AvifReader::readData(std::uint8_t* data) {
  const avifImage& header = *decoder_->image;
  if (decodedBytes(header, bpp_ == 32 || bpp_ == 64) > decoderBudget) {
    os::noteFailure("AVIF: decoding %ux%u pels would exceed the decoder's memory bound",
                    header.width, header.height);
    return GBM_ERR_MEM;
  }
  const std::uint32_t w = header.width, h = header.height;
  const avifResult result = avifDecoderNthImage(decoder_.get(), frame_);
  if (result != AVIF_RESULT_OK) return failedReading("decoding", result, &decoder_->diag);
  const avifImage& image = *decoder_->image;
  if (image.width != w || image.height != h || image.depth != depth_) {
    os::noteFailure("AVIF: the coded image differs from the size or depth the file states");
    return GBM_ERR_BAD_DATA;
  }
  return convert(image, data);
}

int readAvifHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto avif = std::make_unique<AvifReader>();
  if (int rc = avif->readHeader(fd, options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(avif);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

int writeError(avifResult result) {
  switch (result) {
    case AVIF_RESULT_OK: return GBM_ERR_OK;
    case AVIF_RESULT_OUT_OF_MEMORY: return GBM_ERR_MEM;
    case AVIF_RESULT_NO_CODEC_AVAILABLE: return GBM_ERR_NOT_SUPP;
    default: return GBM_ERR_WRITE;
  }
}
int failedWriting(const char* what, avifResult result, const avifDiagnostics* diag) {
  return failed(what, result, diag, writeError(result));
}

// The YUV image for the encoder, converted from the rows of `data` and carrying the image's RGB
// profile.
int encoderImage(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data, AvifImage& image) {
  EncoderLayout layout = encoderLayoutFor(gbm, palette, data, kStoredDeepBits);
  layout.gray = false;
  const auto w = static_cast<std::uint32_t>(gbm.w), h = static_cast<std::uint32_t>(gbm.h);
  image.reset(avifImageCreate(w, h, static_cast<std::uint32_t>(layout.bits), AVIF_PIXEL_FORMAT_YUV420));
  if (image == nullptr) return GBM_ERR_MEM;
  image->yuvRange = AVIF_RANGE_FULL;
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = layout.alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  const std::size_t rowBytes = std::size_t{w} * static_cast<std::size_t>(layout.channels()) *
                               static_cast<std::size_t>(layout.bytesPerSample());
  std::vector<std::uint8_t> rows(rowBytes * h);
  for (std::int32_t y = 0; y < gbm.h; ++y) {
    encoderRow(gbm, palette, data, layout, y, rows.data() + rowBytes * static_cast<std::size_t>(y));
  }
  rgb.pixels = rows.data();
  rgb.rowBytes = static_cast<std::uint32_t>(rowBytes);
  const avifResult result = avifImageRGBToYUV(image.get(), &rgb);
  if (result != AVIF_RESULT_OK) return failedWriting("converting to YUV", result, nullptr);
  if (const std::shared_ptr<const IccProfile> profile = profileToEmbed(gbm, false)) {
    avifImageSetProfileICC(image.get(), profile->data(), profile->size());
  }
  // The Exif and XMP that the write keeps, as items of their own.
  if (const MetadataBlock exif = exifToEmbed(gbm); !exif.empty()) {
    avifImageSetMetadataExif(image.get(), exif.data(), exif.size());
  }
  if (const std::shared_ptr<const MetadataBlock> xmp = xmpToEmbed(gbm)) {
    avifImageSetMetadataXMP(image.get(), xmp->data(), xmp->size());
  }
  return GBM_ERR_OK;
}

// The encoder's settings for `quality`: a constant quantizer from 63 at 0 to 0 at 100, tuned for
// structural similarity, for colour and alpha alike.
void configure(avifEncoder* encoder, int quality) {
  encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
  encoder->maxThreads = threadCount();
  encoder->speed = kEncoderSpeed;
  encoder->minQuantizer = encoder->minQuantizerAlpha = AVIF_QUANTIZER_BEST_QUALITY;
  encoder->maxQuantizer = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_WORST_QUALITY;
  const std::string level = std::to_string(((100 - quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100);
  avifEncoderSetCodecSpecificOption(encoder, "end-usage", "q");
  avifEncoderSetCodecSpecificOption(encoder, "cq-level", level.c_str());
  avifEncoderSetCodecSpecificOption(encoder, "tune", "ssim");
}

int writeAvif(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
              const OptionText& options) {
  int quality = kDefaultQuality;
  if (int rc = options.integer("quality", 0, 100, quality); rc != GBM_ERR_OK) return rc;
  if (avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE) == nullptr) {
    os::noteFailure("AVIF: libavif has no AV1 encoder");
    return GBM_ERR_NOT_SUPP;
  }
  AvifImage image;
  if (int rc = encoderImage(gbm, palette, data, image); rc != GBM_ERR_OK) return rc;
  std::unique_ptr<avifEncoder, EncoderDestroy> encoder(avifEncoderCreate());
  if (encoder == nullptr) return GBM_ERR_MEM;
  configure(encoder.get(), quality);
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult result = avifEncoderWrite(encoder.get(), image.get(), &output);
  std::unique_ptr<avifRWData, decltype(&avifRWDataFree)> owned(&output, avifRWDataFree);
  if (result != AVIF_RESULT_OK) return failedWriting("encoding", result, &encoder->diag);
  return writeFully(fd, output.data, output.size) ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace

extern const Codec avifCodec = {
    "AVIF", "AV1 Image File", "AVIF", GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 | GBM_FT_W48 | GBM_FT_W64,
    ImagesPerFile::Many, readAvifHeader, writeAvif, libavifLoaded,
};

}  // namespace gbm
