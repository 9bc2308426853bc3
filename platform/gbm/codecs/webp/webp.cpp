// WebP through libwebp.
//
// Reading: still images, lossy or lossless, give 24 bpp, or 32 bpp when the file has alpha. Of an
// animated file (ANIM and ANMF chunks) option `index=N` selects the frame (0 the first), composed
// as a viewer shows it (webp_animation.h), at the canvas's size: 32 bpp when the file declares
// alpha, else 24 (the canvas that no frame covers is then black); a still file holds image 0
// alone. WebP stores no resolution, so none is reported. The header of a still file is read from
// the first chunks of the file alone, unless the extended header announces an ICC profile, Exif or
// XMP data: then the whole file is read at once (libwebp's demuxer finds the ICCP, EXIF and XMP
// chunks), the profile, Exif and XMP kept for the writer and the Exif orientation reported for the
// core to apply, and the data decoded from the same copy. Otherwise the whole file is read for the
// data, which libwebp decodes from memory. The rows of a still image at its full size are also
// given band by band (readRows) through libwebp's incremental decoder: see there. An animated file
// is read whole for its header, which counts its frames; for frame N, one whose canvas reaches
// more than 16 Mpel beyond the areas of its frames added up is refused (GBM_ERR_BAD_DATA), as the
// claim of a few bytes (the frames of an animation are bound by the canvas itself, in the core).
// Beside the file and the caller's pixels libwebp takes rows for lossy images, and a whole plane
// for lossless ones (4 bytes a pel) and for alpha (1 byte a pel), which WebP's limit of 16383
// pels a side bounds; composing an animation takes two canvases of 4 bytes a pel. readData
// decodes on two threads (libwebp's parsing and its filtering), readRows on one.
//
// Reduced reading (Gbm_read_reduced): a still lossy image without alpha is decoded through
// libwebp's own scaling, which averages the decoded pels as it converts them, at four times the
// least size asked for, where that is at most half the image on each axis: a scaler that then
// takes it to half the least size, as a filtered resize does, gives pels within 2 levels of those
// it gives from the full decode. Closer to the full size libwebp's averaging strays further, and
// saves little. Lossless images and those with alpha keep the full size: libwebp decodes them
// whole before it scales, and its averaging of alpha is not weighted as the scalers' is.
//
// Writing: 24 and 32 bpp. Lossy by default at quality 90; option `quality=N` (N from 0 to 100)
// sets the quality, and option `lossless` stores the pels exactly (the colour of fully transparent
// pels included), `quality` then trading time for size as libwebp's lossless effort. WebP images
// are at most 16383 pels wide and high. The image's ICC profile, when it is an RGB one, goes into
// an ICCP chunk, the Exif and XMP that the write keeps into EXIF and XMP chunks (libwebp's muxer).
//
// Animations: read one composed frame at a time (Gbm_read_frames, webp_animation.h), and written
// from 32 bpp frames (Gbm_write_frames_begin) through libwebp's animation encoder, each frame
// encoded with the options of a still image, with the loop count of the call.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/webp/webp_animation.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/pels/rows.h"
#include "platform/os/failure.h"
#include "platform/os/memory.h"

