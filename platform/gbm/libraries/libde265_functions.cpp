// libde265, opened on first use: the functions the HEVC decoder of codecs/heif calls, each forwarded
// to the library. A function called without an entry here leaves the package's link with an
// undefined symbol.
#include <libde265/de265.h>

#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBDE265_FUNCTIONS(F) \
  F(de265_error, de265_init, (void), ()) \
  F(de265_error, de265_free, (void), ()) \
  F(de265_decoder_context*, de265_new_decoder, (void), ()) \
  F(de265_error, de265_start_worker_threads, (de265_decoder_context* context, int number_of_threads), (context, number_of_threads)) \
  F(de265_error, de265_free_decoder, (de265_decoder_context* context), (context)) \
  F(de265_error, de265_push_NAL, (de265_decoder_context* context, const void* data, int length, de265_PTS pts, void* user_data), (context, data, length, pts, user_data)) \
  F(de265_error, de265_flush_data, (de265_decoder_context* context), (context)) \
  F(de265_error, de265_decode, (de265_decoder_context* context, int* more), (context, more)) \
  F(const de265_image*, de265_get_next_picture, (de265_decoder_context* context), (context)) \
  F(void, de265_release_next_picture, (de265_decoder_context* context), (context)) \
  F(de265_chroma, de265_get_chroma_format, (const de265_image* image), (image)) \
  F(int, de265_get_image_width, (const de265_image* image, int channel), (image, channel)) \
  F(int, de265_get_image_height, (const de265_image* image, int channel), (image, channel)) \
  F(int, de265_get_bits_per_pixel, (const de265_image* image, int channel), (image, channel)) \
  F(const uint8_t*, de265_get_image_plane, (const de265_image* image, int channel, int* out_stride), (image, channel, out_stride)) \
  F(int, de265_get_image_colour_primaries, (const de265_image* image), (image)) \
  F(int, de265_get_image_transfer_characteristics, (const de265_image* image), (image)) \
  F(int, de265_get_image_matrix_coefficients, (const de265_image* image), (image)) \
  F(int, de265_get_image_full_range_flag, (const de265_image* image), (image))

namespace gbm {
namespace {

VESMARIN_SHARED_LIBRARY(libde265, Libde265Slot, VESMARIN_LIBDE265_SONAME, VESMARIN_LIBDE265_FUNCTIONS)

}  // namespace

bool libde265Loaded() { return libde265().loaded(); }

}  // namespace gbm

#define VESMARIN_LIBDE265_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libde265, gbm::Libde265Slot, __VA_ARGS__)
extern "C" {
VESMARIN_LIBDE265_FUNCTIONS(VESMARIN_LIBDE265_FORWARD)
}
