// WebP through libwebp.
//
// Reading: still images, lossy or lossless, give 24 bpp, or 32 bpp when the file has alpha. Of an
// animated file (ANIM and ANMF chunks) option `index=N` selects the frame (0 the first), composed
// as a viewer shows it (webp_animation.h), at the canvas's size: 32 bpp when the file declares
// alpha, else 24 (the canvas that no frame covers is then black); a still file holds image 0
// alone. WebP stores no resolution, so none is reported. The header of a still file is read from
// the first chunks of the file alone, unless the extended header announces an ICC profile or Exif
// data: then the whole file is read at once (libwebp's demuxer finds the ICCP and EXIF chunks),
// the profile kept for the writer and the Exif orientation reported for the core to apply, and
// the data decoded from the same copy. Otherwise the whole file is read for the data, which
// libwebp decodes from memory. An animated file is read whole for its header, which counts its
// frames; one whose canvas reaches more than 16 Mpel beyond the rectangle that its frames paint is
// refused (GBM_ERR_BAD_DATA), as the claim of a few bytes. Beside the file and the caller's
// pixels libwebp takes rows for lossy images, and a whole plane for lossless ones (4 bytes a pel)
// and for alpha (1 byte a pel), which WebP's limit of 16383 pels a side bounds; composing an
// animation takes two canvases of 4 bytes a pel.
//
// Writing: 24 and 32 bpp. Lossy by default at quality 90; option `quality=N` (N from 0 to 100)
// sets the quality, and option `lossless` stores the pels exactly (the colour of fully transparent
// pels included), `quality` then trading time for size as libwebp's lossless effort. WebP images
// are at most 16383 pels wide and high. The image's ICC profile, when it is an RGB one, goes into
// an ICCP chunk (libwebp's muxer).
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codec_support.h"
#include "platform/gbm/exif.h"
#include "platform/gbm/io.h"
#include "platform/gbm/webp_animation.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

// A RIFF file holds at most 4 GiB.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 32;
constexpr int kDefaultQuality = 90;
// The first chunks of a file, which tell its features, usually fit in this; a file whose metadata
// chunks come first is read in larger prefixes.
constexpr std::size_t kFeatureBytes = 4096;
// The extended header (VP8X) at offset 12: its flags byte tells which metadata chunks follow.
constexpr std::size_t kExtendedFlagsAt = 20;
constexpr std::uint8_t kIccFlag = 0x20;
constexpr std::uint8_t kExifFlag = 0x08;
// An animation's canvas may reach this far beyond the rectangle that its frames paint; beyond it the
// canvas is a claim that no data backs, which would cost its memory and the time to fill it.
constexpr std::uint64_t kMaxUnpaintedPels = std::uint64_t{1} << 24;

bool announcesMetadata(const std::vector<std::uint8_t>& start) {
  return start.size() > kExtendedFlagsAt && std::memcmp(start.data() + 12, "VP8X", 4) == 0 &&
         (start[kExtendedFlagsAt] & (kIccFlag | kExifFlag)) != 0;
}

class WebpReader final : public Reader {
 public:
  explicit WebpReader(int fd) : fd_(fd) {}
  int readHeader(const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB*) override { return GBM_ERR_OK; }
  int readData(std::uint8_t* data) override;

 private:
  int readMetadata();
  int openAnimation(std::uint32_t frame);
  int readStill(std::uint8_t* data);
  int readFrame(std::uint8_t* data);

  int fd_;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  std::vector<std::uint8_t> file_;  // the whole file, once read
  std::unique_ptr<WebpAnimation> animation_;  // of an animated file
  std::uint32_t frame_ = 0;                   // the frame that readData composes
};

// Notes a failed status in words (libwebp has no text of its own), and answers it.
VP8StatusCode notedStatus(VP8StatusCode status) {
  static constexpr const char* kWords[] = {
      "", "out of memory", "invalid parameter", "bitstream error", "unsupported feature",
      "suspended", "aborted", "not enough data"};  // in the order of VP8StatusCode
  const auto index = static_cast<std::size_t>(status);
  if (status != VP8_STATUS_OK && index < std::size(kWords)) {
    os::noteFailure("WebP: %s", kWords[index]);
  }
  return status;
}

