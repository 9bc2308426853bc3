// The one interface behind which every file format of the image-file library sits. Internal to
// platform/gbm: the public API is gbm.h.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gbm/gbm.h"

namespace gbm {

// Facts about an image that travel from a reader through the caller to a writer, stored in
// GBM::priv. Format-neutral: a writer of any format may apply them, and no reader keeps its own
// state here.
struct ImageFacts {
  std::int32_t transparentIndex = -1;  // palette index shown as transparent, -1 for none
  GBMRGB transparentColour{};          // the colour that entry held when it was read
  double xDpi = 0.0;                   // resolution in dots per inch, 0 when unknown
  double yDpi = 0.0;
};

// The facts recorded in `gbm`, or the defaults when the record was not written by a reader.
ImageFacts readFacts(const GBM& gbm);
void writeFacts(GBM& gbm, const ImageFacts& facts);

// The transparent index that a writer may apply: the recorded index when it is below 2^bpp and that
// palette entry still holds the recorded colour, otherwise -1.
std::int32_t applicableTransparentIndex(const GBM& gbm, const GBMRGB* palette);

// What Gbm_read_header parsed from its option text.
struct ReadOptions {
  int index = 0;  // frame or page of a multi-image file
};

// A reader opened by a codec's readHeader on a file handle; lives until Gbm_io_close of that handle.
// It may keep a decoder open between the header and the data.
class Reader {
 public:
  virtual ~Reader() = default;
  // Fills 2^bpp entries for depths of up to 8 bpp; does nothing and succeeds for deeper images.
  virtual int readPalette(GBMRGB* palette) = 0;
  // Fills the pixel data in the layout of gbm.h.
  virtual int readData(std::uint8_t* data) = 0;
};

struct Codec {
  const char* shortName;
  const char* longName;
  const char* extensions;  // blank-separated, upper case, as Gbm_query_filetype reports them
  std::int32_t writeFlags;  // GBM_FT_W* bits: exactly the depths `write` stores

  // Reads the header from the start of `fd` and fills gbm.w, gbm.h, gbm.bpp and the facts. On
  // success sets `reader` to the reader of the rest of the file. The core checks the size limits,
  // and before the call has put `fd` at offset 0 and recorded default facts, which stay when the
  // file states none.
  int (*readHeader)(int fd, const ReadOptions& options, GBM& gbm, std::unique_ptr<Reader>& reader);

  // Writes the image to `fd`. `fileName` is the name the caller gave, for formats whose variant
  // follows from the extension; `options` may be null. Null for a format that is only read, whose
  // writeFlags are 0, so that the core refuses every depth before calling it.
  int (*write)(const char* fileName, int fd, const GBM& gbm, const GBMRGB* palette,
               const std::uint8_t* data, const char* options);
};

// Bytes of one row of pixel data: ((w * bpp + 31) / 32) * 4, computed in 64 bits.
inline std::uint64_t rowStride(std::int64_t w, std::int64_t bpp) {
  return static_cast<std::uint64_t>((w * bpp + 31) / 32 * 4);
}

// Result codes of the library.
enum Error : int {
  GBM_ERR_OK = 0,
  GBM_ERR_MEM = 1,           // no memory
  GBM_ERR_NOT_SUPP = 2,      // the format or this variant of it is not supported
  GBM_ERR_BAD_OPTION = 3,    // an option value that cannot be used
  GBM_ERR_NOT_FOUND = 4,     // no file type for the name, or no such frame or page
  GBM_ERR_BAD_MAGIC = 5,     // the file is not of the expected format
  GBM_ERR_BAD_SIZE = 6,      // width or height below 1, or data beyond the size limit
  GBM_ERR_READ = 7,          // reading failed or the file ends early
  GBM_ERR_WRITE = 8,         // writing failed
  GBM_ERR_BAD_ARG = 9,       // a null pointer, unknown file type or handle
  GBM_ERR_BAD_DATA = 10,     // malformed content (bad palette index, run past the row, ...)
  GBM_ERR_BAD_DEPTH = 11,    // the writer does not store this depth
};

}  // namespace gbm