namespace gbm {

namespace {

constexpr int kDefaultQuality = 90;
// The first chunks of a file, which tell its features, usually fit in this; a file whose metadata
// chunks come first is read in larger prefixes.
constexpr std::size_t kFeatureBytes = 4096;
// How much larger than the least size asked for libwebp's scaled decode is made (see above).
constexpr std::int64_t kScaledDecodeMargin = 4;
// The extended header (VP8X) at offset 12: its flags byte tells which metadata chunks follow.
constexpr std::size_t kExtendedFlagsAt = 20;
constexpr std::uint8_t kIccFlag = 0x20;
constexpr std::uint8_t kExifFlag = 0x08;
constexpr std::uint8_t kXmpFlag = 0x04;
// The pieces of the file that the incremental decoder is given (readRows), and the most rows of a
// band handed over (a row of macroblocks).
constexpr std::int64_t kLeastPieceBytes = 256;
constexpr std::int64_t kMostPieceBytes = std::int64_t{1} << 20;
constexpr std::int64_t kRowsAtOnce = 64;
constexpr std::int32_t kBandRows = 16;

bool announcesMetadata(const std::vector<std::uint8_t>& start) {
  return start.size() > kExtendedFlagsAt && std::memcmp(start.data() + 12, "VP8X", 4) == 0 &&
         (start[kExtendedFlagsAt] & (kIccFlag | kExifFlag | kXmpFlag)) != 0;
}

// The payload of the first chunk `fourcc`; empty when there is none.
MetadataBlock chunkOf(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) return {};
  MetadataBlock payload(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return payload;
}

class WebpReader final : public Reader {
 public:
  explicit WebpReader(int fd) : fd_(fd) {}
  int readHeader(const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB*) override { return GBM_ERR_OK; }
  int readData(std::uint8_t* data) override;
  int reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) override;
  int readRows(RowTarget& target) override;
  // Not an animation's frame, nor an image that libwebp reduces: its output is small, and its
  // scaling gains more from libwebp's filtering thread than streaming would save.
  bool givesRows() const override { return animation_ == nullptr && outW_ == w_ && outH_ == h_; }

 private:
  bool configure(WebPDecoderConfig& config) const;
  std::int64_t pieceBytes(std::int64_t offset) const;
  void handOver(const WebPIDecoder* decoder, os::PagedBlock& decoded, std::size_t decodedStride,
                RowTarget& target);
  int readMetadata();
  int openAnimation(std::uint32_t frame);
  int readStill(std::uint8_t* data);
  int readFrame(std::uint8_t* data);