// The features from the shortest prefix of the file that holds them.
VP8StatusCode readFeatures(int fd, WebPBitstreamFeatures& features,
                           std::vector<std::uint8_t>& start) {
  const std::int64_t size = fileSize(fd);
  for (std::size_t n = kFeatureBytes;; n *= 2) {
    if (readFileStart(fd, n, start) != GBM_ERR_OK) return VP8_STATUS_NOT_ENOUGH_DATA;
    const VP8StatusCode status = WebPGetFeatures(start.data(), start.size(), &features);
    if (status != VP8_STATUS_NOT_ENOUGH_DATA || static_cast<std::int64_t>(start.size()) == size) {
      return status;
    }
  }
}

// The ICC profile and the Exif orientation, from the chunks that libwebp's demuxer finds.
int WebpReader::readMetadata() {
  if (file_.empty()) {
    if (int rc = readWholeFile(fd_, kMaxFileBytes, file_); rc != GBM_ERR_OK) return rc;
  }
  const WebPData whole{file_.data(), file_.size()};
  const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&whole),
                                                                       WebPDemuxDelete);
  if (demux == nullptr) return GBM_ERR_OK;  // the decoder judges the file
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    extras.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    extras.orientation = exifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return GBM_ERR_OK;
}

// The whole file, its frames counted; a frame beyond the last one of a whole file is not found.
// A file cut short keeps the frames before the cut for the count and fails when read.
int WebpReader::openAnimation(std::uint32_t frame) {
  if (int rc = readWholeFile(fd_, kMaxFileBytes, file_); rc != GBM_ERR_OK) return rc;
  animation_ = WebpAnimation::parse(file_);
  if (animation_ == nullptr) {
    os::noteFailure("WebP: the animation's chunks cannot be parsed");
    return GBM_ERR_BAD_DATA;
  }
  if (animation_->unpaintedPels() > kMaxUnpaintedPels) {
    os::noteFailure("WebP: the canvas claims %llu pels that no frame paints",
                    static_cast<unsigned long long>(animation_->unpaintedPels()));
    return GBM_ERR_BAD_DATA;
  }
  if (frame >= animation_->frameCount() && animation_->complete()) {
    os::noteFailure("WebP: the animation has %u frames, frame %u was asked for",
                    animation_->frameCount(), frame);
    return GBM_ERR_NOT_FOUND;
  }
  frame_ = frame;
  return GBM_ERR_OK;
}

int WebpReader::readHeader(const ReadOptions& options, GBM& gbm) {
  WebPBitstreamFeatures features;
  std::vector<std::uint8_t> start;
  switch (notedStatus(readFeatures(fd_, features, start))) {
    case VP8_STATUS_OK: break;
    case VP8_STATUS_NOT_ENOUGH_DATA: return GBM_ERR_READ;
    case VP8_STATUS_OUT_OF_MEMORY: return GBM_ERR_MEM;
    default: return GBM_ERR_BAD_MAGIC;
  }
  if (options.index < 0 || (options.index > 0 && !features.has_animation)) return GBM_ERR_NOT_FOUND;
  if (features.has_animation) {
    if (int rc = openAnimation(static_cast<std::uint32_t>(options.index)); rc != GBM_ERR_OK) return rc;
  }
  w_ = features.width;
  h_ = features.height;
  bpp_ = features.has_alpha ? 32 : 24;
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
  writeFacts(gbm, ImageFacts{});
  return announcesMetadata(start) ? readMetadata() : GBM_ERR_OK;
}

int WebpReader::readData(std::uint8_t* data) {
  return animation_ != nullptr ? readFrame(data) : readStill(data);
}

int WebpReader::readStill(std::uint8_t* data) {
  std::vector<std::uint8_t> file = std::move(file_);  // released when the decode is done
  if (file.empty()) {
    if (int rc = readWholeFile(fd_, kMaxFileBytes, file); rc != GBM_ERR_OK) return rc;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return GBM_ERR_NOT_SUPP;
  // Decoded straight into the caller's rows: bottom-up through the decoder's own flip.
  config.options.flip = 1;
  config.output.colorspace = bpp_ == 32 ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  config.output.u.RGBA.rgba = data;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = static_cast<std::size_t>(stride * h_);
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&config.output);
  switch (notedStatus(status)) {
    case VP8_STATUS_OK: return GBM_ERR_OK;
    case VP8_STATUS_NOT_ENOUGH_DATA: return GBM_ERR_READ;
    case VP8_STATUS_OUT_OF_MEMORY: return GBM_ERR_MEM;
    default: return GBM_ERR_BAD_DATA;
  }
}

