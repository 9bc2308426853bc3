// libavif, opened on first use: the functions avif.cpp calls, each forwarded to the library.
// A function called without an entry here leaves the package's link with an undefined symbol.
#include <avif/avif.h>

#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBAVIF_FUNCTIONS(F) \
  F(const char*, avifResultToString, (avifResult result), (result)) \
  F(avifBool, avifPeekCompatibleFileType, (const avifROData* input), (input)) \
  F(avifDecoder*, avifDecoderCreate, (void), ()) \
  F(void, avifDecoderDestroy, (avifDecoder* decoder), (decoder)) \
  F(avifResult, avifDecoderSetSource, (avifDecoder* decoder, avifDecoderSource source), (decoder, source)) \
  F(avifResult, avifDecoderSetIOMemory, (avifDecoder* decoder, const uint8_t* data, size_t size), (decoder, data, size)) \
  F(avifResult, avifDecoderParse, (avifDecoder* decoder), (decoder)) \
  F(avifResult, avifDecoderNthImage, (avifDecoder* decoder, uint32_t frameIndex), (decoder, frameIndex)) \
  F(avifBool, avifCropRectConvertCleanApertureBox, (avifCropRect* cropRect, const avifCleanApertureBox* clap, uint32_t imageW, uint32_t imageH, avifPixelFormat yuvFormat, avifDiagnostics* diag), (cropRect, clap, imageW, imageH, yuvFormat, diag)) \
  F(avifImage*, avifImageCreate, (uint32_t width, uint32_t height, uint32_t depth, avifPixelFormat yuvFormat), (width, height, depth, yuvFormat)) \
  F(avifImage*, avifImageCreateEmpty, (void), ()) \
  F(avifResult, avifImageSetViewRect, (avifImage* dstImage, const avifImage* srcImage, const avifCropRect* rect), (dstImage, srcImage, rect)) \
  F(void, avifImageDestroy, (avifImage* image), (image)) \
  F(void, avifImageSetProfileICC, (avifImage* image, const uint8_t* icc, size_t iccSize), (image, icc, iccSize)) \
  F(void, avifImageSetMetadataExif, (avifImage* image, const uint8_t* exif, size_t exifSize), (image, exif, exifSize)) \
  F(void, avifImageSetMetadataXMP, (avifImage* image, const uint8_t* xmp, size_t xmpSize), (image, xmp, xmpSize)) \
  F(void, avifRGBImageSetDefaults, (avifRGBImage* rgb, const avifImage* image), (rgb, image)) \
  F(avifResult, avifImageYUVToRGB, (const avifImage* image, avifRGBImage* rgb), (image, rgb)) \
  F(avifResult, avifImageRGBToYUV, (avifImage* image, const avifRGBImage* rgb), (image, rgb)) \
  F(const char*, avifCodecName, (avifCodecChoice choice, avifCodecFlags requiredFlags), (choice, requiredFlags)) \
  F(avifEncoder*, avifEncoderCreate, (void), ()) \
  F(void, avifEncoderDestroy, (avifEncoder* encoder), (encoder)) \
  F(void, avifEncoderSetCodecSpecificOption, (avifEncoder* encoder, const char* key, const char* value), (encoder, key, value)) \
  F(avifResult, avifEncoderWrite, (avifEncoder* encoder, const avifImage* image, avifRWData* output), (encoder, image, output)) \
  F(void, avifRWDataFree, (avifRWData* raw), (raw))

namespace gbm {
namespace {

VESMARIN_SHARED_LIBRARY(libavif, LibavifSlot, VESMARIN_LIBAVIF_SONAME, VESMARIN_LIBAVIF_FUNCTIONS)

}  // namespace

bool libavifLoaded() { return libavif().loaded(); }

}  // namespace gbm

#define VESMARIN_LIBAVIF_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libavif, gbm::LibavifSlot, __VA_ARGS__)
extern "C" {
VESMARIN_LIBAVIF_FUNCTIONS(VESMARIN_LIBAVIF_FORWARD)
}
