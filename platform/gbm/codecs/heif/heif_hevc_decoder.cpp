// libheif hands a decoder the NAL units of one image, each after its length in 4 bytes (the
// parameter sets first), and asks it once for the image. This one gives libde265 those units and
// makes its picture into a heif_image as libheif's own decoder does: the planes as decoded, the
// colour description of the stream's VUI (primaries, transfer, matrix, range) as the image's nclx,
// so that libheif's conversion to RGB gives the same pels. libde265's pictures are the same on any
// number of worker threads; libheif 1.15 starts one.
#include "platform/gbm/codecs/heif/heif_hevc_decoder.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/gbm/libraries/codec_libraries.h"

namespace gbm {

namespace {

// libheif takes the decoder of the highest priority; its own has 100.
constexpr int kPriority = 150;
constexpr int kDecoderPluginVersion = 3;  // libheif 1.15's heif_decoder_plugin

// The worker threads of the decoders made on this thread; 0 decodes on the thread itself.
thread_local int decodingThreads = 0;

const char kSuccess[] = "Success";
constexpr heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, kSuccess};

heif_error pluginError(heif_suberror_code code, const char* message) {
  return {heif_error_Decoder_plugin_error, code, message};
}

struct HevcDecoder {
  de265_decoder_context* context = nullptr;
  bool strict = false;
};

const char* pluginName() { return "libde265 HEVC decoder with worker threads"; }

int supportsFormat(heif_compression_format format) {
  return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error newDecoder(void** decoder) {
  auto* hevc = new (std::nothrow) HevcDecoder;
  if (hevc != nullptr) hevc->context = de265_new_decoder();
  if (hevc == nullptr || hevc->context == nullptr) {
    delete hevc;
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory for libde265"};
  }
  // Threads that cannot start leave the decoding to the calling thread.
  if (decodingThreads > 0) de265_start_worker_threads(hevc->context, decodingThreads);
  *decoder = hevc;
  return kOk;
}

void freeDecoder(void* decoder) {
  auto* hevc = static_cast<HevcDecoder*>(decoder);
  de265_free_decoder(hevc->context);
  delete hevc;
}

void setStrictDecoding(void* decoder, int strict) { static_cast<HevcDecoder*>(decoder)->strict = strict != 0; }

heif_error pushData(void* decoder, const void* data, std::size_t size) {
  auto* hevc = static_cast<HevcDecoder*>(decoder);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t at = 0; at < size;) {
    if (size - at < 4) return pluginError(heif_suberror_End_of_data, "a NAL unit's length is cut");
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    at += 4;
    if (length > size - at || length > INT_MAX) {
      return pluginError(heif_suberror_End_of_data, "a NAL unit reaches beyond the image's data");
    }
    de265_push_NAL(hevc->context, bytes + at, static_cast<int>(length), 0, nullptr);
    at += length;
  }
  return kOk;
}

// The planes of `picture` in a new YCbCr (or monochrome) heif_image of their depth.
heif_error imageOf(const de265_image* picture, heif_image** image) {
  const bool mono = de265_get_chroma_format(picture) == de265_chroma_mono;
  heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                       mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                       static_cast<heif_chroma>(de265_get_chroma_format(picture)), image);
  if (error.code != heif_error_Ok) return error;
  constexpr heif_channel kChannels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const int bits = de265_get_bits_per_pixel(picture, 0);
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    if (de265_get_bits_per_pixel(picture, c) != bits) {
      error = {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
               "channels of different depths"};
      break;
    }
    const int w = de265_get_image_width(picture, c), h = de265_get_image_height(picture, c);
    if (w <= 0 || h <= 0) {
      error = pluginError(heif_suberror_Invalid_image_size, "a plane without pels");
      break;
    }
    error = heif_image_add_plane(*image, kChannels[c], w, h, bits);
    if (error.code != heif_error_Ok) break;
    int fromStride = 0, toStride = 0;
    const std::uint8_t* from = de265_get_image_plane(picture, c, &fromStride);
    std::uint8_t* to = heif_image_get_plane(*image, kChannels[c], &toStride);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>((bits + 7) / 8);
    for (int y = 0; y < h; ++y) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(toStride) * y,
                  from + static_cast<std::ptrdiff_t>(fromStride) * y, rowBytes);
    }
  }
  if (error.code != heif_error_Ok) {
    heif_image_release(*image);
    *image = nullptr;
  }
  return error;
}

// The picture's colour description from the stream's VUI, as the image's nclx. A value that nclx
// does not know fails a strict decode and is a warning of the image otherwise.
heif_error describeColour(const de265_image* picture, bool strict, heif_image* image) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (nclx == nullptr) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory for nclx"};
  const heif_error settings[] = {
      heif_nclx_color_profile_set_color_primaries(
          nclx, static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture))),
      heif_nclx_color_profile_set_transfer_characteristics(
          nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture))),
      heif_nclx_color_profile_set_matrix_coefficients(
          nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture))),
  };
  for (const heif_error& setting : settings) {
    if (setting.code == heif_error_Ok) continue;
    if (strict) {
      heif_nclx_color_profile_free(nclx);
      return setting;
    }
    heif_image_add_decoding_warning(image, setting);
  }
  nclx->full_range_flag = de265_get_image_full_range_flag(picture) != 0 ? 1 : 0;
  const heif_error set = heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);
  return set;
}

// Decodes what was pushed; the last picture it gives is the image. A decoding error ends the
// decoding with the pictures made before it, as libheif's own decoder ends it.
heif_error decodeImage(void* decoder, heif_image** image) {
  auto* hevc = static_cast<HevcDecoder*>(decoder);
  *image = nullptr;
  de265_flush_data(hevc->context);
  int more = 0;
  do {
    more = 0;
    if (de265_decode(hevc->context, &more) != DE265_OK) break;
    const de265_image* picture = de265_get_next_picture(hevc->context);
    if (picture == nullptr) continue;
    if (*image != nullptr) heif_image_release(*image);
    heif_error error = imageOf(picture, image);
    if (error.code == heif_error_Ok) error = describeColour(picture, hevc->strict, *image);
    de265_release_next_picture(hevc->context);
    if (error.code != heif_error_Ok) {
      if (*image != nullptr) heif_image_release(*image);
      *image = nullptr;
      return error;
    }
  } while (more != 0);
  return kOk;
}

const heif_decoder_plugin kDecoder = {
    kDecoderPluginVersion,
    pluginName,
    nullptr,  // libde265 initialises itself with its first decoder
    nullptr,
    supportsFormat,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrictDecoding,
    "vesmarin-libde265",
};

}  // namespace

void registerHevcDecoder() {
  if (libde265Loaded()) heif_register_decoder_plugin(&kDecoder);
}

HevcDecodingThreads::HevcDecodingThreads(int threads) : previous_(decodingThreads) {
  decodingThreads = threads;
}

HevcDecodingThreads::~HevcDecodingThreads() { decodingThreads = previous_; }

}  // namespace gbm
