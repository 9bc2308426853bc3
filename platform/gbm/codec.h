// The one interface behind which every file format of the image-file library sits. Internal to
// platform/gbm: the public API is gbm.h.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/gbm/colour/icc_profile.h"
#include "platform/gbm/gbm.h"
#include "platform/gbm/metadata/blocks.h"
#include "platform/gbm/metadata/exif.h"
#include "platform/gbm/metadata/facts.h"
#include "platform/gbm/options/options.h"
#include "platform/gbm/pels/orientation.h"
#include "platform/gbm/row_target.h"

namespace gbm {

// What Gbm_read_header parsed from its option text.
struct ReadOptions {
  int index = 0;                 // frame or page of a multi-image file
  bool keepOrientation = false;  // deliver the pels as stored, not turned upright
  bool fullDecode = false;       // `fulldecode`: Gbm_read_reduced leaves the image at its full size
};

// How many images a file of a format may hold. The core answers GBM_ERR_NOT_FOUND for any index
// but 0 of a single-image format; the reader of a multi-image format finds image `index` itself
// and answers GBM_ERR_NOT_FOUND when the file holds fewer.
enum class ImagesPerFile { One, Many };

// A decoder's own memory (coefficients, rows, tables: everything beside the caller's pixel data)
// is held to this bound: twice the largest pixel data that Gbm_read_header admits (4 GiB), which
// is what the coefficients of a progressive colour JPEG of that size take. A reader that would
// need more answers GBM_ERR_MEM before it allocates.
inline constexpr std::uint64_t kMaxDecoderBytes = std::uint64_t{8} << 30;

// What a reader learns from the header beyond the fields of GBM. The codec's readHeader sets it;
// the core turns the pels upright and keeps the profile for the writer.
struct HeaderExtras {
  Orientation orientation = Orientation::Normal;  // how the stored pels are meant to be shown
  IccProfile iccProfile;                          // the embedded ICC profile, empty for none
  MetadataBlock exif;  // the Exif block, with or without its "Exif\0\0" prefix; empty for none
  MetadataBlock xmp;   // the XMP packet; empty for none

  // Keeps `block` as the Exif block, and the orientation it states as the stored pels'.
  void keepExif(MetadataBlock block) {
    orientation = exifOrientation(block.data(), block.size());
    exif = std::move(block);
  }
};

// A reader opened by a codec's readHeader on a file handle; lives until Gbm_io_close of that handle.
// It may keep a decoder open between the header and the data.
class Reader {
 public:
  virtual ~Reader() = default;
  // Fills 2^bpp entries for depths of up to 8 bpp; does nothing and succeeds for deeper images.
  virtual int readPalette(GBMRGB* palette) = 0;
  // Fills the pixel data in the layout of gbm.h, at the size that the codec reported.
  virtual int readData(std::uint8_t* data) = 0;
  // In place of readData: the rows band by band into `target`; GBM_ERR_NOT_SUPP, before anything
  // is read, where the reader makes this image whole.
  virtual int readRows(RowTarget& /*target*/) { return GBM_ERR_NOT_SUPP; }
  // True when readRows hands this image over band by band: its header may then describe more
  // pels than one buffer holds.
  virtual bool givesRows() const { return false; }
  // Before readPalette and readData: decode at a reduced size of at least minW x minH pels (each
  // at most the full size) where the format can. `w` and `h` hold the full size on entry and the
  // size that readData fills on return. Formats that cannot reduce keep the full size.
  virtual int reduce(std::int32_t /*minW*/, std::int32_t /*minH*/, std::int32_t& /*w*/,
                     std::int32_t& /*h*/) {
    return GBM_ERR_OK;
  }

  HeaderExtras extras;
  // What the decoder may take of the bound: the core lowers it by the memory it holds itself
  // during readData (the buffer of a turned image).
  std::uint64_t decoderBudget = kMaxDecoderBytes;
};

// The most pels an animation's canvas may have: composing holds the canvas, the copy that disposal
// restores and the frame handed out, 4 bytes a pel each, however few pels the frames paint. The
// core refuses a larger canvas of two frames or more before the first is composed.
inline constexpr std::uint64_t kMaxCanvasPels = std::uint64_t{1} << 24;

// A single frame of an animation, read as a still image, may have a canvas this far beyond the
// pels that the frames paint (their areas added up); beyond it the canvas is a claim that no data
// backs, which would cost its memory and the time to fill it.
inline constexpr std::uint64_t kMaxUnpaintedCanvasPels = std::uint64_t{1} << 24;

// The frames of an animation, composed one at a time (gbm.h), from a codec's openFrames.
class FrameReader {
 public:
  virtual ~FrameReader() = default;
  // The next frame into 32 bpp pels of the canvas; GBM_ERR_NOT_FOUND after the last.
  virtual int next(std::uint8_t* data, std::int32_t& delayMs) = 0;
};

// An animation being written, from a codec's createFrames.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual int add(const std::uint8_t* data, std::int32_t delayMs) = 0;
  virtual int finish() = 0;
};

struct Codec {
  const char* shortName;
  const char* longName;
  const char* extensions;  // blank-separated, upper case, as Gbm_query_filetype reports them
  std::int32_t writeFlags;  // GBM_FT_W* bits: exactly the depths `write` stores
  ImagesPerFile images;

  // Reads the header from the start of `fd` and fills gbm.w, gbm.h, gbm.bpp and the facts. On
  // success sets `reader` to the reader of the rest of the file. The core checks the size limits,
  // and before the call has put `fd` at offset 0 and recorded default facts, which stay when the
  // file states none.
  int (*readHeader)(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader);

  // Writes the image to `fd`. `fileName` is the name the caller gave, for formats whose variant
  // follows from the extension. Null for a format that is only read, whose writeFlags are 0, so
  // that the core refuses every depth before calling it.
  int (*write)(const char* fileName, int fd, const GBM& gbm, const GBMRGB* palette,
               const std::uint8_t* data, const OptionText& options);

  // For a codec whose library is opened on first use (codec_libraries.h): true once it opened.
  // The core answers GBM_ERR_NOT_SUPP instead of calling readHeader or write when it did not.
  // Null for a codec whose library is linked.
  bool (*libraryLoaded)() = nullptr;

  // For a format whose files hold animations: reads the canvas size into gbm (32 bpp), the number
  // of frames and the loop count, and sets `reader` to the reader of the frames. Null otherwise.
  int (*openFrames)(int fd, GBM& gbm, std::int32_t& frames, std::int32_t& loops,
                    std::unique_ptr<FrameReader>& reader) = nullptr;
  // For a format that writes animations (GBM_FT_WFRAMES): starts one of frames of gbm's size.
  int (*createFrames)(int fd, const GBM& gbm, std::int32_t loops, const OptionText& options,
                      std::unique_ptr<FrameWriter>& writer) = nullptr;
};

// The result codes of gbm.h, under the library's own names.
using enum GbmError;

}  // namespace gbm
