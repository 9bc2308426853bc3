#include "resize/resize.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/files.h"
#include "resize/colour.h"
#include "resize/filters.h"
#include "resize/request.h"
#include "resize/result_codes.h"

namespace vesmarin {

namespace {

constexpr const char* usageText =
    "Syntax:  rc = tiloReSize( srcfName, tgtfName, w, h, opt, opt_in, opt_out )\n"
    "Example: rc = tiloReSize( 'C:OS2BITMAPGMARBLE.BMP',, 120 )\n";

// Each guard below releases one thing the call took; destroyed in reverse order of taking, they
// undo everything on every way out of the call.

class GbmSession {
 public:
  explicit GbmSession(const ResizeServices& s) : s_(s) { s_.gbmInit(); }
  ~GbmSession() { s_.gbmDeinit(); }
  GbmSession(const GbmSession&) = delete;
  GbmSession& operator=(const GbmSession&) = delete;

 private:
  const ResizeServices& s_;
};

class OpenFile {
 public:
  OpenFile(const ResizeServices& s, int fd) : s_(s), fd_(fd) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }
  void close() {
    if (fd_ != -1) s_.ioClose(fd_);
    fd_ = -1;
  }

 private:
  const ResizeServices& s_;
  int fd_;
};

class PixelBuffer {
 public:
  PixelBuffer(const ResizeServices& s, std::size_t bytes)
      : s_(s), data_(bytes ? s.bufferAlloc(bytes) : nullptr), size_(bytes) {}
  ~PixelBuffer() { release(); }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  std::uint8_t* data() const { return data_; }
  void release() {
    s_.bufferFree(data_);
    data_ = nullptr;
  }
  // For functions that replace the buffer by another one (and release the old).
  std::uint8_t** address() { return &data_; }
  std::size_t* sizeAddress() { return &size_; }

