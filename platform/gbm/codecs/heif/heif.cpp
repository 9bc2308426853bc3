// HEIF (HEIC) through libheif, read only. AVIF has its own codec (avif.cpp); a file named as HEIF
// is read whatever its codec (HEVC or AV1).
//
// Reading gives the primary image as it is meant to be seen: libheif applies the file's
// transformations (rotation, mirroring, cropping), so the header reports the displayed size; with
// option `keeporientation` none is applied and the header reports the stored size. The raw ICC
// profile (colr box of type prof or rICC), the Exif item and the XMP item (mime,
// application/rdf+xml) are kept for the writer.
// Samples of 8 bits give 24 bpp, or 32 with alpha; deeper samples (10 or 12 bits) give 48 or 64
// bpp, widened to 16 bits. Monochrome files read as colour with equal components, as libheif
// converts them. The file is read whole into memory; libheif's own security limits (image size,
// box sizes and counts) refuse hostile headers before anything is decoded, and so does the
// reader for derived images (grids, overlays) that declare a larger canvas than the image's
// stated size, that repeat their tiles or whose images leave part of the canvas uncovered
// (heif_canvas.h). HEVC is decoded by libde265 on every processor the process may use
// (heif_hevc_decoder.h), the tiles of a grid side by side.
//
// Reduced reading (Gbm_read_reduced): where the primary image has a thumbnail (as phones store
// one) that is at least the least size asked for and of the image's proportions, both to within
// the two pels by which encoders round its sides to even numbers, and of the image's depth and
// alpha, the smallest such thumbnail is read in place of the image. HEVC decodes no image at a
// reduced size, so any other image is read whole.
//
// HEIC is not written: the HEVC encoder (x265) leaks memory at every image, which a long-lived
// caller would pile up.
#include <libheif/heif.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/codecs/heif/heif_canvas.h"
#include "platform/gbm/codecs/heif/heif_hevc_decoder.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/gbm/pels/rows.h"
#include "platform/gbm/pels/sample_rows.h"
#include "platform/os/failure.h"
#include "platform/os/workers.h"

namespace gbm {

namespace {

// How far a thumbnail's sides may fall short of the size asked for, and stray from the image's
// proportions: encoders round them to even numbers (heif-enc makes 5640 x 3172 into 512 x 286).
constexpr std::int64_t kRoundedPels = 2;

// libheif's codecs are registered by heif_init; every user of the library holds one session.
class LibheifSession {
 public:
  LibheifSession() : ok_(heif_init(nullptr).code == heif_error_Ok) {
    if (ok_) registerHevcDecoder();
  }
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
  int reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) override;

 private:
  std::int32_t shownWidth(const heif_image_handle* handle) const;
  std::int32_t shownHeight(const heif_image_handle* handle) const;
  bool servesAsImage(const heif_image_handle* thumbnail, std::int32_t minW, std::int32_t minH) const;

  LibheifSession session_;
  std::vector<std::uint8_t> file_;  // the context reads from it without a copy
  Context context_;
  Handle handle_;  // the primary image, or the thumbnail read in its place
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

// The payload of the first metadata block of `type` ("Exif", or "mime" of `contentType`); empty
// for none.
MetadataBlock metadataOf(const heif_image_handle* handle, const char* type,
                         std::string_view contentType) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
  if (count <= 0) return {};
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
  for (int i = 0; i < listed; ++i) {
    const char* content = heif_image_handle_get_metadata_content_type(handle, ids[i]);
    if (!contentType.empty() && (content == nullptr || contentType != content)) continue;
    const std::size_t bytes = heif_image_handle_get_metadata_size(handle, ids[i]);
    if (bytes == 0 || bytes > kMaxBlockBytes) return {};
    MetadataBlock block(bytes);
    if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code != heif_error_Ok) return {};
    return block;
  }
  return {};
}

// The Exif block without its leading offset of the TIFF header, which it skips.
MetadataBlock exifOf(const heif_image_handle* handle) {
  constexpr std::size_t kOffsetBytes = 4;
  const MetadataBlock item = metadataOf(handle, "Exif", {});
  if (item.size() <= kOffsetBytes) return {};
  const std::uint64_t offset = loadBe32(item.data());
  if (offset >= item.size() - kOffsetBytes) return {};
  return MetadataBlock(item.begin() + static_cast<std::ptrdiff_t>(kOffsetBytes + offset), item.end());
}

