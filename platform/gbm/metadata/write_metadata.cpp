#include "platform/gbm/metadata/write_metadata.h"

#include "platform/gbm/colour/colour_management.h"
#include "platform/gbm/metadata/facts.h"
#include "platform/gbm/pels/rows.h"

namespace gbm {

void selectMetadata(GBM& target, const MetadataWords& words) {
  ImageFacts facts = readFacts(target);
  if (words.strip) facts.profile = BlockRef{};
  if (!words.keepExif) facts.exif = BlockRef{};
  if (!words.keepXmp) facts.xmp = BlockRef{};
  facts.exifDropGps = words.noGps;
  writeFacts(target, facts);
}

void convertToSrgb(GBM& target, const GBMRGB*& palette, const std::uint8_t*& data, SrgbCopy& copy) {
  ImageFacts facts = readFacts(target);
  const std::shared_ptr<const IccProfile> profile = findBlock(facts.profile);
  if (profile == nullptr) return;
  const std::unique_ptr<RgbToSrgb> transform = RgbToSrgb::make(*profile, target.bpp);
  if (transform == nullptr) return;
  if (target.bpp <= 8) {
    // The transparent entry changes colour with the rest and stays the transparent one.
    const std::int32_t transparent = applicableTransparentIndex(target, palette);
    copy.palette.assign(palette, palette + (1 << target.bpp));
    transform->convert(copy.palette.data(), static_cast<std::uint32_t>(copy.palette.size()));
    palette = copy.palette.data();
    if (transparent >= 0) facts.transparentColour = copy.palette[transparent];
  } else {
    const std::uint64_t stride = gbmRowStride(target.w, target.bpp);
    copy.data.assign(data, data + gbmImageBytes(target.w, target.h, target.bpp));
    for (std::int64_t y = 0; y < target.h; ++y) {
      transform->convert(rowAt(copy.data.data(), stride, y), static_cast<std::uint32_t>(target.w));
    }
    data = copy.data.data();
  }
  facts.profile = BlockRef{};
  writeFacts(target, facts);
}

}  // namespace gbm
