/*
 * Opens ICC profiles from memory with Little CMS, either to convert CMYK samples to sRGB or to
 * test whether an RGB or gray profile can be used at all. Both paths check the claimed colour
 * space, open the profile beside a built-in sRGB one and try to create a transform; the first
 * keeps it for later conversions, the second only reports success.
 */
#include "platform/gbm/colour_management.h"

#include <lcms2.h>

namespace gbm {

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

}  // namespace

std::unique_ptr<CmykToSrgb> CmykToSrgb::make(const IccProfile& profile, bool inverted) {
  if (profileSpace(profile) != ProfileSpace::Cmyk) return nullptr;
  const auto bytes = static_cast<cmsUInt32Number>(profile.size());
  ProfileHandle cmyk(cmsOpenProfileFromMem(profile.data(), bytes));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  // The null tests come first because the colour space can be read only from a profile that
  // opened.
  if (cmyk == nullptr || srgb == nullptr || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) {
    return nullptr;
  }
  // Samples stored as 255 minus the ink are CMYK of the other flavour.
  const cmsUInt32Number in = inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  // The transform outlives both profiles, which their handles close on return.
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
  // A profile may open and name the expected space yet lack the data a conversion needs, so
  // building a transform is the real test. It is deleted at once.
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