  int fd_;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  bool scalable_ = false;               // a still lossy image without alpha
  bool decodedFromWhole_ = false;      // lossless or with alpha: readRows reads the file whole
  std::int32_t outW_ = 0, outH_ = 0;    // the size readData fills: the full one unless reduced
  std::vector<std::uint8_t> file_;  // the whole file, once read
  std::unique_ptr<WebpAnimation> animation_;  // of an animated file
  std::uint32_t frame_ = 0;                   // the frame that readData composes
  std::int32_t handed_ = 0;                   // rows that readRows has handed over
  std::int64_t firstRowAt_ = 0;               // the bytes read when the first rows came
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

// The ICC profile, Exif with its orientation and XMP, from the chunks that libwebp's demuxer
// finds.
int WebpReader::readMetadata() {
  if (file_.empty()) {
    if (int rc = readWholeFile(fd_, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
  }
  const WebPData whole{file_.data(), file_.size()};
  const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&whole),
                                                                       WebPDemuxDelete);
  if (demux == nullptr) return GBM_ERR_OK;  // the decoder judges the file
  extras.iccProfile = chunkOf(demux.get(), "ICCP");
  extras.keepExif(chunkOf(demux.get(), "EXIF"));
  extras.xmp = chunkOf(demux.get(), "XMP ");
  return GBM_ERR_OK;
}

// The animation of a whole file.
int parseAnimation(const std::vector<std::uint8_t>& file, std::unique_ptr<WebpAnimation>& animation) {
  animation = WebpAnimation::parse(file);
  if (animation == nullptr) {
    os::noteFailure("WebP: the animation's chunks cannot be parsed");
    return GBM_ERR_BAD_DATA;
  }
  return GBM_ERR_OK;
}

// The composed canvas of frame `index` into pels of `bpp` (24 or 32) in the layout of gbm.h: its
// rows turned bottom-up, alpha dropped at 24 bpp.
int composeInto(WebpAnimation& animation, std::uint32_t index, int bpp, std::uint8_t* data) {
  if (!animation.complete()) {
    os::noteFailure("WebP: the animation ends inside a chunk");
    return GBM_ERR_READ;
  }
  const std::uint8_t* canvas = nullptr;
  if (!animation.composedFrame(index, canvas)) {
    os::noteFailure("WebP: frame %u of the animation cannot be decoded", index);
    return GBM_ERR_BAD_DATA;
  }
  const auto w = static_cast<std::int32_t>(animation.width());
  const auto h = static_cast<std::int32_t>(animation.height());
  const std::uint64_t stride = gbmRowStride(w, bpp);
  const std::size_t canvasStride = std::size_t{4} * static_cast<std::uint32_t>(w);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* in = canvas + canvasStride * static_cast<std::size_t>(h - 1 - y);
    std::uint8_t* out = rowAt(data, stride, y);
    if (bpp == 32) {
      std::memcpy(out, in, canvasStride);
      continue;
    }
    for (std::int32_t x = 0; x < w; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
  }
  return GBM_ERR_OK;
}

// The whole file, its frames counted; a frame beyond the last one of a whole file is not found.
// A file cut short keeps the frames before the cut for the count and fails when read.
int WebpReader::openAnimation(std::uint32_t frame) {
  if (int rc = readWholeFile(fd_, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
  if (int rc = parseAnimation(file_, animation_); rc != GBM_ERR_OK) return rc;
  if (animation_->unpaintedPels() > kMaxUnpaintedCanvasPels) {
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
  constexpr int kLossy = 1, kLossless = 2;  // WebPBitstreamFeatures::format
  scalable_ = features.format == kLossy && !features.has_alpha && !features.has_animation;
  decodedFromWhole_ = features.format == kLossless || features.has_alpha;
  outW_ = w_;
  outH_ = h_;
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
  writeFacts(gbm, ImageFacts{});
  return announcesMetadata(start) ? readMetadata() : GBM_ERR_OK;
}

int WebpReader::reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) {
  const std::int64_t scaledW = kScaledDecodeMargin * minW, scaledH = kScaledDecodeMargin * minH;
  if (!scalable_ || 2 * scaledW > w_ || 2 * scaledH > h_) return GBM_ERR_OK;
  outW_ = static_cast<std::int32_t>(scaledW);
  outH_ = static_cast<std::int32_t>(scaledH);
  w = outW_;
  h = outH_;
  return GBM_ERR_OK;
}

int WebpReader::readData(std::uint8_t* data) {
  return animation_ != nullptr ? readFrame(data) : readStill(data);
}

// The decoder's options for the size that readData fills, into pels of the output's depth.
bool WebpReader::configure(WebPDecoderConfig& config) const {
  if (!WebPInitDecoderConfig(&config)) return false;
  if (outW_ != w_ || outH_ != h_) {
    config.options.use_scaling = 1;
    config.options.scaled_width = outW_;
    config.options.scaled_height = outH_;
  }
  config.output.colorspace = bpp_ == 32 ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  return true;
}

int answerOf(VP8StatusCode status) {
  switch (notedStatus(status)) {
    case VP8_STATUS_OK: return GBM_ERR_OK;
    case VP8_STATUS_NOT_ENOUGH_DATA: return GBM_ERR_READ;
    case VP8_STATUS_OUT_OF_MEMORY: return GBM_ERR_MEM;
    default: return GBM_ERR_BAD_DATA;
  }
}

int WebpReader::readStill(std::uint8_t* data) {
  std::vector<std::uint8_t> file = std::move(file_);  // released when the decode is done
  if (file.empty()) {
    if (int rc = readWholeFile(fd_, kMaxWholeFileBytes, file); rc != GBM_ERR_OK) return rc;
  }
  WebPDecoderConfig config;
  if (!configure(config)) return GBM_ERR_NOT_SUPP;
  // Decoded straight into the caller's rows: bottom-up through the decoder's own flip.
  config.options.flip = 1;
  config.options.use_threads = 1;
  const std::uint64_t stride = gbmRowStride(outW_, bpp_);
  config.output.u.RGBA.rgba = data;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = static_cast<std::size_t>(stride * outH_);
  const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&config.output);
  return answerOf(status);
}

// Copies the rows that the decoder has finished since the last call to the target, top row first,
// in bands of at most kBandRows, and gives back the pages they took.
void WebpReader::handOver(const WebPIDecoder* decoder, os::PagedBlock& decoded,
                          std::size_t decodedStride, RowTarget& target) {
  int finished = 0;
  if (WebPIDecGetRGB(decoder, &finished, nullptr, nullptr, nullptr) == nullptr) return;
  const std::uint64_t stride = gbmRowStride(outW_, bpp_);
  while (handed_ < finished) {
    const std::int32_t count = std::min<std::int32_t>(kBandRows, finished - handed_);
    for (std::int32_t i = handed_; i < handed_ + count; ++i) {
      std::uint8_t* out = target.row(outH_ - 1 - i);
      std::memcpy(out, decoded.data() + decodedStride * static_cast<std::size_t>(i), decodedStride);
      std::memset(out + decodedStride, 0, static_cast<std::size_t>(stride) - decodedStride);
    }
    handed_ += count;
    target.ready(outH_ - handed_, count);
  }
  decoded.releaseBelow(decodedStride * static_cast<std::size_t>(finished));
}

// How far past `offset` the next piece of the file reaches. Before the first row the decoder needs
// the headers, the alpha plane and the modes of every macroblock whole, each piece copied with
// the data before it: a sixteenth more at a time keeps those copies to a few times the data and
// what the first piece with rows decodes at once small. After it, enough for about kRowsAtOnce
// rows at the bytes a row has taken so far.
std::int64_t WebpReader::pieceBytes(std::int64_t offset) const {
  if (handed_ == 0) return std::clamp<std::int64_t>(offset / 16, kLeastPieceBytes, kMostPieceBytes);
  const std::int64_t perRow = (offset - firstRowAt_) / handed_;
  return std::clamp<std::int64_t>(perRow * kRowsAtOnce, kLeastPieceBytes, kMostPieceBytes);
}

// The file in pieces through libwebp's incremental decoder, each row handed over as it is final.
// The decoder writes into a block that addresses the whole image but takes memory only for the
// rows not yet handed over. A lossy image without alpha is read from the file piece by piece, and
// libwebp keeps of it only what it has not yet decoded; one with alpha or a lossless one is read
// whole, as libwebp would keep all of it anyway (the alpha plane is decoded as its rows are), and
// shown to the decoder a longer part at a time, which spares the copies of its growing data. libwebp's filtering thread is
// not used: the count of finished rows is read between pieces, while that thread would still be
// writing them.
int WebpReader::readRows(RowTarget& target) {
  if (!givesRows() || fileSize(fd_) < 0) return GBM_ERR_NOT_SUPP;
  std::vector<std::uint8_t> whole = std::move(file_);  // the copy that the metadata came from
  if (!decodedFromWhole_) {
    whole = {};
  } else if (whole.empty()) {
    if (int rc = readWholeFile(fd_, kMaxWholeFileBytes, whole); rc != GBM_ERR_OK) return rc;
  }
  const std::size_t decodedStride =
      static_cast<std::size_t>(bpp_ / 8) * static_cast<std::uint32_t>(outW_);
  const std::size_t decodedBytes = decodedStride * static_cast<std::uint32_t>(outH_);
  os::PagedBlock decoded(decodedBytes);
  WebPDecoderConfig config;
  if (decoded.data() == nullptr || !configure(config)) return GBM_ERR_MEM;
  config.output.u.RGBA.rgba = decoded.data();
  config.output.u.RGBA.stride = static_cast<int>(decodedStride);
  config.output.u.RGBA.size = decodedBytes;
  const std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)> decoder(
      WebPIDecode(nullptr, 0, &config), WebPIDelete);
  if (decoder == nullptr) return GBM_ERR_MEM;
  if (int rc = target.begin(true, kBandRows); rc != GBM_ERR_OK) return rc;
  InputStream in(fd_, 0);
  std::vector<std::uint8_t> piece;
  handed_ = 0;
  const std::int64_t size = decodedFromWhole_ ? static_cast<std::int64_t>(whole.size()) : fileSize(fd_);
  for (std::int64_t offset = 0; offset < size;) {
    const std::int64_t n = std::min(pieceBytes(offset), size - offset);
    offset += n;
    VP8StatusCode status;
    if (decodedFromWhole_) {
      status = WebPIUpdate(decoder.get(), whole.data(), static_cast<std::size_t>(offset));
    } else {
      piece.resize(static_cast<std::size_t>(n));
      if (!in.read(piece.data(), piece.size())) return GBM_ERR_READ;
      status = WebPIAppend(decoder.get(), piece.data(), piece.size());
    }
    if (handed_ == 0) firstRowAt_ = offset;
    handOver(decoder.get(), decoded, decodedStride, target);
    if (status == VP8_STATUS_OK) return GBM_ERR_OK;
    if (status != VP8_STATUS_SUSPENDED) return answerOf(status);
  }
  os::noteFailure("WebP: the data ends after row %d of %d", handed_, outH_);
  return GBM_ERR_READ;
}

// The composed canvas of the frame.
int WebpReader::readFrame(std::uint8_t* data) {
  // A file cut short answers as such before any budget counts.
  if (animation_->complete() && animation_->composingBytes() > decoderBudget) return GBM_ERR_MEM;
  return composeInto(*animation_, frame_, bpp_, data);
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

// The chunks that go beside the image data; an empty one is left out.
struct MetadataChunks {
  std::shared_ptr<const IccProfile> profile;
  MetadataBlock exif;
  std::shared_ptr<const MetadataBlock> xmp;
  bool any() const { return profile != nullptr || !exif.empty() || xmp != nullptr; }
};

bool setChunk(WebPMux* mux, const char* fourcc, const MetadataBlock* payload) {
  if (payload == nullptr || payload->empty()) return true;
  const WebPData data{payload->data(), payload->size()};
  return WebPMuxSetChunk(mux, fourcc, &data, 0) == WEBP_MUX_OK;
}

// The encoded image with the profile (ICCP), Exif (EXIF) and XMP chunks, assembled by libwebp's
// muxer.
int writeWithChunks(int fd, const WebPMemoryWriter& encoded, const MetadataChunks& chunks) {
  const WebPData image{encoded.mem, encoded.size};
  const std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&image, 0),
                                                               WebPMuxDelete);
  if (mux == nullptr || !setChunk(mux.get(), "ICCP", chunks.profile.get()) ||
      !setChunk(mux.get(), "EXIF", &chunks.exif) ||
      !setChunk(mux.get(), "XMP ", chunks.xmp.get())) {
    os::noteFailure("WebP: libwebp's muxer took no profile, Exif or XMP chunk");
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
  const MetadataChunks chunks{profileToEmbed(gbm, false), exifToEmbed(gbm), xmpToEmbed(gbm)};
  if (chunks.any()) return writeWithChunks(fd, picture.memory, chunks);
  return writeFully(fd, picture.memory.mem, picture.memory.size) ? GBM_ERR_OK : GBM_ERR_WRITE;
}

// The frames of an animated file one at a time, for the animations of gbm.h: the file is held
// whole, and libwebp's decoder composes each frame from the one before.
class WebpFrameReader final : public FrameReader {
 public:
  int open(int fd, GBM& gbm, std::int32_t& frames, std::int32_t& loops) {
    if (int rc = readWholeFile(fd, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
    if (int rc = parseAnimation(file_, animation_); rc != GBM_ERR_OK) return rc;
    if (!animation_->complete()) {
      os::noteFailure("WebP: the animation ends inside a chunk");
      return GBM_ERR_READ;
    }
    gbm.w = static_cast<std::int32_t>(animation_->width());
    gbm.h = static_cast<std::int32_t>(animation_->height());
    gbm.bpp = 32;
    frames = static_cast<std::int32_t>(std::min<std::uint32_t>(animation_->frameCount(), INT32_MAX));
    loops = static_cast<std::int32_t>(std::min<std::uint32_t>(animation_->loopCount(), 65535));
    return GBM_ERR_OK;
  }

  int next(std::uint8_t* data, std::int32_t& delayMs) override {
    if (next_ >= animation_->frameCount()) return GBM_ERR_NOT_FOUND;
    delayMs = std::max(0, animation_->frameDuration(next_));
    return composeInto(*animation_, next_++, 32, data);
  }

 private:
  std::vector<std::uint8_t> file_;  // before the animation that reads it
  std::unique_ptr<WebpAnimation> animation_;
  std::uint32_t next_ = 0;
};

// A still file is no animation: the caller reads it as one image.
int openWebpFrames(int fd, GBM& gbm, std::int32_t& frames, std::int32_t& loops,
                   std::unique_ptr<FrameReader>& reader) {
  WebPBitstreamFeatures features;
  std::vector<std::uint8_t> start;
  if (notedStatus(readFeatures(fd, features, start)) != VP8_STATUS_OK) return GBM_ERR_BAD_MAGIC;
  if (!features.has_animation) return GBM_ERR_NOT_SUPP;
  auto webp = std::make_unique<WebpFrameReader>();
  if (int rc = webp->open(fd, gbm, frames, loops); rc != GBM_ERR_OK) return rc;
  reader = std::move(webp);
  return GBM_ERR_OK;
}

// An animation through libwebp's animation encoder, which keeps the encoded frames (and what it
// needs to tell each from the one before) until the file is assembled at the end. Each frame is
// encoded as a still image is, with the same options.
class WebpFrameWriter final : public FrameWriter {
 public:
  WebpFrameWriter(int fd, const WebPConfig& config) : fd_(fd), config_(config) {}
  ~WebpFrameWriter() override {
    if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
  }
  WebpFrameWriter(const WebpFrameWriter&) = delete;
  WebpFrameWriter& operator=(const WebpFrameWriter&) = delete;

  int begin(const GBM& gbm, std::int32_t loops) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) return GBM_ERR_NOT_SUPP;
    options.anim_params.loop_count = loops;
    w_ = gbm.w;
    h_ = gbm.h;
    encoder_ = WebPAnimEncoderNew(w_, h_, &options);
    return encoder_ != nullptr ? GBM_ERR_OK : GBM_ERR_MEM;
  }

