#include "resize/resize.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/gbmfile.h"
#include "platform/os/failure.h"
#include "resize/colour.h"
#include "resize/cover.h"
#include "resize/finish.h"
#include "resize/filters.h"
#include "resize/request.h"
#include "resize/result_codes.h"
#include "resize/streamed.h"

namespace vesmarin {

namespace {

constexpr const char* usageText =
    "Syntax:  rc = tiloReSize( srcfName, tgtfName, w, h, opt, opt_in, opt_out )\n"
    "Example: rc = tiloReSize( 'C:OS2BITMAPGMARBLE.BMP',, 120 )\n";

// Each guard (the session, the source's reader, the buffers) releases one thing the call took;
// destroyed in reverse order of taking, they undo everything on every way out of the call.

using PixelBuffer = gbmhelp::Buffer<std::uint8_t>;

// A pixel buffer of `bytes` bytes from the services' memory; empty when `bytes` is 0 (an image
// beyond the size limit) or there is no memory.
PixelBuffer pixelBuffer(const ResizeServices& s, std::size_t bytes) {
  PixelBuffer buffer({s.bufferAlloc, s.bufferFree});
  if (bytes == 0) {
    os::noteFailure("the pels would need more than the 4 GiB of one pixel buffer");
  } else if (!buffer.allocateUninitialised(bytes)) {
    os::noteFailure("no memory for %zu bytes of pels", bytes);
  }
  return buffer;
}

// The depths the scalers take are exactly those the image library stores.
bool isSupportedDepth(int bpp) { return gbmWriteFlag(bpp) != 0; }

void answerSourceInfo(const GBM& gbm, var& result) {
  const var blank(" ");
  result.cpy(gbm.w).cat(blank).cat(gbm.h).cat(blank).cat(gbm.bpp);
}

// A filter averages many source pels into each output pel anyway, so the reader may decode the
// image at a lower resolution that keeps at least twice the final size on both axes: the filter
// still does the antialiasing, and the decoder does far less work. Nearest neighbour never asks:
// each of its output pels must be a pel of the full image.
int decodeReducedFor(gbmhelp::ImageFileReader& source, const GBM& gbm, const FinalSize& size) {
  if (size.width < 1 || size.height < 1) return GBM_ERR_OK;  // nothing will be scaled
  const std::int64_t minW = std::min<std::int64_t>(2 * size.width, gbm.w);
  const std::int64_t minH = std::min<std::int64_t>(2 * size.height, gbm.h);
  if (minW == gbm.w && minH == gbm.h) return GBM_ERR_OK;
  return source.readReduced(static_cast<std::int32_t>(minW), static_cast<std::int32_t>(minH));
}

// A caller can tell a mistyped writer option from a target that cannot be written.
const char* writeResult(int written) {
  if (written == GBM_ERR_OK) return resize_result::written;
  if (written == GBM_ERR_BAD_OPTION) return resize_result::badWriterOption;
  return resize_result::targetNotWritten;
}

// The answer to a failed read of the source's pels. The decoder's own memory counts as much as the
// pixel buffer's: lacking it is "8" too.
const char* sourceReadFailure(int rc) {
  return rc == GBM_ERR_MEM ? resize_result::noMemory : resize_result::sourceDataUnreadable;
}

// With `cover` the scaled image is larger than the final size on one axis; a background takes
// alpha away, depth=8 halves 16-bit samples. Anything else is written as the scaler made it.
bool needsFinishing(const PelImage& scaled, const FinalSize& size, const Finishing& finishing) {
  return scaled.width != size.width || scaled.height != size.height ||
         finishedDepth(scaled.bpp, finishing) != scaled.bpp;
}

// A word of the request with a value it cannot use, or nullptr.
const char* badWordResult(const RequestWords& words) {
  if (words.badCrop) return resize_result::badOptionWord;
  if (words.badBackground || words.badDepth) return resize_result::badWriterOption;
  return nullptr;
}

// A palette image flattened onto a background goes on as true colour into a format that has no
// palettes of its depth. False when there is no memory for the 24 bpp pels.
bool asTrueColourWhereNeeded(const ResizeServices& s, const GBMFT& type, const FinalSize& size,
                             const GBMRGB* palette, PixelBuffer& output, int& outputBpp) {
  if (outputBpp > 8 || (type.flags & gbmWriteFlag(outputBpp)) != 0 ||
      (type.flags & GBM_FT_W24) == 0) {
    return true;
  }
  GBM expanded{};
  expanded.w = static_cast<std::int32_t>(size.width);
  expanded.h = static_cast<std::int32_t>(size.height);
  expanded.bpp = outputBpp;
  if (!expandTo24Bit(s, &expanded, palette, output.address(), output.sizeAddress())) {
    os::noteFailure("no memory to expand the flattened palette image to 24 bpp");
    return false;
  }
  outputBpp = 24;
  return true;
}

// Scales pels that need no palette as the request asks: nearest neighbour (any depth), the
// filter, or the filter in linear light (24 bpp and deeper).
int scaleColour(const ResizeServices& s, const ResizeRequest& request, const std::uint8_t* from,
                int w, int h, std::uint8_t* to, int scaledW, int scaledH, int bpp) {
  if (!request.filtered) return s.simpleScale(from, w, h, to, scaledW, scaledH, bpp);
  const auto filterId = static_cast<std::int32_t>(filterNameTable[request.filterIndex].id);
  return (request.words.linear ? s.linearScaleColour : s.filteredScaleColour)(
      from, w, h, to, scaledW, scaledH, bpp, filterId);
}

// The frames of an animation, each read, composed, scaled (and with `cover` cut) in turn into
// buffers of one frame each, so that the call holds one frame however many the file has. The
// window that `cover` keeps is chosen on frame 0 and kept for every frame, so that the picture
// does not jump.
class ScaledFrames final : public gbmhelp::FrameSource {
 public:
  ScaledFrames(const ResizeServices& s, const ResizeRequest& request,
               gbmhelp::ImageFileReader& source, const GBM& canvas, const FinalSize& size,
               const FinalSize& scaled)
      : s_(s), request_(request), source_(source), canvas_(canvas), size_(size), scaledSize_(scaled),
        frame_(pixelBuffer(s, pixelBufferSize(canvas.w, canvas.h, 32))),
        scaled_(pixelBuffer(s, pixelBufferSize(scaled.width, scaled.height, 32))),
        finished_(pixelBuffer(s, cuts() ? pixelBufferSize(size.width, size.height, 32) : 1)) {}