// The composed canvas of the frame, its rows turned bottom-up and alpha dropped at 24 bpp.
int WebpReader::readFrame(std::uint8_t* data) {
  if (!animation_->complete()) {
    os::noteFailure("WebP: the animation ends inside a chunk");
    return GBM_ERR_READ;
  }
  if (animation_->composingBytes() > decoderBudget) return GBM_ERR_MEM;
  const std::uint8_t* canvas = nullptr;
  if (!animation_->composedFrame(frame_, canvas)) {
    os::noteFailure("WebP: frame %u of the animation cannot be decoded", frame_);
    return GBM_ERR_BAD_DATA;
  }
  const std::uint64_t stride = gbmRowStride(w_, bpp_);
  const std::size_t canvasStride = std::size_t{4} * static_cast<std::uint32_t>(w_);
  for (std::int32_t y = 0; y < h_; ++y) {
    const std::uint8_t* in = canvas + canvasStride * static_cast<std::size_t>(h_ - 1 - y);
    std::uint8_t* out = rowAt(data, stride, y);
    if (bpp_ == 32) {
      std::memcpy(out, in, canvasStride);
      continue;
    }
    for (std::int32_t x = 0; x < w_; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
  }
  return GBM_ERR_OK;
}

int readWebpHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto webp = std::make_unique<WebpReader>(fd);
  if (int rc = webp->readHeader(options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(webp);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

struct Picture {
  WebPPicture pic;
  WebPMemoryWriter memory;
  Picture() {
    WebPPictureInit(&pic);
    WebPMemoryWriterInit(&memory);
  }
  ~Picture() {
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&memory);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

int configure(const OptionText& options, WebPConfig& config) {
  int quality = kDefaultQuality;
  if (int rc = options.integer("quality", 0, 100, quality); rc != GBM_ERR_OK) return rc;
  if (!WebPConfigInit(&config)) return GBM_ERR_NOT_SUPP;
  config.quality = static_cast<float>(quality);
  if (options.flag("lossless")) {
    config.lossless = 1;
    config.exact = 1;
  }
  return WebPValidateConfig(&config) ? GBM_ERR_OK : GBM_ERR_BAD_OPTION;
}

// The encoded image with the profile in an ICCP chunk, assembled by libwebp's muxer.
int writeWithProfile(int fd, const WebPMemoryWriter& encoded, const IccProfile& profile) {
  const WebPData image{encoded.mem, encoded.size};
  const WebPData icc{profile.data(), profile.size()};
  const std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&image, 0),
                                                               WebPMuxDelete);
  if (mux == nullptr || WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) != WEBP_MUX_OK) {
    return GBM_ERR_MEM;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) return GBM_ERR_MEM;
  const bool written = writeFully(fd, assembled.bytes, assembled.size);
  WebPDataClear(&assembled);
  return written ? GBM_ERR_OK : GBM_ERR_WRITE;
}

int writeWebp(const char*, int fd, const GBM& gbm, const GBMRGB*, const std::uint8_t* data,
              const OptionText& options) {
  if (gbm.w > WEBP_MAX_DIMENSION || gbm.h > WEBP_MAX_DIMENSION) return GBM_ERR_BAD_SIZE;
  WebPConfig config;
  if (int rc = configure(options, config); rc != GBM_ERR_OK) return rc;

  Picture picture;
  WebPPicture& pic = picture.pic;
  pic.use_argb = config.lossless;
  pic.width = gbm.w;
  pic.height = gbm.h;
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &picture.memory;
  // The top row is the last one in memory: imported with a negative stride.
  const int stride = static_cast<int>(gbmRowStride(gbm.w, gbm.bpp));
  const std::uint8_t* top = rowAt(data, stride, gbm.h - 1);
  const int imported = gbm.bpp == 32 ? WebPPictureImportBGRA(&pic, top, -stride)
                                     : WebPPictureImportBGR(&pic, top, -stride);
  if (!imported) return GBM_ERR_MEM;
  if (!WebPEncode(&config, &pic)) {
    return pic.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ? GBM_ERR_MEM : GBM_ERR_WRITE;
  }
  if (const auto profile = profileToEmbed(gbm, false); profile != nullptr) {
    return writeWithProfile(fd, picture.memory, *profile);
  }
  return writeFully(fd, picture.memory.mem, picture.memory.size) ? GBM_ERR_OK : GBM_ERR_WRITE;
}

}  // namespace

extern const Codec webpCodec = {
    "WebP", "Google WebP", "WEBP", GBM_FT_W24 | GBM_FT_W32, ImagesPerFile::Many, readWebpHeader,
    writeWebp,
};

}  // namespace gbm