 private:
  const ResizeServices& s_;
  std::uint8_t* data_;
  std::size_t size_;
};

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
int decodeReducedFor(const ResizeServices& s, int fd, int ft, GBM& gbm, const FinalSize& size) {
  if (size.width < 1 || size.height < 1) return GBM_ERR_OK;  // nothing will be scaled
  const std::int64_t minW = std::min<std::int64_t>(2 * size.width, gbm.w);
  const std::int64_t minH = std::min<std::int64_t>(2 * size.height, gbm.h);
  if (minW == gbm.w && minH == gbm.h) return GBM_ERR_OK;
  return s.readReduced(fd, ft, &gbm, static_cast<std::int32_t>(minW),
                       static_cast<std::int32_t>(minH));
}

// Runs the stages after the request was read; answers the result code.
const char* resizeFile(const ResizeServices& s, const ResizeRequest& request, bool infoOnly,
                       var& result) {
  GbmSession session(s);

  int sourceType = 0;
  int targetType = 0;
  if (s.guessFiletype(request.sourceName, &sourceType) != 0) return resize_result::noFileType;
  if (s.guessFiletype(request.targetName, &targetType) != 0) return resize_result::noFileType;

  OpenFile source(s, s.ioOpen(request.sourceName, GBM_O_RDONLY));
  if (source.fd() == -1) return resize_result::sourceNotOpened;
  GBM gbm{};
  if (s.readHeader(request.sourceName, source.fd(), sourceType, &gbm, request.optionText) != 0) {
    return resize_result::unusableHeader;
  }
  // A header without pels must never reach the size rules, which divide by its dimensions.
  if (gbm.w < 1 || gbm.h < 1) return resize_result::unusableHeader;
  if (infoOnly) {
    answerSourceInfo(gbm, result);
    return nullptr;
  }
  if (!isSupportedDepth(gbm.bpp)) return resize_result::unusableHeader;

  const FinalSize size = fixFinalSize(request, gbm.w, gbm.h);
  if (!passesRangeCheck(size)) return resize_result::sizeOutOfRange;
  if (request.filtered) {
    const int reduced = decodeReducedFor(s, source.fd(), sourceType, gbm, size);
    if (reduced == GBM_ERR_MEM) return resize_result::noMemory;
    if (reduced != GBM_ERR_OK) return resize_result::sourceDataUnreadable;
  }

  GBMRGB palette[256]{};
  if (s.readPalette(source.fd(), sourceType, &gbm, palette) != 0) return resize_result::paletteFailed;
  PixelBuffer sourceData(s, pixelBufferSize(gbm.w, gbm.h, gbm.bpp));
  if (sourceData.data() == nullptr) return resize_result::noMemory;
  // The decoder's own memory counts as much as the pixel buffer's: lacking it is "8" too.
  const int read = s.readData(source.fd(), sourceType, &gbm, sourceData.data());
  if (read == GBM_ERR_MEM) return resize_result::noMemory;
  if (read != GBM_ERR_OK) return resize_result::sourceDataUnreadable;

  // Dispatch: no filter keeps depth and palette; a filter on a gray palette gives 8-bit gray; on
  // any other palette the image is expanded to 24 bits first; true colour keeps its depth.
  int outputBpp = gbm.bpp;
  bool gray = false;
  if (request.filtered && gbm.bpp <= 8) {
    gray = isGrayscalePalette(palette, 1 << gbm.bpp) != 0;
    if (!gray) {
      if (!expandTo24Bit(s, &gbm, palette, sourceData.address(), sourceData.sizeAddress())) {
        return resize_result::paletteFailed;
      }
      outputBpp = 24;
    } else {
      outputBpp = 8;
    }
  }

  // A dimension of 0 (the other one being in range) leaves nothing to scale or write.
  if (size.width < 1 || size.height < 1) return resize_result::nothingToScale;
  PixelBuffer output(s, pixelBufferSize(size.width, size.height, outputBpp));
  if (output.data() == nullptr) return resize_result::noMemory;
  const int finalWidth = static_cast<int>(size.width);
  const int finalHeight = static_cast<int>(size.height);
  source.close();

  const auto filterId = static_cast<std::int32_t>(filterNameTable[request.filterIndex].id);
  int scaled;
  if (!request.filtered) {
    scaled = s.simpleScale(sourceData.data(), gbm.w, gbm.h, output.data(), finalWidth, finalHeight,
                           gbm.bpp);
  } else if (gray) {
    scaled = s.filteredScaleGray(sourceData.data(), gbm.w, gbm.h, gbm.bpp, palette, output.data(),
                                 finalWidth, finalHeight, palette, filterId);
  } else {
    scaled = s.filteredScaleColour(sourceData.data(), gbm.w, gbm.h, output.data(), finalWidth,
                                   finalHeight, outputBpp, filterId);
  }
  sourceData.release();
  if (scaled != 0) return resize_result::scalerFailed;

  GBMFT type{};
  s.queryFiletype(targetType, &type);
  if ((type.flags & gbmWriteFlag(outputBpp)) == 0) return resize_result::depthNotStorable;

  // The image goes to a temporary file beside the target, which replaces the target only once it
  // is complete: a failed write never costs an existing target, nor the source when they are one.
  os::ReplacementFile target(request.targetName);
  if (target.fd() == -1) return resize_result::targetNotWritten;
  gbm.w = finalWidth;
  gbm.h = finalHeight;
  gbm.bpp = outputBpp;
  const int written =
      s.write(request.targetName, target.fd(), targetType, &gbm, palette, output.data(), "");
  if (written != 0 || !target.commit()) return resize_result::targetNotWritten;
  return resize_result::written;
}

}  // namespace

void reSizeWith(const ResizeServices& services, const rexxapi::Arguments& args, var& result) {
  if (args.count() == 0) {
    std::fputs(usageText, stderr);
    result.cpy(resize_result::noArguments);
    return;
  }
  ResizeRequest request;
  if (args.present(1)) request.sourceName.cpy(args.text(1));
  if (!QueryExist(request.sourceName)) {
    result.cpy(resize_result::sourceMissing);
    return;
  }
  readRequestAfterSource(args, request);
  const char* code = resizeFile(services, request, args.count() == 1, result);
  if (code != nullptr) result.cpy(code);
}

void reSize(const rexxapi::Arguments& args, var& result) {
  reSizeWith(platformServices(), args, result);
}

}  // namespace vesmarin
