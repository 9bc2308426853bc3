// JPEG XL through libjxl.
//
// Reading gives the image as it is meant to be seen: libjxl applies the stored orientation, so
// the header reports the displayed size (option `keeporientation` keeps the stored one). The ICC
// profile of the decoded pels is kept for the writer, unless they are sRGB: for a file that keeps
// its original colour space (lossless ones) the file's own profile byte for byte, for an XYB-coded
// one the profile libjxl describes its output with. The Exif and XMP of a container's uncompressed
// "Exif" and "xml " boxes are kept too. Gray gives 8 bpp with the gray ramp, or 48 bpp for more
// than 8 bits per sample; colour gives 24 or 48 bpp; alpha gives 32 or 64 bpp (colours
// unpremultiplied when the file stores them premultiplied). Of an animation the first frame is
// read, as it is displayed. The file is read whole into memory; the decoder allocates through a
// memory manager that refuses more than a budget set by the image's size, so a small file that
// claims a huge image fails with GBM_ERR_MEM instead of exhausting memory.
//
// Writing: 8 bpp (gray when its palette is gray where used, else colour), 24, 32, 48 and 64 bpp,
// 48 and 64 as 16-bit samples; 32, 48 and 64 bpp images whose pels are all gray are stored as
// gray. Lossy at quality 90 (libjxl's distance 1.0, "visually lossless"); option `quality=N`
// (0 to 100) maps N to a distance as cjxl does, 100 meaning lossless; option `lossless` stores
// the pels exactly, the colour under transparent pels included. The image's ICC profile, when it
// fits the stored colour space, is given to the encoder in place of sRGB; lossless files store it
// unchanged. The Exif and XMP that the write keeps go into "Exif" and "xml " boxes.
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gbm/codec.h"
#include "platform/gbm/colour/colour_management.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/gbm/io/file_io.h"
#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/pels/rows.h"
#include "platform/gbm/pels/sample_rows.h"

namespace gbm {

namespace {

constexpr int kDefaultQuality = 90;
// What the decoder may allocate: a fixed allowance for its tables and buffers, plus its working
// planes, at most four 32-bit float samples per displayed pel with room for upsampling.
constexpr std::uint64_t kDecoderAllowance = std::uint64_t{64} << 20;
constexpr std::uint64_t kDecoderBytesPerPel = 32;

// Hands memory to libjxl up to a budget. Thread-safe: the decoder's workers allocate too.
class BudgetedMemory {
 public:
  explicit BudgetedMemory(std::uint64_t budget)
      : budget_(budget), manager_{this, &BudgetedMemory::allocate, &BudgetedMemory::release} {}
  BudgetedMemory(const BudgetedMemory&) = delete;
  BudgetedMemory& operator=(const BudgetedMemory&) = delete;

  const JxlMemoryManager* manager() const { return &manager_; }
  void setBudget(std::uint64_t budget) { budget_ = budget; }
  // True once an allocation was refused or failed.
  bool exhausted() const { return exhausted_; }

 private:
  // Each block starts with its size, so that release knows what it gives back; the header keeps
  // the block aligned for any type.
  static constexpr std::size_t kHeader = alignof(std::max_align_t);

