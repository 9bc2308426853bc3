// The source's pels read band by band into the banded scaler, so that a resize holds the scaled
// image and the scaler's window of rows instead of the whole source.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/band_scale.h"
#include "platform/gbmhelp/gbmfile.h"

namespace vesmarin {

struct StreamedScale {
  int read;    // the reader's code; GBM_ERR_NOT_SUPP when nothing was read, the image comes whole
  int scaled;  // the banded scaler's ScaleResult
};

// Which rows of the source are scaled: those shown, or for an image shown a quarter turn away
// those stored (ImageFileReader::readStoredRows), whose scaled image is turned afterwards.
enum class SourceRows { Shown, Stored };

// Scales the rows of the open source, whose header and palette are read, into `output` (the
// scaled size at bandScaleOutputBpp(scale)) as the reader makes them.
StreamedScale scaleWhileReading(gbmhelp::ImageFileReader& source, SourceRows rows,
                                const gbmhelp::BandScale& scale, std::uint8_t* output,
                                GBMRGB* outputPalette);

}  // namespace vesmarin
