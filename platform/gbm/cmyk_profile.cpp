/*
 * Turns CMYK samples of 8 or 16 bits into blue, green, red ones through Little CMS. The factory
 * returns null at the first step that fails, so an existing object holds a finished transform,
 * which conversion uses and the destructor frees.
 */
#include "platform/gbm/cmyk_profile.h"

#include <lcms2.h>

namespace gbm {

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

}  // namespace

std::unique_ptr<CmykToSrgb> CmykToSrgb::make(const IccProfile& profile, bool inverted,
                                             bool sixteenBit) {
  if (profileSpace(profile) != ProfileSpace::Cmyk) return nullptr;
  ProfileHandle cmyk(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
  ProfileHandle srgb(cmsCreate_sRGBProfile());
  // Both handles close on return, whatever the outcome; a finished transform no longer needs its
  // profiles.
  if (cmyk == nullptr || srgb == nullptr || cmsGetColorSpace(cmyk.get()) != cmsSigCmykData) {
    return nullptr;
  }
  cmsUInt32Number in = sixteenBit ? TYPE_CMYK_16 : TYPE_CMYK_8;
  // At 16 bits the same flag means 65535 minus the ink, so 65535 is no ink.
  if (inverted) in |= FLAVOR_SH(1);  // samples stored as 255 minus the ink
  const cmsUInt32Number out = sixteenBit ? TYPE_BGR_16 : TYPE_BGR_8;
  cmsHTRANSFORM transform =
      cmsCreateTransform(cmyk.get(), in, srgb.get(), out, INTENT_PERCEPTUAL, 0);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<CmykToSrgb>(new CmykToSrgb(transform));
}

CmykToSrgb::~CmykToSrgb() { cmsDeleteTransform(transform_); }

void CmykToSrgb::convert(const void* cmyk, void* bgr, std::uint32_t pels) const {
  cmsDoTransform(transform_, cmyk, bgr, pels);
}

}  // namespace gbm