  static void* allocate(void* opaque, std::size_t size) {
    auto* self = static_cast<BudgetedMemory*>(opaque);
    const std::uint64_t used = self->used_.fetch_add(size) + size;
    void* block = used <= self->budget_ && size < SIZE_MAX - kHeader ? std::malloc(size + kHeader)
                                                                     : nullptr;
    if (block == nullptr) {
      self->used_.fetch_sub(size);
      self->exhausted_ = true;
      return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    return static_cast<std::uint8_t*>(block) + kHeader;
  }
  static void release(void* opaque, void* address) {
    if (address == nullptr) return;
    auto* self = static_cast<BudgetedMemory*>(opaque);
    void* block = static_cast<std::uint8_t*>(address) - kHeader;
    self->used_.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
  }

  std::atomic<std::uint64_t> budget_;
  std::atomic<std::uint64_t> used_{0};
  std::atomic<bool> exhausted_{false};
  JxlMemoryManager manager_;
};

struct DecoderDestroy {
  void operator()(JxlDecoder* p) const { JxlDecoderDestroy(p); }
};
struct EncoderDestroy {
  void operator()(JxlEncoder* p) const { JxlEncoderDestroy(p); }
};
struct RunnerDestroy {
  void operator()(void* p) const { JxlThreadParallelRunnerDestroy(p); }
};
using Runner = std::unique_ptr<void, RunnerDestroy>;

Runner createRunner() {
  return Runner(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
}

class JxlReader final : public Reader {
 public:
  JxlReader() : memory_(kDecoderAllowance) {}
  int readHeader(int fd, const ReadOptions& options, GBM& gbm);
  int readPalette(GBMRGB* palette) override;
  int readData(std::uint8_t* data) override;

 private:
  // The result code for a decoder that stopped with `status` before the event wanted.
  int failure(JxlDecoderStatus status) const;
  static void storeRun(void* opaque, std::size_t x, std::size_t y, std::size_t n, const void* pels);
  int readProfile();

  BudgetedMemory memory_;
  std::vector<std::uint8_t> file_;
  Runner runner_;
  std::unique_ptr<JxlDecoder, DecoderDestroy> decoder_;  // before the runner and memory it uses
  std::int32_t w_ = 0, h_ = 0, bpp_ = 0;
  int channels_ = 0;  // of the decoder's output: 1 gray, 2 gray and alpha, 3 RGB, 4 RGBA
  std::uint8_t* data_ = nullptr;  // the caller's pixel data while decoding
  bool dataRead_ = false;
};

int JxlReader::failure(JxlDecoderStatus status) const {
  if (memory_.exhausted()) return GBM_ERR_MEM;
  return status == JXL_DEC_NEED_MORE_INPUT ? GBM_ERR_READ : GBM_ERR_BAD_DATA;
}

// True when the decoder gives sRGB pels (or gray ones with sRGB's transfer curve), which need no
// profile: an untagged file means sRGB.
bool decodesToSrgb(const JxlDecoder* dec) {
  JxlColorEncoding encoding;
  if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) !=
      JXL_DEC_SUCCESS) {
    return false;  // described by an ICC profile
  }
  const bool srgbPrimaries =
      encoding.color_space == JXL_COLOR_SPACE_GRAY || encoding.primaries == JXL_PRIMARIES_SRGB;
  return srgbPrimaries && encoding.white_point == JXL_WHITE_POINT_D65 &&
         encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The profile of the pels as the decoder gives them, from the colour encoding that follows the
// basic information; none for sRGB.
int JxlReader::readProfile() {
  JxlDecoder* dec = decoder_.get();
  const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
  if (status != JXL_DEC_COLOR_ENCODING) return failure(status);
  if (decodesToSrgb(dec)) return GBM_ERR_OK;
  std::size_t bytes = 0;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &bytes) !=
          JXL_DEC_SUCCESS ||
      bytes == 0 || bytes > kMaxBlockBytes) {
    return GBM_ERR_OK;
  }
  IccProfile profile(bytes);
  if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(),
                                     bytes) == JXL_DEC_SUCCESS) {
    extras.iccProfile = std::move(profile);
  }
  return GBM_ERR_OK;
}

