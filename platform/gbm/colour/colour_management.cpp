#include "platform/gbm/colour/colour_management.h"

#include <lcms2.h>

#include <cstdlib>

#include "platform/gbm/io/byte_order.h"

namespace gbm {

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

using TransformHandle = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// The Little CMS layout of pels of `bpp` bits, 8-bit BGR for palette entries.
cmsUInt32Number layoutOf(int bpp) {
  switch (bpp) {
    case 32: return TYPE_BGRA_8;
    case 48: return TYPE_BGR_16;
    case 64: return TYPE_BGRA_16;
    default: return TYPE_BGR_8;
  }
}

// True when the transform gives every colour of a grid back within one level.
bool keepsColours(cmsHTRANSFORM transform) {
  constexpr int kSteps = 8;
  std::uint8_t in[kSteps * kSteps * kSteps][3];
  std::uint8_t out[kSteps * kSteps * kSteps][3];
  int n = 0;
  for (int b = 0; b < kSteps; ++b) {
    for (int g = 0; g < kSteps; ++g) {
      for (int r = 0; r < kSteps; ++r, ++n) {
        in[n][0] = static_cast<std::uint8_t>(b * 255 / (kSteps - 1));
        in[n][1] = static_cast<std::uint8_t>(g * 255 / (kSteps - 1));
        in[n][2] = static_cast<std::uint8_t>(r * 255 / (kSteps - 1));
      }
    }
  }
  cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(n));
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(in[i][c] - out[i][c]) > 1) return false;
    }
  }
  return true;
}

constexpr std::size_t kHeaderBytes = 128;  // then the tag count and 12 bytes for each tag
constexpr std::size_t kTagEntryBytes = 12;

// The size that the profile's header declares, when its bytes hold it and the tag table that it
// declares, with every tag inside it; 0 otherwise.
std::uint64_t declaredSize(const IccProfile& profile) {
  if (profile.size() < kHeaderBytes + 4) return 0;
  const std::uint64_t size = loadBe32(profile.data());
  const std::uint64_t tags = loadBe32(profile.data() + kHeaderBytes);
  const std::uint64_t tableEnd = kHeaderBytes + 4 + tags * kTagEntryBytes;
  if (size > profile.size() || tableEnd > size) return 0;
  for (std::uint64_t tag = 0; tag < tags; ++tag) {
    const std::uint8_t* entry = profile.data() + kHeaderBytes + 4 + tag * kTagEntryBytes;
    const std::uint64_t offset = loadBe32(entry + 4);
    const std::uint64_t bytes = loadBe32(entry + 8);
    if (offset + bytes > size) return 0;
  }
  return size;
}

}  // namespace

std::unique_ptr<RgbToSrgb> RgbToSrgb::make(const IccProfile& profile, int bpp) {
  if (profileSpace(profile) != ProfileSpace::Rgb) return nullptr;
  const auto bytes = static_cast<cmsUInt32Number>(profile.size());
  ProfileHandle rgb(cmsOpenProfileFromMem(profile.data(), bytes));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  if (rgb == nullptr || srgb == nullptr || cmsGetColorSpace(rgb.get()) != cmsSigRgbData) {
    return nullptr;
  }
  TransformHandle probe(cmsCreateTransform(rgb.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8,
                                           INTENT_PERCEPTUAL, 0),
                        &cmsDeleteTransform);
  if (probe == nullptr || keepsColours(probe.get())) return nullptr;
  const cmsUInt32Number layout = layoutOf(bpp);
  const cmsUInt32Number flags = T_EXTRA(layout) != 0 ? cmsFLAGS_COPY_ALPHA : 0;
  cmsHTRANSFORM transform =
      cmsCreateTransform(rgb.get(), layout, srgb.get(), layout, INTENT_PERCEPTUAL, flags);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<RgbToSrgb>(new RgbToSrgb(transform));
}

RgbToSrgb::~RgbToSrgb() { cmsDeleteTransform(transform_); }

void RgbToSrgb::convert(void* pels, std::uint32_t count) const {
  cmsDoTransform(transform_, pels, pels, count);
}

bool trimToSoundProfile(IccProfile& profile) {
  const std::uint64_t size = declaredSize(profile);
  if (size == 0) return false;
  ProfileHandle opened(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(size)));
  if (opened == nullptr) return false;
  profile.resize(static_cast<std::size_t>(size));
  return true;
}

std::unique_ptr<CmykToSrgb> CmykToSrgb::make(const IccProfile& embedded, bool inverted) {
  IccProfile profile = embedded;
  if (profileSpace(profile) != ProfileSpace::Cmyk || !trimToSoundProfile(profile)) return nullptr;
  const auto bytes = static_cast<cmsUInt32Number>(profile.size());
  ProfileHandle cmyk(cmsOpenProfileFromMem(profile.data(), bytes));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  if (cmyk == nullptr || srgb == nullptr || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) {
    return nullptr;
  }
  // Samples stored as 255 minus the ink are CMYK of the other flavour.
  const cmsUInt32Number in = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  cmsHTRANSFORM transform =
      cmsCreateTransform(cmyk.get(), in, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<CmykToSrgb>(new CmykToSrgb(transform));
}

bool convertsToSrgb(const IccProfile& profile) {
  const ProfileSpace space = profileSpace(profile);
  if (space != ProfileSpace::Rgb && space != ProfileSpace::Gray) return false;
  const bool gray = space == ProfileSpace::Gray;
  const auto bytes = static_cast<cmsUInt32Number>(profile.size());
  ProfileHandle from(cmsOpenProfileFromMem(profile.data(), bytes));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  const cmsColorSpaceSignature expected = gray ? cmsSigGrayData : cmsSigRgbData;
  if (from == nullptr || srgb == nullptr || cmsGetColorSpace(from.get()) != expected) return false;
  cmsHTRANSFORM transform = cmsCreateTransform(from.get(), gray ? TYPE_GRAY_FLT : TYPE_RGB_FLT,
                                               srgb.get(), TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
  if (transform == nullptr) return false;
  cmsDeleteTransform(transform);
  return true;
}

CmykToSrgb::~CmykToSrgb() { cmsDeleteTransform(transform_); }

void CmykToSrgb::convert(const void* cmyk, void* bgr, std::uint32_t pels) const {
  cmsDoTransform(transform_, cmyk, bgr, pels);
}

}  // namespace gbm
