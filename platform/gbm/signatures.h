// The file type that a file's first bytes identify, for a file whose name names another format
// than it holds (a PNG or a WebP saved as .jpg, as browsers and servers hand them out). Internal
// to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace gbm {

// The bytes that identify every format that has a signature: the longest one is an ISO base media
// file's 'ftyp' box with its brands.
inline constexpr std::size_t kSignatureBytes = 64;

// The file type (an index into codecs()) whose signature `start` begins with, or -1. Targa has no
// signature and is never found; a BMP only by its "BM" or "BA", not as a packed DIB.
int fileTypeOfSignature(std::span<const std::uint8_t> start);

}  // namespace gbm