// The payload of the first top-level box `type` of a container file; empty when there is none, or
// when a box's size leaves the file. Boxes compressed with Brotli ("brob") are not opened.
MetadataBlock boxPayload(const std::vector<std::uint8_t>& file, const char (&type)[5]) {
  constexpr std::size_t kBoxHeader = 8;
  std::uint64_t at = 0;
  while (file.size() - at >= kBoxHeader) {
    std::uint64_t size = loadBe32(&file[at]);
    std::uint64_t header = kBoxHeader;
    if (size == 1) {  // a 64-bit size follows the type
      if (file.size() - at < kBoxHeader + 8) return {};
      size = std::uint64_t{loadBe32(&file[at + 8])} << 32 | loadBe32(&file[at + 12]);
      header += 8;
    } else if (size == 0) {  // the last box, to the end of the file
      size = file.size() - at;
    }
    if (size < header || size > file.size() - at) return {};
    if (std::memcmp(&file[at + 4], type, 4) == 0) {
      return MetadataBlock(file.begin() + static_cast<std::ptrdiff_t>(at + header),
                           file.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    at += size;
  }
  return {};
}

// The Exif ("Exif" box: the offset of the TIFF header within it, then the structure) and XMP
// ("xml " box) of a container file.
void readMetadataBoxes(const std::vector<std::uint8_t>& file, HeaderExtras& extras) {
  constexpr std::size_t kOffsetBytes = 4;
  MetadataBlock exif = boxPayload(file, "Exif");
  if (exif.size() > kOffsetBytes) {
    const std::uint64_t offset = loadBe32(exif.data());
    if (offset < exif.size() - kOffsetBytes) {
      extras.exif.assign(exif.begin() + static_cast<std::ptrdiff_t>(kOffsetBytes + offset),
                         exif.end());
    }
  }
  extras.xmp = boxPayload(file, "xml ");
}

int JxlReader::readHeader(int fd, const ReadOptions& options, GBM& gbm) {
  if (int rc = readWholeFile(fd, kMaxWholeFileBytes, file_); rc != GBM_ERR_OK) return rc;
  switch (JxlSignatureCheck(file_.data(), file_.size())) {
    case JXL_SIG_CODESTREAM: break;
    case JXL_SIG_CONTAINER:
      readMetadataBoxes(file_, extras);
      break;
    case JXL_SIG_NOT_ENOUGH_BYTES: return GBM_ERR_READ;
    default: return GBM_ERR_BAD_MAGIC;
  }
  decoder_.reset(JxlDecoderCreate(memory_.manager()));
  runner_ = createRunner();
  if (decoder_ == nullptr || runner_ == nullptr) return GBM_ERR_MEM;
  JxlDecoder* dec = decoder_.get();
  // The input is never closed: a decoder that asks for more than the whole file meets its end.
  const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
  if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(dec, options.keepOrientation ? JXL_TRUE : JXL_FALSE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner_.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, file_.data(), file_.size()) != JXL_DEC_SUCCESS) {
    return GBM_ERR_MEM;
  }
  const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
  if (status != JXL_DEC_BASIC_INFO) return failure(status);
  JxlBasicInfo info;
  if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return GBM_ERR_BAD_DATA;

  // The basic information gives the stored size; orientations 5 to 8 turn it by a quarter.
  const bool transposed = !options.keepOrientation && info.orientation >= JXL_ORIENT_TRANSPOSE;
  w_ = static_cast<std::int32_t>(std::min<std::uint32_t>(transposed ? info.ysize : info.xsize, INT32_MAX));
  h_ = static_cast<std::int32_t>(std::min<std::uint32_t>(transposed ? info.xsize : info.ysize, INT32_MAX));
  const bool gray = info.num_color_channels == 1;
  const bool alpha = info.alpha_bits > 0;
  const bool deep = info.bits_per_sample > 8 || info.exponent_bits_per_sample > 0;
  channels_ = (gray ? 1 : 3) + (alpha ? 1 : 0);
  if (alpha) {
    bpp_ = deep ? 64 : 32;
  } else if (gray) {
    bpp_ = deep ? 48 : 8;
  } else {
    bpp_ = deep ? 48 : 24;
  }
  memory_.setBudget(kDecoderAllowance + kDecoderBytesPerPel * static_cast<std::uint64_t>(w_) *
                                            static_cast<std::uint64_t>(h_));
  gbm.w = w_;
  gbm.h = h_;
  gbm.bpp = bpp_;
  return readProfile();
}

int JxlReader::readPalette(GBMRGB* palette) {
  if (bpp_ == 8) fillGrayRamp(palette, 256);
  return GBM_ERR_OK;
}

void JxlReader::storeRun(void* opaque, std::size_t x, std::size_t y, std::size_t n,
                         const void* pels) {
  auto* self = static_cast<JxlReader*>(opaque);
  const std::uint64_t stride = gbmRowStride(self->w_, self->bpp_);
  std::uint8_t* row = rowAt(self->data_, stride, self->h_ - 1 - static_cast<std::int64_t>(y));
  const std::size_t pelBytes = self->bpp_ == 8 ? 1 : static_cast<std::size_t>(self->bpp_ / 8);
  storeDecodedPels(pels, self->channels_, 16, row + x * pelBytes, static_cast<std::int64_t>(n),
                   self->bpp_);
}

int JxlReader::readData(std::uint8_t* data) {
  if (dataRead_) return GBM_ERR_BAD_ARG;  // the decoder cannot go back to the first pel
  dataRead_ = true;
  data_ = data;
  const JxlPixelFormat format{static_cast<std::uint32_t>(channels_),
                              bpp_ >= 48 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlDecoder* dec = decoder_.get();
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_FULL_IMAGE) return GBM_ERR_OK;
    if (status != JXL_DEC_NEED_IMAGE_OUT_BUFFER) return failure(status);
    if (JxlDecoderSetImageOutCallback(dec, &format, storeRun, this) != JXL_DEC_SUCCESS) {
      return GBM_ERR_BAD_DATA;
    }
  }
}

