// The codec libraries that the image-file library opens on first use instead of linking them
// (platform/os/shared_library.h): a process that never reads or writes HEIF, AVIF, JPEG XL or TIFF
// does not load libheif, libavif, libjxl and libtiff with the libraries behind them (x265,
// libde265, dav1d, libaom, rav1e, SVT-AV1, libyuv, brotli; Lerc, JBIG, libdeflate, zstd, xz).
// A codec names its library's test in its table row; the core answers GBM_ERR_NOT_SUPP when the
// library did not open.
#pragma once

namespace gbm {

// True when libheif opened with every function heif.cpp calls; the first call opens it.
bool libheifLoaded();
// True when libavif opened with every function avif.cpp calls.
bool libavifLoaded();
// True when libjxl and libjxl_threads opened with every function jxl.cpp calls.
bool libjxlLoaded();
// True when libtiff opened with every function tiff.cpp calls.
bool libtiffLoaded();
// True when libde265, the HEVC decoder behind libheif, opened with every function that
// codecs/heif/heif_hevc_decoder.cpp calls.
bool libde265Loaded();

}  // namespace gbm