  int add(const std::uint8_t* data, std::int32_t delayMs) override {
    Picture picture;
    WebPPicture& pic = picture.pic;
    pic.use_argb = 1;
    pic.width = w_;
    pic.height = h_;
    const int stride = static_cast<int>(gbmRowStride(w_, 32));
    if (!WebPPictureImportBGRA(&pic, rowAt(data, stride, h_ - 1), -stride)) return GBM_ERR_MEM;
    if (!WebPAnimEncoderAdd(encoder_, &pic, timestampMs_, &config_)) return GBM_ERR_WRITE;
    timestampMs_ += delayMs;
    return GBM_ERR_OK;
  }

  int finish() override {
    WebPData assembled;
    WebPDataInit(&assembled);
    if (!WebPAnimEncoderAdd(encoder_, nullptr, timestampMs_, nullptr) ||
        !WebPAnimEncoderAssemble(encoder_, &assembled)) {
      return GBM_ERR_WRITE;
    }
    const bool written = writeFully(fd_, assembled.bytes, assembled.size);
    WebPDataClear(&assembled);
    return written ? GBM_ERR_OK : GBM_ERR_WRITE;
  }

 private:
  int fd_;
  WebPConfig config_;
  WebPAnimEncoder* encoder_ = nullptr;
  std::int32_t w_ = 0, h_ = 0;
  int timestampMs_ = 0;
};

int createWebpFrames(int fd, const GBM& gbm, std::int32_t loops, const OptionText& options,
                     std::unique_ptr<FrameWriter>& writer) {
  if (gbm.w > WEBP_MAX_DIMENSION || gbm.h > WEBP_MAX_DIMENSION) return GBM_ERR_BAD_SIZE;
  WebPConfig config;
  if (int rc = configure(options, config); rc != GBM_ERR_OK) return rc;
  auto webp = std::make_unique<WebpFrameWriter>(fd, config);
  if (int rc = webp->begin(gbm, loops); rc != GBM_ERR_OK) return rc;
  writer = std::move(webp);
  return GBM_ERR_OK;
}

}  // namespace

extern const Codec webpCodec = {
    "WebP", "Google WebP", "WEBP", GBM_FT_W24 | GBM_FT_W32 | GBM_FT_WFRAMES, ImagesPerFile::Many,
    readWebpHeader, writeWebp, nullptr, openWebpFrames, createWebpFrames,
};

}  // namespace gbm