int readJxlHeader(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader) {
  auto jxl = std::make_unique<JxlReader>();
  if (int rc = jxl->readHeader(fd, options, gbm); rc != GBM_ERR_OK) return rc;
  reader = std::move(jxl);
  return GBM_ERR_OK;
}

// ---- Writing ---------------------------------------------------------------------------------

// cjxl's mapping of a JPEG-like quality to a butteraugli distance, within libjxl's range.
float distanceFor(int quality) {
  const double distance = quality >= 30 ? 0.1 + (100 - quality) * 0.09
                                        : 6.4 + std::pow(2.5, (30 - quality) / 5.0) / 6.25;
  return static_cast<float>(std::min(distance, 25.0));
}

struct Settings {
  bool lossless = false;
  float distance = 1.0f;
};

int settingsFrom(const OptionText& options, Settings& settings) {
  int quality = kDefaultQuality;
  if (int rc = options.integer("quality", 0, 100, quality); rc != GBM_ERR_OK) return rc;
  settings.lossless = quality == 100 || options.flag("lossless");
  settings.distance = distanceFor(quality);
  return GBM_ERR_OK;
}

int encoderError(JxlEncoder* encoder) {
  return JxlEncoderGetError(encoder) == JXL_ENC_ERR_OOM ? GBM_ERR_MEM : GBM_ERR_WRITE;
}

// The image's pels, top row first, in `layout`.
std::vector<std::uint8_t> encoderPels(const GBM& gbm, const GBMRGB* palette,
                                      const std::uint8_t* data, const EncoderLayout& layout) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(gbm.w) * layout.channels() * layout.bytesPerSample();
  std::vector<std::uint8_t> pels(rowBytes * static_cast<std::size_t>(gbm.h));
  for (std::int32_t y = 0; y < gbm.h; ++y) {
    encoderRow(gbm, palette, data, layout, y, pels.data() + rowBytes * y);
  }
  return pels;
}

int describe(JxlEncoder* encoder, const GBM& gbm, const EncoderLayout& layout, bool lossless) {
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(gbm.w);
  info.ysize = static_cast<std::uint32_t>(gbm.h);
  info.bits_per_sample = static_cast<std::uint32_t>(layout.bits);
  info.num_color_channels = layout.gray ? 1 : 3;
  info.num_extra_channels = layout.alpha ? 1 : 0;
  info.alpha_bits = layout.alpha ? info.bits_per_sample : 0;
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS) return encoderError(encoder);
  // libjxl stops the process when it cannot convert through the profile it was given (lossy files
  // are coded in its own XYB space): a profile that Little CMS cannot convert from is left out.
  const auto profile = profileToEmbed(gbm, layout.gray);
  if (profile != nullptr && convertsToSrgb(*profile)) {
    const bool set = JxlEncoderSetICCProfile(encoder, profile->data(), profile->size()) ==
                     JXL_ENC_SUCCESS;
    return set ? GBM_ERR_OK : encoderError(encoder);
  }
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, layout.gray ? JXL_TRUE : JXL_FALSE);
  if (JxlEncoderSetColorEncoding(encoder, &colour) != JXL_ENC_SUCCESS) return encoderError(encoder);
  return GBM_ERR_OK;
}

