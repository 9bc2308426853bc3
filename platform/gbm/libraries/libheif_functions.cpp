// libheif, opened on first use: the functions heif.cpp and heif_hevc_decoder.cpp call, each
// forwarded to the library.
// A function called without an entry here leaves the package's link with an undefined symbol.
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBHEIF_FUNCTIONS(F) \
  F(int, heif_image_handle_get_number_of_metadata_blocks, (const heif_image_handle* handle, const char* type_filter), (handle, type_filter)) \
  F(int, heif_image_handle_get_list_of_metadata_block_IDs, (const heif_image_handle* handle, const char* type_filter, heif_item_id* ids, int count), (handle, type_filter, ids, count)) \
  F(const char*, heif_image_handle_get_metadata_content_type, (const heif_image_handle* handle, heif_item_id metadata_id), (handle, metadata_id)) \
  F(size_t, heif_image_handle_get_metadata_size, (const heif_image_handle* handle, heif_item_id metadata_id), (handle, metadata_id)) \
  F(heif_error, heif_image_handle_get_metadata, (const heif_image_handle* handle, heif_item_id metadata_id, void* out_data), (handle, metadata_id, out_data)) \
  F(heif_error, heif_init, (heif_init_params* init_params), (init_params)) \
  F(void, heif_deinit, (), ()) \
  F(heif_filetype_result, heif_check_filetype, (const uint8_t* data, int len), (data, len)) \
  F(heif_context*, heif_context_alloc, (), ()) \
  F(void, heif_context_free, (heif_context* context), (context)) \
  F(heif_error, heif_context_read_from_memory_without_copy, (heif_context* context, const void* mem, size_t size, const heif_reading_options* reading_options), (context, mem, size, reading_options)) \
  F(void, heif_context_set_max_decoding_threads, (heif_context* ctx, int max_threads), (ctx, max_threads)) \
  F(int, heif_image_handle_get_number_of_thumbnails, (const heif_image_handle* handle), (handle)) \
  F(int, heif_image_handle_get_list_of_thumbnail_IDs, (const heif_image_handle* handle, heif_item_id* ids, int count), (handle, ids, count)) \
  F(heif_error, heif_image_handle_get_thumbnail, (const heif_image_handle* main_image_handle, heif_item_id thumbnail_id, heif_image_handle** out_thumbnail_handle), (main_image_handle, thumbnail_id, out_thumbnail_handle)) \
  F(heif_error, heif_context_get_primary_image_handle, (heif_context* ctx, heif_image_handle** image_handle), (ctx, image_handle)) \
  F(void, heif_image_handle_release, (const heif_image_handle* image_handle), (image_handle)) \
  F(int, heif_image_handle_get_width, (const heif_image_handle* handle), (handle)) \
  F(int, heif_image_handle_get_height, (const heif_image_handle* handle), (handle)) \
  F(int, heif_image_handle_has_alpha_channel, (const heif_image_handle* image_handle), (image_handle)) \
  F(int, heif_image_handle_get_luma_bits_per_pixel, (const heif_image_handle* image_handle), (image_handle)) \
  F(int, heif_image_handle_get_ispe_width, (const heif_image_handle* handle), (handle)) \
  F(int, heif_image_handle_get_ispe_height, (const heif_image_handle* handle), (handle)) \
  F(heif_decoding_options*, heif_decoding_options_alloc, (), ()) \
  F(void, heif_decoding_options_free, (heif_decoding_options* decoding_options), (decoding_options)) \
  F(heif_error, heif_decode_image, (const heif_image_handle* in_handle, heif_image** out_img, heif_colorspace colorspace, heif_chroma chroma, const heif_decoding_options* options), (in_handle, out_img, colorspace, chroma, options)) \
  F(int, heif_image_get_primary_width, (const heif_image* image), (image)) \
  F(int, heif_image_get_primary_height, (const heif_image* image), (image)) \
  F(int, heif_image_get_bits_per_pixel_range, (const heif_image* image, heif_channel channel), (image, channel)) \
  F(const uint8_t*, heif_image_get_plane_readonly, (const heif_image* image, heif_channel channel, int* out_stride), (image, channel, out_stride)) \
  F(void, heif_image_release, (const heif_image* image), (image)) \
  F(heif_color_profile_type, heif_image_handle_get_color_profile_type, (const heif_image_handle* handle), (handle)) \
  F(size_t, heif_image_handle_get_raw_color_profile_size, (const heif_image_handle* handle), (handle)) \
  F(heif_error, heif_image_handle_get_raw_color_profile, (const heif_image_handle* handle, void* out_data), (handle, out_data)) \
  F(heif_error, heif_register_decoder_plugin, (const heif_decoder_plugin* plugin), (plugin)) \
  F(heif_error, heif_image_create, (int width, int height, heif_colorspace colorspace, heif_chroma chroma, heif_image** out_image), (width, height, colorspace, chroma, out_image)) \
  F(heif_error, heif_image_add_plane, (heif_image* image, heif_channel channel, int width, int height, int bit_depth), (image, channel, width, height, bit_depth)) \
  F(uint8_t*, heif_image_get_plane, (heif_image* image, heif_channel channel, int* out_stride), (image, channel, out_stride)) \
  F(heif_color_profile_nclx*, heif_nclx_color_profile_alloc, (), ()) \
  F(void, heif_nclx_color_profile_free, (heif_color_profile_nclx* nclx_profile), (nclx_profile)) \
  F(heif_error, heif_nclx_color_profile_set_color_primaries, (heif_color_profile_nclx* nclx, uint16_t cp), (nclx, cp)) \
  F(heif_error, heif_nclx_color_profile_set_transfer_characteristics, (heif_color_profile_nclx* nclx, uint16_t transfer_characteristics), (nclx, transfer_characteristics)) \
  F(heif_error, heif_nclx_color_profile_set_matrix_coefficients, (heif_color_profile_nclx* nclx, uint16_t matrix_coefficients), (nclx, matrix_coefficients)) \
  F(heif_error, heif_image_set_nclx_color_profile, (heif_image* image, const heif_color_profile_nclx* color_profile), (image, color_profile)) \
  F(void, heif_image_add_decoding_warning, (heif_image* image, heif_error err), (image, err))

namespace gbm {
namespace {

VESMARIN_SHARED_LIBRARY(libheif, LibheifSlot, VESMARIN_LIBHEIF_SONAME, VESMARIN_LIBHEIF_FUNCTIONS)

}  // namespace

bool libheifLoaded() { return libheif().loaded(); }

}  // namespace gbm

#define VESMARIN_LIBHEIF_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libheif, gbm::LibheifSlot, __VA_ARGS__)
extern "C" {
VESMARIN_LIBHEIF_FUNCTIONS(VESMARIN_LIBHEIF_FORWARD)
}
