// The image facts record in GBM::priv. Callers hand the header from the reader to the writer, but
// some fill a header of their own and leave the private area uninitialised, so the record carries a
// tag and a checksum: anything else found there reads as the defaults.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/gbm/metadata/facts.h"

namespace gbm {

namespace {

constexpr char kTag[8] = {'V', 's', 'm', 'F', 'a', 'c', 't', '3'};
constexpr double kMaxDpi = 1e6;

struct FactsRecord {
  char tag[8];
  std::int32_t transparentIndex;
  std::uint8_t colour[3];  // blue, green, red
  std::uint8_t zero;
  double xDpi;
  double yDpi;
  std::uint64_t kept[3][3];  // the ICC profile, Exif and XMP (blocks.h): id, bytes, checksum
  std::uint8_t exifUpright;
  std::uint8_t exifDropGps;
  std::uint8_t zeros[6];
  std::uint64_t check;  // FNV-1a of the bytes above
};
static_assert(sizeof(FactsRecord) <= sizeof(GBM::priv));

std::uint64_t checksum(const FactsRecord& record) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < offsetof(FactsRecord, check); ++i) {
    hash = (hash ^ bytes[i]) * 0x100000001b3u;
  }
  return hash;
}

bool plausibleDpi(double dpi) { return std::isfinite(dpi) && dpi >= 0.0 && dpi <= kMaxDpi; }

bool plausible(const FactsRecord& r) {
  return std::memcmp(r.tag, kTag, sizeof kTag) == 0 && r.check == checksum(r) &&
         r.transparentIndex >= -1 && r.transparentIndex <= 255 && plausibleDpi(r.xDpi) &&
         plausibleDpi(r.yDpi);
}

BlockRef blockRefOf(const std::uint64_t (&kept)[3]) { return BlockRef{kept[0], kept[1], kept[2]}; }

void storeBlockRef(const BlockRef& ref, std::uint64_t (&kept)[3]) {
  kept[0] = ref.id;
  kept[1] = ref.bytes;
  kept[2] = ref.check;
}

}  // namespace

ImageFacts readFacts(const GBM& gbm) {
  FactsRecord record;
  std::memcpy(&record, gbm.priv, sizeof record);
  if (!plausible(record)) return ImageFacts{};
  ImageFacts facts;
  facts.transparentIndex = record.transparentIndex;
  facts.transparentColour = GBMRGB{record.colour[0], record.colour[1], record.colour[2]};
  facts.xDpi = record.xDpi;
  facts.yDpi = record.yDpi;
  facts.profile = blockRefOf(record.kept[0]);
  facts.exif = blockRefOf(record.kept[1]);
  facts.xmp = blockRefOf(record.kept[2]);
  facts.exifUpright = record.exifUpright != 0;
  facts.exifDropGps = record.exifDropGps != 0;
  return facts;
}

void writeFacts(GBM& gbm, const ImageFacts& facts) {
  FactsRecord record{};
  std::memcpy(record.tag, kTag, sizeof kTag);
  bool indexValid = facts.transparentIndex >= 0 && facts.transparentIndex <= 255;
  record.transparentIndex = indexValid ? facts.transparentIndex : -1;
  if (indexValid) {
    record.colour[0] = facts.transparentColour.b;
    record.colour[1] = facts.transparentColour.g;
    record.colour[2] = facts.transparentColour.r;
  }
  record.xDpi = plausibleDpi(facts.xDpi) ? facts.xDpi : 0.0;
  record.yDpi = plausibleDpi(facts.yDpi) ? facts.yDpi : 0.0;
  storeBlockRef(facts.profile, record.kept[0]);
  storeBlockRef(facts.exif, record.kept[1]);
  storeBlockRef(facts.xmp, record.kept[2]);
  record.exifUpright = facts.exifUpright ? 1 : 0;
  record.exifDropGps = facts.exifDropGps ? 1 : 0;
  record.check = checksum(record);
  std::memcpy(gbm.priv, &record, sizeof record);
}

std::int32_t applicableTransparentIndex(const GBM& gbm, const GBMRGB* palette) {
  ImageFacts facts = readFacts(gbm);
  const std::int32_t index = facts.transparentIndex;
  if (index < 0 || palette == nullptr || gbm.bpp < 1 || gbm.bpp > 8 || index >= (1 << gbm.bpp)) {
    return -1;
  }
  const GBMRGB& entry = palette[index];
  const GBMRGB& recorded = facts.transparentColour;
  bool unchanged = entry.b == recorded.b && entry.g == recorded.g && entry.r == recorded.r;
  return unchanged ? index : -1;
}

}  // namespace gbm
