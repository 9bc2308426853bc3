// libjxl and libjxl_threads, opened on first use: the functions jxl.cpp calls, each forwarded to
// its library. A function called without an entry here leaves the package's link with an
// undefined symbol.
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBJXL_FUNCTIONS(F) \
  F(JxlSignature, JxlSignatureCheck, (const uint8_t* buf, size_t len), (buf, len)) \
  F(JxlDecoder*, JxlDecoderCreate, (const JxlMemoryManager* memory_manager), (memory_manager)) \
  F(void, JxlDecoderDestroy, (JxlDecoder* dec), (dec)) \
  F(JxlDecoderStatus, JxlDecoderSetParallelRunner, (JxlDecoder* dec, JxlParallelRunner parallel_runner, void* parallel_runner_opaque), (dec, parallel_runner, parallel_runner_opaque)) \
  F(JxlDecoderStatus, JxlDecoderSubscribeEvents, (JxlDecoder* dec, int events_wanted), (dec, events_wanted)) \
  F(JxlDecoderStatus, JxlDecoderSetUnpremultiplyAlpha, (JxlDecoder* dec, JXL_BOOL unpremul_alpha), (dec, unpremul_alpha)) \
  F(JxlDecoderStatus, JxlDecoderProcessInput, (JxlDecoder* dec), (dec)) \
  F(JxlDecoderStatus, JxlDecoderSetInput, (JxlDecoder* dec, const uint8_t* data, size_t size), (dec, data, size)) \
  F(JxlDecoderStatus, JxlDecoderGetBasicInfo, (const JxlDecoder* dec, JxlBasicInfo* info), (dec, info)) \
  F(JxlDecoderStatus, JxlDecoderSetImageOutCallback, (JxlDecoder* dec, const JxlPixelFormat* format, JxlImageOutCallback callback, void* opaque), (dec, format, callback, opaque)) \
  F(JxlEncoder*, JxlEncoderCreate, (const JxlMemoryManager* memory_manager), (memory_manager)) \
  F(void, JxlEncoderDestroy, (JxlEncoder* enc), (enc)) \
  F(JxlEncoderStatus, JxlEncoderSetParallelRunner, (JxlEncoder* enc, JxlParallelRunner parallel_runner, void* parallel_runner_opaque), (enc, parallel_runner, parallel_runner_opaque)) \
  F(JxlEncoderError, JxlEncoderGetError, (JxlEncoder* enc), (enc)) \
  F(JxlEncoderStatus, JxlEncoderProcessOutput, (JxlEncoder* enc, uint8_t** next_out, size_t* avail_out), (enc, next_out, avail_out)) \
  F(JxlEncoderStatus, JxlEncoderAddImageFrame, (const JxlEncoderFrameSettings* frame_settings, const JxlPixelFormat* pixel_format, const void* buffer, size_t size), (frame_settings, pixel_format, buffer, size)) \
  F(void, JxlEncoderCloseInput, (JxlEncoder* enc), (enc)) \
  F(JxlEncoderStatus, JxlEncoderSetColorEncoding, (JxlEncoder* enc, const JxlColorEncoding* color), (enc, color)) \
  F(void, JxlEncoderInitBasicInfo, (JxlBasicInfo* info), (info)) \
  F(JxlEncoderStatus, JxlEncoderSetBasicInfo, (JxlEncoder* enc, const JxlBasicInfo* info), (enc, info)) \
  F(JxlEncoderStatus, JxlEncoderFrameSettingsSetOption, (JxlEncoderFrameSettings* frame_settings, JxlEncoderFrameSettingId option, int64_t value), (frame_settings, option, value)) \
  F(JxlEncoderStatus, JxlEncoderSetFrameLossless, (JxlEncoderFrameSettings* frame_settings, JXL_BOOL lossless), (frame_settings, lossless)) \
  F(JxlEncoderStatus, JxlEncoderSetFrameDistance, (JxlEncoderFrameSettings* frame_settings, float distance), (frame_settings, distance)) \
  F(JxlEncoderFrameSettings*, JxlEncoderFrameSettingsCreate, (JxlEncoder* enc, const JxlEncoderFrameSettings* source), (enc, source)) \
  F(void, JxlColorEncodingSetToSRGB, (JxlColorEncoding* color_encoding, JXL_BOOL is_gray), (color_encoding, is_gray)) \
  F(JxlDecoderStatus, JxlDecoderSetKeepOrientation, (JxlDecoder* dec, JXL_BOOL skip_reorientation), (dec, skip_reorientation)) \
  F(JxlDecoderStatus, JxlDecoderGetColorAsEncodedProfile, (const JxlDecoder* dec, const JxlPixelFormat* unused_format, JxlColorProfileTarget target, JxlColorEncoding* color_encoding), (dec, unused_format, target, color_encoding)) \
  F(JxlDecoderStatus, JxlDecoderGetICCProfileSize, (const JxlDecoder* dec, const JxlPixelFormat* unused_format, JxlColorProfileTarget target, size_t* size), (dec, unused_format, target, size)) \
  F(JxlDecoderStatus, JxlDecoderGetColorAsICCProfile, (const JxlDecoder* dec, const JxlPixelFormat* unused_format, JxlColorProfileTarget target, uint8_t* icc_profile, size_t size), (dec, unused_format, target, icc_profile, size)) \
  F(JxlEncoderStatus, JxlEncoderSetICCProfile, (JxlEncoder* enc, const uint8_t* icc_profile, size_t size), (enc, icc_profile, size)) \
  F(JxlEncoderStatus, JxlEncoderUseBoxes, (JxlEncoder* enc), (enc)) \
  F(JxlEncoderStatus, JxlEncoderAddBox, (JxlEncoder* enc, const JxlBoxType type, const uint8_t* contents, size_t size, JXL_BOOL compress_box), (enc, type, contents, size, compress_box))

