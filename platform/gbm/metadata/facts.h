// The facts about an image that a reader records in GBM::priv for the writer: transparency,
// resolution and the ids of the kept blocks. Internal to platform/gbm.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/gbm/metadata/blocks.h"

namespace gbm {

// Facts about an image that travel from a reader through the caller to a writer, stored in
// GBM::priv. Format-neutral: a writer of any format may apply them, and no reader keeps its own
// state here.
struct ImageFacts {
  std::int32_t transparentIndex = -1;  // palette index shown as transparent, -1 for none
  GBMRGB transparentColour{};          // the colour that entry held when it was read
  double xDpi = 0.0;                   // resolution in dots per inch, 0 when unknown
  double yDpi = 0.0;
  BlockRef profile;                    // the ICC profile kept for the writer, id 0 for none
  // Exif (its TIFF structure) and XMP kept for the writer. The reader's are in the facts of
  // Gbm_read_header; Gbm_write keeps them for the codec only when its options ask for them.
  BlockRef exif;
  BlockRef xmp;
  bool exifUpright = false;  // the pels were turned as the Exif orientation says
  bool exifDropGps = false;  // the target's Exif goes without its GPS IFD
};

// Header resolutions in pels per metre (BMP, PNG) or per centimetre (JPEG, TIFF), times these,
// give the facts' dots per inch.
inline constexpr double kMetresPerInch = 0.0254;
inline constexpr double kCentimetresPerInch = 2.54;

// The resolution that a writer stores, in dots per inch: false when the facts know neither axis;
// an axis they leave unknown takes the other's value.
inline bool resolutionToWrite(const ImageFacts& facts, double& xDpi, double& yDpi) {
  if (facts.xDpi <= 0.0 && facts.yDpi <= 0.0) return false;
  xDpi = facts.xDpi > 0.0 ? facts.xDpi : facts.yDpi;
  yDpi = facts.yDpi > 0.0 ? facts.yDpi : facts.xDpi;
  return true;
}

// The facts recorded in `gbm`, or the defaults when the record was not written by a reader.
ImageFacts readFacts(const GBM& gbm);
void writeFacts(GBM& gbm, const ImageFacts& facts);

// The transparent index that a writer may apply: the recorded index when it is below 2^bpp and that
// palette entry still holds the recorded colour, otherwise -1.
std::int32_t applicableTransparentIndex(const GBM& gbm, const GBMRGB* palette);

}  // namespace gbm
