#include "platform/gbm/formats.h"

namespace gbm {

namespace {
// The order fixes the file type numbers that callers see; new formats go at the end.
const Codec* const kCodecs[] = {
    &bmpCodec, &pngCodec, &jpegCodec, &tiffCodec, &gifCodec, &pnmCodec, &tgaCodec, &webpCodec,
    &heifCodec, &avifCodec, &jxlCodec,
};
}  // namespace

std::span<const Codec* const> codecs() { return kCodecs; }

}  // namespace gbm