  bool allocated() const {
    return frame_.data() != nullptr && scaled_.data() != nullptr && finished_.data() != nullptr;
  }
  // The answer to the frame that failed, null when none did.
  const char* failure() const { return failure_; }

  int next(const std::uint8_t*& data, std::int32_t& delayMs) override {
    const int read = source_.readNextFrame(frame_.data(), delayMs);
    if (read == GBM_ERR_NOT_FOUND) return read;
    if (read != GBM_ERR_OK) return fail(sourceReadFailure(read), read);
    if (scale() != 0) {
      os::noteFailure("the scaler failed");
      return fail(resize_result::scalerFailed, GBM_ERR_BAD_DATA);
    }
    data = cuts() ? cut() : scaled_.data();
    return GBM_ERR_OK;
  }

 private:
  bool cuts() const {
    return scaledSize_.width != size_.width || scaledSize_.height != size_.height;
  }

  int scale() {
    return scaleColour(s_, request_, frame_.data(), canvas_.w, canvas_.h, scaled_.data(),
                       static_cast<int>(scaledSize_.width), static_cast<int>(scaledSize_.height),
                       32);
  }

  const std::uint8_t* cut() {
    const PelImage image{scaled_.data(), scaledSize_.width, scaledSize_.height, 32, nullptr};
    if (!window_) window_ = chooseWindow(image, size_.width, size_.height, request_.words.crop);
    finishImage(image, *window_, Finishing{}, finished_.data());
    return finished_.data();
  }

  int fail(const char* answer, int rc) {
    failure_ = answer;
    return rc;
  }

