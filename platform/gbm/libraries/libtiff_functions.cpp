// libtiff, opened on first use: the functions tiff.cpp calls, each forwarded to the library.
// libtiff alone brings five libraries (Lerc, JBIG, libdeflate, zstd, xz), about 2 ms of every
// process that loads the package. A function called without an entry here leaves the package's
// link with an undefined symbol.
#include <tiffio.h>

#include <cstdarg>

#include "platform/gbm/libraries/codec_libraries.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBTIFF_FUNCTIONS(F) \
  F(TIFF*, TIFFClientOpenExt, (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* opts), (name, mode, handle, read, write, seek, close, size, map, unmap, opts)) \
  F(void, TIFFClose, (TIFF* tif), (tif)) \
  F(TIFFOpenOptions*, TIFFOpenOptionsAlloc, (), ()) \
  F(void, TIFFOpenOptionsFree, (TIFFOpenOptions* opts), (opts)) \
  F(void, TIFFOpenOptionsSetErrorHandlerExtR, (TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler, void* errorhandler_user_data), (opts, handler, errorhandler_user_data)) \
  F(void, TIFFOpenOptionsSetWarningHandlerExtR, (TIFFOpenOptions* opts, TIFFErrorHandlerExtR handler, void* warnhandler_user_data), (opts, handler, warnhandler_user_data)) \
  F(void, TIFFOpenOptionsSetMaxSingleMemAlloc, (TIFFOpenOptions* opts, tmsize_t max_single_mem_alloc), (opts, max_single_mem_alloc)) \
  F(int, TIFFVGetField, (TIFF* tif, uint32_t tag, va_list ap), (tif, tag, ap)) \
  F(int, TIFFVGetFieldDefaulted, (TIFF* tif, uint32_t tag, va_list ap), (tif, tag, ap)) \
  F(int, TIFFVSetField, (TIFF* tif, uint32_t tag, va_list ap), (tif, tag, ap)) \
  F(int, TIFFSetDirectory, (TIFF* tif, tdir_t directory), (tif, directory)) \
  F(int, TIFFIsTiled, (TIFF* tif), (tif)) \
  F(uint64_t, TIFFStripSize64, (TIFF* tif), (tif)) \
  F(uint64_t, TIFFTileSize64, (TIFF* tif), (tif)) \
  F(uint64_t, TIFFTileRowSize64, (TIFF* tif), (tif)) \
  F(uint32_t, TIFFComputeStrip, (TIFF* tif, uint32_t row, uint16_t sample), (tif, row, sample)) \
  F(uint32_t, TIFFComputeTile, (TIFF* tif, uint32_t x, uint32_t y, uint32_t z, uint16_t s), (tif, x, y, z, s)) \
  F(tmsize_t, TIFFReadEncodedStrip, (TIFF* tif, uint32_t strip, void* buf, tmsize_t size), (tif, strip, buf, size)) \
  F(tmsize_t, TIFFReadEncodedTile, (TIFF* tif, uint32_t tile, void* buf, tmsize_t size), (tif, tile, buf, size)) \
  F(int, TIFFRGBAImageOK, (TIFF* tif, char emsg[1024]), (tif, emsg)) \
  F(int, TIFFRGBAImageBegin, (TIFFRGBAImage* img, TIFF* tif, int stop, char emsg[1024]), (img, tif, stop, emsg)) \
  F(int, TIFFRGBAImageGet, (TIFFRGBAImage* img, uint32_t* raster, uint32_t w, uint32_t h), (img, raster, w, h)) \
  F(void, TIFFRGBAImageEnd, (TIFFRGBAImage* img), (img)) \
  F(uint32_t, TIFFDefaultStripSize, (TIFF* tif, uint32_t request), (tif, request)) \
  F(int, TIFFWriteScanline, (TIFF* tif, void* buf, uint32_t row, uint16_t sample), (tif, buf, row, sample)) \
  F(int, TIFFWriteDirectory, (TIFF* tif), (tif)) \
  F(int, TIFFFlushData, (TIFF* tif), (tif)) \
  F(int, TIFFIsBigEndian, (TIFF* tif), (tif))

namespace gbm {
namespace {

VESMARIN_SHARED_LIBRARY(libtiff, LibtiffSlot, VESMARIN_LIBTIFF_SONAME, VESMARIN_LIBTIFF_FUNCTIONS)

}  // namespace

bool libtiffLoaded() { return libtiff().loaded(); }

}  // namespace gbm

#define VESMARIN_LIBTIFF_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbm::libtiff, gbm::LibtiffSlot, __VA_ARGS__)
extern "C" {
VESMARIN_LIBTIFF_FUNCTIONS(VESMARIN_LIBTIFF_FORWARD)

// Variadic functions cannot pass their arguments on: each goes to its list-taking variant.
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  va_list arguments;
  va_start(arguments, tag);
  const int got = TIFFVGetField(tif, tag, arguments);
  va_end(arguments);
  return got;
}

int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  va_list arguments;
  va_start(arguments, tag);
  const int got = TIFFVGetFieldDefaulted(tif, tag, arguments);
  va_end(arguments);
  return got;
}

int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
  va_list arguments;
  va_start(arguments, tag);
  const int set = TIFFVSetField(tif, tag, arguments);
  va_end(arguments);
  return set;
}
}
