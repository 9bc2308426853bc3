#include "platform/gbm/metadata/embed.h"
#include "platform/gbm/metadata/exif_edit.h"
#include "platform/gbm/metadata/facts.h"

namespace gbm {

std::shared_ptr<const IccProfile> profileToEmbed(const GBM& gbm, bool grayTarget) {
  std::shared_ptr<const IccProfile> profile = findBlock(readFacts(gbm).profile);
  if (profile == nullptr) return nullptr;
  const ProfileSpace wanted = grayTarget ? ProfileSpace::Gray : ProfileSpace::Rgb;
  return profileSpace(*profile) == wanted ? profile : nullptr;
}

MetadataBlock exifToEmbed(const GBM& gbm) {
  const ImageFacts facts = readFacts(gbm);
  const std::shared_ptr<const MetadataBlock> exif = findBlock(facts.exif);
  if (exif == nullptr) return {};
  ExifEdits edits;
  edits.upright = facts.exifUpright;
  edits.width = gbm.w;
  edits.height = gbm.h;
  edits.dropGps = facts.exifDropGps;
  return editExif(exif->data(), exif->size(), edits);
}

std::shared_ptr<const MetadataBlock> xmpToEmbed(const GBM& gbm) {
  return findBlock(readFacts(gbm).xmp);
}

}  // namespace gbm
