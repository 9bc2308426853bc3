// HEIF (HEIC) and AVIF through libheif: one reader for both file types, the file's own content
// deciding the codec (HEVC or AV1); AVIF is written too.
//
// Reading gives the primary image as it is meant to be seen: libheif applies the file's
// transformations (rotation, mirroring, cropping), so the header reports the displayed size; with
// option `keeporientation` none is applied and the header reports the stored size. The raw ICC
// profile (colr box of type prof or rICC) is kept for the writer.
// Samples of 8 bits give 24 bpp, or 32 with alpha; deeper samples (10 or 12 bits) give 48 or 64
// bpp, widened to 16 bits. Monochrome files read as colour with equal components, as libheif
// converts them. The file is read whole into memory; libheif's own security limits (image size,
// box sizes and counts) refuse hostile headers before anything is decoded, and so does the
// reader for derived images that declare a larger canvas than the image's stated size.
//
// Writing AVIF (AV1 through libaom): 8 bpp (its palette's colours), 24, 32, 48 and 64 bpp, the
// deep ones with 12 bits per sample: libheif 1.15
// gives libaom the profile of 12-bit streams for every depth above 8, with which a 10-bit stream
// stops the process in an assertion of libaom. Lossy, at quality 75 unless option `quality=N`
// (0 to 100, on libheif's scale) says otherwise; chroma is subsampled 4:2:0 as libheif's AV1
// encoder does by default. The image's RGB ICC profile goes into a colr box unchanged. HEIC is
// not written: the HEVC encoder (x265) leaks memory at every
// image, which a long-lived caller would pile up.
#include <libheif/heif.h>

#include <bit>
#include <climits>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codec_libraries.h"
#include "platform/gbm/codec_support.h"
#include "platform/gbm/heif_canvas.h"
#include "platform/gbm/io.h"
#include "platform/gbm/sample_rows.h"
#include "platform/os/failure.h"