int configureFrame(JxlEncoderFrameSettings* frame, const Settings& settings) {
  const bool ok =
      settings.lossless
          ? JxlEncoderSetFrameLossless(frame, JXL_TRUE) == JXL_ENC_SUCCESS &&
                JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_KEEP_INVISIBLE, 1) ==
                    JXL_ENC_SUCCESS
          : JxlEncoderSetFrameDistance(frame, settings.distance) == JXL_ENC_SUCCESS;
  return ok ? GBM_ERR_OK : GBM_ERR_BAD_OPTION;
}

// Runs the encoder to its end, writing its output to `fd` block by block.
int drain(JxlEncoder* encoder, int fd) {
  std::vector<std::uint8_t> block(kBlock);
  for (;;) {
    std::uint8_t* next = block.data();
    std::size_t room = block.size();
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &room);
    if (status == JXL_ENC_ERROR) return encoderError(encoder);
    if (!writeFully(fd, block.data(), static_cast<std::size_t>(next - block.data()))) {
      return GBM_ERR_WRITE;
    }
    if (status == JXL_ENC_SUCCESS) return GBM_ERR_OK;
  }
}

// The Exif (an "Exif" box: the offset of the TIFF header, 0, then the structure) and XMP ("xml ")
// that the write keeps, in boxes of the container beside the codestream.
int addMetadataBoxes(JxlEncoder* encoder, const GBM& gbm) {
  MetadataBlock exif = exifToEmbed(gbm);
  const std::shared_ptr<const MetadataBlock> xmp = xmpToEmbed(gbm);
  if (exif.empty() && xmp == nullptr) return GBM_ERR_OK;
  if (JxlEncoderUseBoxes(encoder) != JXL_ENC_SUCCESS) return encoderError(encoder);
  if (!exif.empty()) {
    exif.insert(exif.begin(), 4, 0);
    if (JxlEncoderAddBox(encoder, "Exif", exif.data(), exif.size(), JXL_FALSE) !=
        JXL_ENC_SUCCESS) {
      return encoderError(encoder);
    }
  }
  if (xmp != nullptr &&
      JxlEncoderAddBox(encoder, "xml ", xmp->data(), xmp->size(), JXL_FALSE) != JXL_ENC_SUCCESS) {
    return encoderError(encoder);
  }
  return GBM_ERR_OK;
}

int writeJxl(const char*, int fd, const GBM& gbm, const GBMRGB* palette, const std::uint8_t* data,
             const OptionText& options) {
  Settings settings;
  if (int rc = settingsFrom(options, settings); rc != GBM_ERR_OK) return rc;
  std::unique_ptr<JxlEncoder, EncoderDestroy> encoder(JxlEncoderCreate(nullptr));
  Runner runner = createRunner();
  if (encoder == nullptr || runner == nullptr) return GBM_ERR_MEM;
  JxlEncoder* enc = encoder.get();
  if (JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS) {
    return GBM_ERR_MEM;
  }
  const EncoderLayout layout = encoderLayoutFor(gbm, palette, data, 16);
  if (int rc = describe(enc, gbm, layout, settings.lossless); rc != GBM_ERR_OK) return rc;
  if (int rc = addMetadataBoxes(enc, gbm); rc != GBM_ERR_OK) return rc;
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (frame == nullptr) return GBM_ERR_MEM;
  if (int rc = configureFrame(frame, settings); rc != GBM_ERR_OK) return rc;

  const std::vector<std::uint8_t> pels = encoderPels(gbm, palette, data, layout);
  const JxlPixelFormat format{static_cast<std::uint32_t>(layout.channels()),
                              layout.bits > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                              JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(frame, &format, pels.data(), pels.size()) != JXL_ENC_SUCCESS) {
    return encoderError(enc);
  }
  JxlEncoderCloseInput(enc);
  return drain(enc, fd);
}

}  // namespace

extern const Codec jxlCodec = {
    "JXL", "JPEG XL",  "JXL", GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 | GBM_FT_W48 | GBM_FT_W64,
    ImagesPerFile::One, readJxlHeader, writeJxl, libjxlLoaded,
};

}  // namespace gbm