#define VESMARIN_LIBJXL_THREADS_FUNCTIONS(F) \
  F(JxlParallelRetCode, JxlThreadParallelRunner, (void* runner_opaque, void* jpegxl_opaque, JxlParallelRunInit init, JxlParallelRunFunction func, uint32_t start_range, uint32_t end_range), (runner_opaque, jpegxl_opaque, init, func, start_range, end_range)) \
  F(void*, JxlThreadParallelRunnerCreate, (const JxlMemoryManager* memory_manager, size_t num_worker_threads), (memory_manager, num_worker_threads)) \
  F(void, JxlThreadParallelRunnerDestroy, (void* runner_opaque), (runner_opaque)) \
  F(size_t, JxlThreadParallelRunnerDefaultNumWorkerThreads, (), ())

namespace gbm {
namespace {

VESMARIN_SHARED_LIBRARY(libjxl, LibjxlSlot, VESMARIN_LIBJXL_SONAME, VESMARIN_LIBJXL_FUNCTIONS)
VESMARIN_SHARED_LIBRARY(libjxlThreads, LibjxlThreadsSlot, VESMARIN_LIBJXL_THREADS_SONAME,
                        VESMARIN_LIBJXL_THREADS_FUNCTIONS)

}  // namespace

bool libjxlLoaded() { return libjxl().loaded() && libjxlThreads().loaded(); }

}  // namespace gbm

#define VESMARIN_LIBJXL_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libjxl, gbm::LibjxlSlot, __VA_ARGS__)
#define VESMARIN_LIBJXL_THREADS_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libjxlThreads, gbm::LibjxlThreadsSlot, __VA_ARGS__)
extern "C" {
VESMARIN_LIBJXL_FUNCTIONS(VESMARIN_LIBJXL_FORWARD)
VESMARIN_LIBJXL_THREADS_FUNCTIONS(VESMARIN_LIBJXL_THREADS_FORWARD)
}
