// The parallel path of the JPEG reader's reduced decode: baseline, Huffman-coded, 8-bit files at
// 1/8, 1/4 and 1/2, decoded by jpeg_entropy and jpeg_reduced_idct from what libjpeg read of the
// header. Internal to platform/gbm.
#pragma once

#include <stdio.h>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <cstdint>
#include <functional>

#include "platform/gbm/codecs/jpeg/jpeg_entropy.h"

namespace gbm {

// True with the output rows (bottom-up, `stride` bytes apart, 8 or 24 bpp as libjpeg would make
// them) filled, after jpeg_read_header and jpeg_calc_output_dimensions. False, with the rows
// undefined, where the file or its scale is not one this path takes, the image is too small to
// gain from it, or its scan holds anything unexpected: libjpeg then decodes it with its own rules.
// The scan's data starts at `scanStart` in the file `fd`.
bool decodeReducedInParallel(const jpeg_decompress_struct& cinfo, int fd, std::uint64_t scanStart,
                             std::uint8_t* data, std::uint64_t stride,
                             const std::function<void(const std::uint8_t*, std::uint8_t*)>& cmykToBgr);

// True for a baseline file whose first scan holds every component in the frame's order, with
// every table it names: the scans this path decodes.
bool isPlainSequentialScan(const jpeg_decompress_struct& cinfo);

// The layout of the first scan of a file whose header libjpeg has read (its tables numbered DC
// 0-3, AC 4-7), each component wanting its AC coefficients where its scale needs them.
ScanLayout scanLayoutOf(const jpeg_decompress_struct& cinfo);

namespace testing {
// Forces the number of parts of the parallel path (0: as the image and the processors ask), for
// tests that put small files through it.
void setJpegParts(int parts);
}  // namespace testing

}  // namespace gbm