  const ResizeServices& s_;
  const ResizeRequest& request_;
  gbmhelp::ImageFileReader& source_;
  const GBM& canvas_;
  const FinalSize size_;
  const FinalSize scaledSize_;
  PixelBuffer frame_;
  PixelBuffer scaled_;
  PixelBuffer finished_;  // the window that `cover` keeps
  std::optional<Window> window_;
  const char* failure_ = nullptr;
};

// `animated`: every frame of the source, whose frames `source` has opened, into the target; the
// size rules see the canvas, as they see frame 0 otherwise.
const char* resizeFrames(const ResizeServices& s, const ResizeRequest& request,
                         gbmhelp::ImageFileReader& source, const GBM& canvas, int targetType,
                         std::int32_t loops) {
  const FinalSize size = fixFinalSize(request, canvas.w, canvas.h);
  if (!passesRangeCheck(size)) return resize_result::sizeOutOfRange;
  if (size.width < 1 || size.height < 1) return resize_result::nothingToScale;
  ScaledFrames frames(s, request, source, canvas, size, scaledSize(request, size, canvas.w, canvas.h));
  if (!frames.allocated()) return resize_result::noMemory;
  GBM target{};
  target.w = static_cast<std::int32_t>(size.width);
  target.h = static_cast<std::int32_t>(size.height);
  target.bpp = 32;
  const int written = gbmhelp::writeFramesFile(request.targetName, targetType, target, loops,
                                               request.writerOptions, frames);
  return frames.failure() != nullptr ? frames.failure() : writeResult(written);
}

// True when the call asks for the animation and the target's format stores one.
bool wantsFrames(const ResizeServices& s, const ResizeRequest& request, int targetType) {
  GBMFT type{};
  return request.words.animated && s.queryFiletype(targetType, &type) == GBM_ERR_OK &&
         (type.flags & GBM_FT_WFRAMES) != 0;
}

// The scaled image and its depth.
struct ScaledPels {
  PixelBuffer data;
  int bpp;
};

gbmhelp::BandScale bandScaleFor(const ResizeRequest& request, const GBM& gbm,
                                const GBMRGB* palette, const FinalSize& scaled) {
  using gbmhelp::ScaleMethod;
  const ScaleMethod method = !request.filtered       ? ScaleMethod::Nearest
                             : request.words.linear ? ScaleMethod::Linear
                                                    : ScaleMethod::Filtered;
  const auto filter =
      request.filtered ? static_cast<std::int32_t>(filterNameTable[request.filterIndex].id) : 0;
  return {method, filter, gbm.w, gbm.h, gbm.bpp, palette,
          static_cast<std::int32_t>(scaled.width), static_cast<std::int32_t>(scaled.height)};
}

// The scale of the stored image of a source shown a quarter turn away: its axes, and the
// scaled size's, swapped.
gbmhelp::BandScale storedScale(gbmhelp::BandScale scale) {
  std::swap(scale.sw, scale.sh);
  std::swap(scale.dw, scale.dh);
  return scale;
}

// The `rows` of the source scaled as `scale` says as the reader makes them, where it makes them in
// bands: `streamed` tells whether it did. Answers the result code of a failure, else nullptr.
const char* scaleBands(const ResizeServices& s, gbmhelp::ImageFileReader& source, SourceRows rows,
                       const gbmhelp::BandScale& scale, GBMRGB* palette, ScaledPels& pels,
                       bool& streamed) {
  const int bpp = gbmhelp::bandScaleOutputBpp(scale);
  PixelBuffer output = pixelBuffer(s, pixelBufferSize(scale.dw, scale.dh, bpp));
  if (output.data() == nullptr) return resize_result::noMemory;
  const StreamedScale outcome = scaleWhileReading(source, rows, scale, output.data(), palette);
  if (outcome.read == GBM_ERR_NOT_SUPP && outcome.scaled == ScaleOk) return nullptr;
  if (outcome.scaled == ScaleNoMemory) {
    os::noteFailure("no memory for the scaler's rows");
    return resize_result::noMemory;
  }
  if (outcome.scaled != ScaleOk) {
    os::noteFailure("the scaler failed");
    return resize_result::scalerFailed;
  }
  if (outcome.read != GBM_ERR_OK) return sourceReadFailure(outcome.read);
  pels = {std::move(output), bpp};
  streamed = true;
  return nullptr;
}

// A source shown a quarter turn away: its stored rows scaled towards the swapped size as the
// reader makes them, and the scaled image turned upright, so that only the small image is turned.
// The two passes of the filter then run in the other order than on the upright source, which
// changes a pel by at most one level.
const char* scaleStoredBands(const ResizeServices& s, gbmhelp::ImageFileReader& source,
                             const gbmhelp::BandScale& scale, GBMRGB* palette, ScaledPels& pels,
                             bool& streamed) {
  if (s.read.readStoredRows == nullptr) return nullptr;
  const gbmhelp::BandScale stored = storedScale(scale);
  ScaledPels turned{PixelBuffer({s.bufferAlloc, s.bufferFree}), 0};
  if (const char* failed = scaleBands(s, source, SourceRows::Stored, stored, palette, turned,
                                      streamed)) {
    return failed;
  }
  if (!streamed) return nullptr;
  PixelBuffer output = pixelBuffer(s, pixelBufferSize(scale.dw, scale.dh, turned.bpp));
  if (output.data() == nullptr) return resize_result::noMemory;
  if (source.turnStored(turned.data.data(), stored.dw, stored.dh, turned.bpp, output.data()) !=
      GBM_ERR_OK) {
    os::noteFailure("the scaled image could not be turned upright");
    return resize_result::scalerFailed;
  }
  pels = {std::move(output), turned.bpp};
  return nullptr;
}

// The source's rows scaled as the reader makes them, where it makes them in bands: `streamed`
// tells whether it did. Answers the result code of a failure, else nullptr.
const char* scaleStreamed(const ResizeServices& s, const ResizeRequest& request,
                          gbmhelp::ImageFileReader& source, const GBM& gbm, GBMRGB* palette,
                          const FinalSize& size, const FinalSize& scaled, ScaledPels& pels,
                          bool& streamed) {
  // A final size of 0 leaves nothing to scale, which the whole-image path tells after the read.
  if (s.read.readRows == nullptr || size.width < 1 || size.height < 1) return nullptr;
  const gbmhelp::BandScale scale = bandScaleFor(request, gbm, palette, scaled);
  if (const char* failed =
          scaleBands(s, source, SourceRows::Shown, scale, palette, pels, streamed)) {
    return failed;
  }
  if (streamed) return nullptr;
  // Nearest neighbour picks, where a target pel's centre falls exactly between two source pels,
  // the one nearer the upright image's origin; on the stored image an axis that the turn reverses
  // would pick the other one. So it reads a turned source whole, and picks the same pels.
  if (scale.method == gbmhelp::ScaleMethod::Nearest) return nullptr;
  return scaleStoredBands(s, source, scale, palette, pels, streamed);
}

// The source read whole and then scaled. Answers the result code of a failure, else nullptr.
const char* scaleWhole(const ResizeServices& s, const ResizeRequest& request,
                       gbmhelp::ImageFileReader& source, GBM& gbm, GBMRGB* palette,
                       const FinalSize& size, const FinalSize& scaled, ScaledPels& pels) {
  // Only an image read band by band may be larger than one pixel buffer.
  if (gbmImageBytes(gbm.w, gbm.h, gbm.bpp) > GBM_MAX_IMAGE_BYTES) {
    os::noteFailure("the image is read whole, and its pels would need more than 4 GiB");
    return resize_result::unusableHeader;
  }
  PixelBuffer sourceData = pixelBuffer(s, pixelBufferSize(gbm.w, gbm.h, gbm.bpp));
  if (sourceData.data() == nullptr) return resize_result::noMemory;
  const int read = source.readData(sourceData.data());
  if (read != GBM_ERR_OK) return sourceReadFailure(read);

  // Dispatch: no filter keeps depth and palette; a filter on a gray palette gives 8-bit gray; on
  // any other palette the image is expanded to 24 bits first; true colour keeps its depth.
  int outputBpp = gbm.bpp;
  bool gray = false;
  if (request.filtered && gbm.bpp <= 8) {
    gray = isGrayscalePalette(palette, 1 << gbm.bpp) != 0;
    if (!gray) {
      if (!expandTo24Bit(s, &gbm, palette, sourceData.address(), sourceData.sizeAddress())) {
        os::noteFailure("no memory to expand the palette image to 24 bpp");
        return resize_result::paletteFailed;
      }
      outputBpp = 24;
    } else {
      outputBpp = 8;
    }
  }

  // A dimension of 0 (the other one being in range) leaves nothing to scale or write.
  if (size.width < 1 || size.height < 1) {
    os::noteFailure("final size %lld x %lld: nothing to scale", static_cast<long long>(size.width),
                    static_cast<long long>(size.height));
    return resize_result::nothingToScale;
  }
  PixelBuffer output = pixelBuffer(s, pixelBufferSize(scaled.width, scaled.height, outputBpp));
  if (output.data() == nullptr) return resize_result::noMemory;
  const int scaledWidth = static_cast<int>(scaled.width);
  const int scaledHeight = static_cast<int>(scaled.height);
  source.close();

  int scaledCode;
  if (gray) {
    const auto filterId = static_cast<std::int32_t>(filterNameTable[request.filterIndex].id);
    scaledCode = (request.words.linear ? s.linearScaleGray : s.filteredScaleGray)(
        sourceData.data(), gbm.w, gbm.h, gbm.bpp, palette, output.data(), scaledWidth,
        scaledHeight, palette, filterId);
  } else {
    // Without a filter the output keeps the source's depth and palette.
    scaledCode = scaleColour(s, request, sourceData.data(), gbm.w, gbm.h, output.data(),
                             scaledWidth, scaledHeight, outputBpp);
  }
  sourceData.release();
  if (scaledCode != 0) {
    os::noteFailure("the scaler failed");
    return resize_result::scalerFailed;
  }
  pels = {std::move(output), outputBpp};
  return nullptr;
}

// Runs the stages after the request was read; answers the result code.
const char* resizeFile(const ResizeServices& s, const ResizeRequest& request, bool infoOnly,
                       var& result) {
  const gbmhelp::GbmSession session(s.gbmInit, s.gbmDeinit);

  if (const char* bad = badWordResult(request.words)) return bad;
  int targetType = 0;
  if (s.read.guessFiletype(request.targetName, &targetType) != 0) return resize_result::noFileType;

  GBM gbm{};
  GBMRGB palette[256]{};
  gbmhelp::ImageFileReader source(gbm, palette, s.read);
  if (const int opened = source.open(request.sourceName); opened != GBM_ERR_OK) {
    return opened == GBM_ERR_NOT_FOUND ? resize_result::noFileType : resize_result::sourceNotOpened;
  }
  if (!infoOnly && wantsFrames(s, request, targetType)) {
    std::int32_t frames = 0;
    std::int32_t loops = 0;
    // A source of one image, or of a format without frames, is resized as without the word; an
    // animation whose frames cannot be gone through answers as unreadable pels, one whose canvas
    // is too large to compose as an unusable header.
    const int opened = source.readFrames(request.optionText, frames, loops);
    if (opened == GBM_ERR_OK && frames > 1) {
      return resizeFrames(s, request, source, gbm, targetType, loops);
    }
    if (opened == GBM_ERR_BAD_SIZE) return resize_result::unusableHeader;
    if (opened == GBM_ERR_READ || opened == GBM_ERR_BAD_DATA || opened == GBM_ERR_MEM) {
      return sourceReadFailure(opened);
    }
  }
  if (source.readHeader(request.optionText) != 0) return resize_result::unusableHeader;
  // A header without pels must never reach the size rules, which divide by its dimensions.
  if (gbm.w < 1 || gbm.h < 1) return resize_result::unusableHeader;
  if (infoOnly) {
    answerSourceInfo(gbm, result);
    return nullptr;
  }
  if (!isSupportedDepth(gbm.bpp)) return resize_result::unusableHeader;

  const FinalSize size = fixFinalSize(request, gbm.w, gbm.h);
  if (!passesRangeCheck(size)) {
    os::noteFailure("final size %lld x %lld: neither side lies in 1 to 10000",
                    static_cast<long long>(size.width), static_cast<long long>(size.height));
    return resize_result::sizeOutOfRange;
  }
  const FinalSize scaled = scaledSize(request, size, gbm.w, gbm.h);
  if (request.filtered) {
    const int reduced = decodeReducedFor(source, gbm, scaled);
    if (reduced != GBM_ERR_OK) return sourceReadFailure(reduced);
  }

  if (source.readPalette() != 0) return resize_result::paletteFailed;
  // background= takes a transparent palette index away too, before anything sees the palette.
  const bool flattenedIndex =
      request.words.flatten &&
      s.flattenTransparentIndex(&gbm, palette, request.words.background) != 0;

  ScaledPels pels{PixelBuffer({s.bufferAlloc, s.bufferFree}), gbm.bpp};
  bool streamed = false;
  if (const char* failed = scaleStreamed(s, request, source, gbm, palette, size, scaled, pels,
                                         streamed)) {
    return failed;
  }
  if (!streamed) {
    if (const char* failed = scaleWhole(s, request, source, gbm, palette, size, scaled, pels)) {
      return failed;
    }
  }
  PixelBuffer output = std::move(pels.data);
  int outputBpp = pels.bpp;

  const PelImage scaledImage{output.data(), scaled.width, scaled.height, outputBpp, palette};
  const Finishing finishing{request.words.flatten ? &request.words.background : nullptr,
                            request.words.eightBits};
  if (needsFinishing(scaledImage, size, finishing)) {
    const int finalBpp = finishedDepth(outputBpp, finishing);
    PixelBuffer finished = pixelBuffer(s, pixelBufferSize(size.width, size.height, finalBpp));
    if (finished.data() == nullptr) return resize_result::noMemory;
    finishImage(scaledImage, chooseWindow(scaledImage, size.width, size.height, request.words.crop),
                finishing, finished.data());
    // 16-bit gray (read as 48 bpp) stays gray at 8 bits.
    const bool gray = outputBpp == 48 && finalBpp == 24 &&
                      narrowToGrayPalette(finished.data(), size.width, size.height, palette);
    output = std::move(finished);
    outputBpp = gray ? 8 : finalBpp;
  }

  GBMFT type{};
  s.queryFiletype(targetType, &type);
  if (flattenedIndex && !asTrueColourWhereNeeded(s, type, size, palette, output, outputBpp)) {
    return resize_result::paletteFailed;
  }
  if ((type.flags & gbmWriteFlag(outputBpp)) == 0) {
    os::noteFailure("the target's format stores no images of %d bpp", outputBpp);
    return resize_result::depthNotStorable;
  }

  // A failed write never costs an existing target, nor the source when they are one.
  gbm.w = static_cast<int>(size.width);
  gbm.h = static_cast<int>(size.height);
  gbm.bpp = outputBpp;
  return writeResult(gbmhelp::writeImageFile(request.targetName, targetType, gbm, palette,
                                             output.data(), request.writerOptions, s.write));
}

// Answers the code, and traces it when it tells of a failure; with `why` a failure's answer goes
// on with the reason.
void answer(const char* code, const var& sourceName, bool why, var& result) {
  result.cpy(code);
  if (std::strcmp(code, resize_result::written) == 0) return;
  os::traceFailure("tiloReSize", sourceName, code);
  if (why) {
    const std::string reason = os::failureReason();
    if (!reason.empty()) result.cat(var(" ")).cat(var(reason.c_str()));
  }
}

}  // namespace

void reSizeWith(const ResizeServices& services, const rexxapi::Arguments& args, var& result) {
  if (args.count() == 0) {
    std::fputs(usageText, stderr);
    return answer(resize_result::noArguments, var(), false, result);
  }
  const bool why = asksForReason(args);
  ResizeRequest request;
  if (args.present(1)) request.sourceName.cpy(args.text(1));
  if (!QueryExist(request.sourceName)) {
    os::noteFailure("the source does not exist, is no file, or cannot be read");
    return answer(resize_result::sourceMissing, request.sourceName, why, result);
  }
  readRequestAfterSource(args, request);
  const char* code = resizeFile(services, request, args.count() == 1, result);
  if (code != nullptr) answer(code, request.sourceName, why, result);
}

void reSize(const rexxapi::Arguments& args, var& result) {
  reSizeWith(platformServices(), args, result);
}

}  // namespace vesmarin