namespace gbm {

namespace {

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 32;
constexpr int kDefaultQuality = 75;
constexpr int kStoredDeepBits = 12;

// libheif's codecs are registered by heif_init; every user of the library holds one session.
class LibheifSession {
 public:
  LibheifSession() : ok_(heif_init(nullptr).code == heif_error_Ok) {}
  ~LibheifSession() {
    if (ok_) heif_deinit();
  }
  LibheifSession(const LibheifSession&) = delete;
  LibheifSession& operator=(const LibheifSession&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

struct ContextFree {
  void operator()(heif_context* p) const { heif_context_free(p); }
};
struct HandleRelease {
  void operator()(const heif_image_handle* p) const { heif_image_handle_release(p); }
};
struct ImageRelease {
  void operator()(const heif_image* p) const { heif_image_release(p); }
};
struct EncoderRelease {
  void operator()(heif_encoder* p) const { heif_encoder_release(p); }
};
struct DecodingOptionsFree {
  void operator()(heif_decoding_options* p) const { heif_decoding_options_free(p); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<const heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<const heif_image, ImageRelease>;

// The library's result code for a libheif error met while reading.
int readError(const heif_error& error) {
  if (error.code != heif_error_Ok) os::noteFailure("HEIF: %s", error.message);
  switch (error.code) {
    case heif_error_Ok: return GBM_ERR_OK;
    case heif_error_Memory_allocation_error: return GBM_ERR_MEM;
    case heif_error_Unsupported_filetype: return GBM_ERR_BAD_MAGIC;
    case heif_error_Unsupported_feature: return GBM_ERR_NOT_SUPP;
    case heif_error_Invalid_input:
      if (error.subcode == heif_suberror_End_of_data) return GBM_ERR_READ;
      if (error.subcode == heif_suberror_Security_limit_exceeded) return GBM_ERR_BAD_SIZE;
      return GBM_ERR_BAD_DATA;
    default: return GBM_ERR_BAD_DATA;
  }
}

int writeError(const heif_error& error) {
  if (error.code != heif_error_Ok) os::noteFailure("HEIF: %s", error.message);
  switch (error.code) {
    case heif_error_Ok: return GBM_ERR_OK;
    case heif_error_Memory_allocation_error: return GBM_ERR_MEM;
    case heif_error_Unsupported_feature: return GBM_ERR_NOT_SUPP;
    default: return GBM_ERR_WRITE;
  }
}

// Interleaved chroma of R, G, B (and alpha) samples, 16-bit ones in host order.
heif_chroma interleavedChroma(bool alpha, bool deep) {
  constexpr bool little = std::endian::native == std::endian::little;
  if (!deep) return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (alpha) return little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE;
  return little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE;
}

class HeifReader final : public Reader {
 public:
  int readHeader(int fd, const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB*) override { return GBM_ERR_OK; }
  int readData(std::uint8_t* data) override;

 private:
  LibheifSession session_;
  std::vector<std::uint8_t> file_;  // the context reads from it without a copy
  Context context_;
  Handle handle_;
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  bool keepOrientation_ = false;  // the pels as stored: no rotation, mirroring or cropping
};

// The ICC profile of the image, when it has one (an nclx description is no profile).
IccProfile rawProfileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  IccProfile profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty() ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

int HeifReader::readHeader(int fd, const ReadOptions& options, GBM& gbm) {
  if (!session_.ok()) return GBM_ERR_NOT_SUPP;
  if (int rc = readWholeFile(fd, kMaxFileBytes, file_); rc != GBM_ERR_OK) return rc;
  const int probed = static_cast<int>(std::min<std::size_t>(file_.size(), INT_MAX));
  switch (heif_check_filetype(file_.data(), probed)) {
    case heif_filetype_yes_supported: break;
    case heif_filetype_yes_unsupported: return GBM_ERR_NOT_SUPP;
    case heif_filetype_maybe: return GBM_ERR_READ;  // too short to tell
    default: return GBM_ERR_BAD_MAGIC;
  }
  context_.reset(heif_context_alloc());
  if (context_ == nullptr) return GBM_ERR_MEM;
  heif_error error = heif_context_read_from_memory_without_copy(context_.get(), file_.data(),
                                                                file_.size(), nullptr);
  if (error.code != heif_error_Ok) return readError(error);
  heif_image_handle* handle = nullptr;
  error = heif_context_get_primary_image_handle(context_.get(), &handle);
  handle_.reset(handle);
  if (error.code != heif_error_Ok) return readError(error);

  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  if (bits < 1 || bits > 16) return GBM_ERR_BAD_DATA;
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  // A derived image (a grid of tiles, an overlay) larger than the image the file states would be
  // allocated at its own size; the primary image and its alpha have the stated size at most.
  const Canvas canvas = largestDerivedCanvas(file_);
  if (canvas.w > static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_width(handle))) ||
      canvas.h > static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_height(handle)))) {
    return GBM_ERR_BAD_DATA;
  }
  keepOrientation_ = options.keepOrientation;
  w_ = keepOrientation_ ? heif_image_handle_get_ispe_width(handle)
                        : heif_image_handle_get_width(handle);
  h_ = keepOrientation_ ? heif_image_handle_get_ispe_height(handle)
                        : heif_image_handle_get_height(handle);
  extras.iccProfile = rawProfileOf(handle);
  bpp_ = bits > 8 ? (alpha ? 64 : 48) : (alpha ? 32 : 24);
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
  return GBM_ERR_OK;
}

int HeifReader::readData(std::uint8_t* data) {
  std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
  if (options == nullptr) return GBM_ERR_MEM;
  options->strict_decoding = 1;  // damaged data fails instead of giving a partial image
  options->ignore_transformations = keepOrientation_ ? 1 : 0;
  const bool alpha = bpp_ == 32 || bpp_ == 64;
  const bool deep = bpp_ >= 48;
  heif_image* decoded = nullptr;
  const heif_error error = heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB,
                                             interleavedChroma(alpha, deep), options.get());
  Image image(decoded);
  if (error.code != heif_error_Ok) return readError(error);
  if (heif_image_get_primary_width(decoded) != w_ || heif_image_get_primary_height(decoded) != h_) {
    return GBM_ERR_BAD_DATA;
  }
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (plane == nullptr) return GBM_ERR_BAD_DATA;
  const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
  const int channels = alpha ? 4 : 3;
  const std::uint64_t rowBytes = gbmRowStride(w_, bpp_);
  for (std::int32_t y = 0; y < h_; ++y) {
    storeDecodedPels(plane + static_cast<std::ptrdiff_t>(stride) * y, channels, bits,
                     rowAt(data, rowBytes, h_ - 1 - y), w_, bpp_);
  }
  return GBM_ERR_OK;
}

int readHeifHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto heif = std::make_unique<HeifReader>();
  if (int rc = heif->readHeader(fd, options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(heif);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

// The image's RGB profile, as a colr box of type prof.
int embedProfile(const GBM& gbm, heif_image* image) {
  const std::shared_ptr<const IccProfile> profile = profileToEmbed(gbm, false);
  if (profile == nullptr) return GBM_ERR_OK;
  return writeError(
      heif_image_set_raw_color_profile(image, "prof", profile->data(), profile->size()));
}

// An image for the encoder: interleaved R, G, B (and alpha), filled from the rows of `data`, with
// the image's profile. Gray
// images are given in colour too: libheif 1.15 signals monochrome AV1 streams so that avifdec
// reads them brighter or darker than libheif does, while neutral chroma costs next to nothing.
int encoderImage(const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data, Image& image) {
  EncoderLayout layout = encoderLayoutFor(gbm, palette, data, kStoredDeepBits);
  layout.gray = false;
  heif_image* created = nullptr;
  heif_error error = heif_image_create(gbm.w, gbm.h, heif_colorspace_RGB,
                                       interleavedChroma(layout.alpha, layout.bits > 8), &created);
  image.reset(created);
  if (error.code != heif_error_Ok) return writeError(error);
  error = heif_image_add_plane(created, heif_channel_interleaved, gbm.w, gbm.h, layout.bits);
  if (error.code != heif_error_Ok) return writeError(error);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(created, heif_channel_interleaved, &stride);
  if (plane == nullptr) return GBM_ERR_MEM;
  for (std::int32_t y = 0; y < gbm.h; ++y) {
    encoderRow(gbm, palette, data, layout, y, plane + static_cast<std::ptrdiff_t>(stride) * y);
  }
  return embedProfile(gbm, created);
}

heif_error writeToFd(heif_context*, const void* bytes, std::size_t size, void* userdata) {
  const int fd = *static_cast<const int*>(userdata);
  if (writeFully(fd, bytes, size)) return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  return heif_error{heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write"};
}

int writeAvif(const char*, int fd, const GBM& gbm, const GBMRGB* palette,
              const std::uint8_t* data, const OptionText& options) {
  int quality = kDefaultQuality;
  if (int rc = options.integer("quality", 0, 100, quality); rc != GBM_ERR_OK) return rc;
  LibheifSession session;
  if (!session.ok()) return GBM_ERR_NOT_SUPP;
  Context context(heif_context_alloc());
  if (context == nullptr) return GBM_ERR_MEM;
  heif_encoder* created = nullptr;
  heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &created);
  std::unique_ptr<heif_encoder, EncoderRelease> encoder(created);
  if (error.code != heif_error_Ok) return GBM_ERR_NOT_SUPP;
  error = heif_encoder_set_lossy_quality(created, quality);
  if (error.code != heif_error_Ok) return GBM_ERR_BAD_OPTION;

  Image image;
  if (int rc = encoderImage(gbm, palette, data, image); rc != GBM_ERR_OK) return rc;
  error = heif_context_encode_image(context.get(), image.get(), created, nullptr, nullptr);
  if (error.code != heif_error_Ok) return writeError(error);
  heif_writer writer{1, writeToFd};
  int target = fd;
  return writeError(heif_context_write(context.get(), &writer, &target));
}

}  // namespace

extern const Codec heifCodec = {
    "HEIF", "High Efficiency Image File", "HEIC HEIF", 0, ImagesPerFile::One, readHeifHeader, nullptr,
    libheifLoaded,
};

extern const Codec avifCodec = {
    "AVIF", "AV1 Image File", "AVIF", GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 | GBM_FT_W48 | GBM_FT_W64,
    ImagesPerFile::One, readHeifHeader, writeAvif, libheifLoaded,
};

}  // namespace gbm
