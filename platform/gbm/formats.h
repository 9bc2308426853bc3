// The codecs of the image-file library, one per file format, each defined in the format's own file.
// Internal to platform/gbm.
#pragma once

#include <span>

#include "platform/gbm/codec.h"

namespace gbm {

extern const Codec bmpCodec;
extern const Codec pngCodec;
extern const Codec jpegCodec;
extern const Codec tiffCodec;
extern const Codec gifCodec;
extern const Codec pnmCodec;
extern const Codec tgaCodec;
extern const Codec webpCodec;
extern const Codec heifCodec;
extern const Codec avifCodec;
extern const Codec jxlCodec;

// Every codec; a file type is an index into this table.
std::span<const Codec* const> codecs();

}  // namespace gbm