int HeifReader::readHeader(int fd, const ReadOptions& options, GBM& gbm) {
  if (!session_.ok()) return GBM_ERR_NOT_SUPP;
  if (int rc = readWholeFile(fd, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
  const int probed = static_cast<int>(std::min<std::size_t>(file_.size(), INT_MAX));
  switch (heif_check_filetype(file_.data(), probed)) {
    case heif_filetype_yes_supported: break;
    case heif_filetype_yes_unsupported: return GBM_ERR_NOT_SUPP;
    case heif_filetype_maybe: return GBM_ERR_READ;  // too short to tell
    default: return GBM_ERR_BAD_MAGIC;
  }
  context_.reset(heif_context_alloc());
  if (context_ == nullptr) return GBM_ERR_MEM;
  heif_context_set_max_decoding_threads(context_.get(), os::availableProcessors());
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
  if (const char* reason = unsoundImage(file_)) {
    os::noteFailure("HEIF: %s", reason);
    return GBM_ERR_BAD_DATA;
  }
  const Canvas canvas = largestDerivedCanvas(file_);
  if (canvas.w > static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_width(handle))) ||
      canvas.h > static_cast<std::uint64_t>(std::max(0, heif_image_handle_get_ispe_height(handle)))) {
    return GBM_ERR_BAD_DATA;
  }
  keepOrientation_ = options.keepOrientation;
  w_ = shownWidth(handle);
  h_ = shownHeight(handle);
  extras.iccProfile = rawProfileOf(handle);
  extras.exif = exifOf(handle);
  extras.xmp = metadataOf(handle, "mime", "application/rdf+xml");
  bpp_ = bits > 8 ? (alpha ? 64 : 48) : (alpha ? 32 : 24);
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
  return GBM_ERR_OK;
}

// The size an image is read at: as shown, or as stored with `keeporientation`.
std::int32_t HeifReader::shownWidth(const heif_image_handle* handle) const {
  return keepOrientation_ ? heif_image_handle_get_ispe_width(handle) : heif_image_handle_get_width(handle);
}
std::int32_t HeifReader::shownHeight(const heif_image_handle* handle) const {
  return keepOrientation_ ? heif_image_handle_get_ispe_height(handle)
                          : heif_image_handle_get_height(handle);
}

// Whether a thumbnail may be read in place of the image: at least minW x minH, to within
// kRoundedPels on either axis; of the image's proportions, its longer side the image's scaled and
// the other within kRoundedPels of the image's scaled alike; and of its depth and alpha.
bool HeifReader::servesAsImage(const heif_image_handle* thumbnail, std::int32_t minW,
                               std::int32_t minH) const {
  const std::int64_t w = shownWidth(thumbnail), h = shownHeight(thumbnail);
  if (w + kRoundedPels < minW || h + kRoundedPels < minH || w > w_ || h > h_) return false;
  if (std::abs(w * h_ - h * w_) > kRoundedPels * std::int64_t{std::max(w_, h_)}) return false;
  const int bits = heif_image_handle_get_luma_bits_per_pixel(thumbnail);
  const bool alpha = heif_image_handle_has_alpha_channel(thumbnail) != 0;
  return (bits > 8) == (bpp_ >= 48) && alpha == (bpp_ == 32 || bpp_ == 64);
}

int HeifReader::reduce(std::int32_t minW, std::int32_t minH, std::int32_t& w, std::int32_t& h) {
  const int count = heif_image_handle_get_number_of_thumbnails(handle_.get());
  if (count <= 0) return GBM_ERR_OK;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_thumbnail_IDs(handle_.get(), ids.data(), count);
  Handle smallest;
  for (int i = 0; i < listed; ++i) {
    heif_image_handle* thumbnail = nullptr;
    const heif_error error = heif_image_handle_get_thumbnail(handle_.get(), ids[i], &thumbnail);
    Handle candidate(thumbnail);
    if (error.code != heif_error_Ok || !servesAsImage(thumbnail, minW, minH)) continue;
    if (smallest == nullptr || shownWidth(thumbnail) < shownWidth(smallest.get())) {
      smallest = std::move(candidate);
    }
  }
  if (smallest == nullptr) return GBM_ERR_OK;
  handle_ = std::move(smallest);
  w = w_ = shownWidth(handle_.get());
  h = h_ = shownHeight(handle_.get());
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
  const HevcDecodingThreads threads(os::availableProcessors());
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

}  // namespace

extern const Codec heifCodec = {
    "HEIF", "High Efficiency Image File", "HEIC HEIF", 0, ImagesPerFile::One, readHeifHeader, nullptr,
    libheifLoaded,
};

}  // namespace gbm
