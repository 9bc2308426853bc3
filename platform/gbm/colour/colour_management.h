// Colour management through Little CMS: the test that a profile a reader found is sound, CMYK to
// sRGB through the file's own ICC profile, for the readers of CMYK JPEG and TIFF files that embed
// one, and the test that an RGB or gray profile can be used to convert colours, for the encoders
// that convert through the profile they are given.
// Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gbm/colour/icc_profile.h"

namespace gbm {

// The rendering intent is perceptual: the intent for photographs, and the one that Little CMS's
// own tools (jpgicc, tificc) and ImageMagick's -profile take by default. Black point compensation
// is off, as it is in those tools.
class CmykToSrgb {
 public:
  // 8-bit samples in and out. `inverted`: the samples are 255 minus the ink amounts, as Adobe's
  // writers store them. Fails (null) when `profile` is no usable CMYK profile.
  static std::unique_ptr<CmykToSrgb> make(const IccProfile& profile, bool inverted);
  ~CmykToSrgb();
  CmykToSrgb(const CmykToSrgb&) = delete;
  CmykToSrgb& operator=(const CmykToSrgb&) = delete;

  // `pels` pels of C, M, Y, K samples to blue, green, red ones.
  void convert(const void* cmyk, void* bgr, std::uint32_t pels) const;

 private:
  explicit CmykToSrgb(void* transform) : transform_(transform) {}
  void* transform_;
};

// The plain conversion of inks, for CMYK files without a usable profile: the level of blue, green
// or red (0 to 255) that an amount of yellow, magenta or cyan ink leaves beside an amount of
// black, both 0 to 255: the product of what each lets through, rounded.
constexpr std::uint32_t plainCmykLevel(std::uint32_t ink, std::uint32_t black) {
  return ((255 - ink) * (255 - black) + 127) / 255;
}

// The pels of an image described by an RGB profile converted to sRGB, for the writer word `srgb`;
// perceptual as CmykToSrgb.
class RgbToSrgb {
 public:
  // For pels of `bpp` bits: 24, 32, 48 or 64 (alpha copied), or a palette of 8-bit entries for 1,
  // 4 and 8. Null when `profile` is no usable RGB profile, or when it converts every colour to
  // itself within a level (it is sRGB already), so that such images stay as they are.
  static std::unique_ptr<RgbToSrgb> make(const IccProfile& profile, int bpp);
  ~RgbToSrgb();
  RgbToSrgb(const RgbToSrgb&) = delete;
  RgbToSrgb& operator=(const RgbToSrgb&) = delete;

  // `pels` pels (or palette entries) of the depth it was made for, in place.
  void convert(void* pels, std::uint32_t count) const;

 private:
  explicit RgbToSrgb(void* transform) : transform_(transform) {}
  void* transform_;
};

// True when `profile` is sound: at least its header and tag table long, its own size field within
// its bytes, every tag within that size, and Little CMS opens it. Bytes beyond the size field (a
// container's padding) are cut off.
bool trimToSoundProfile(IccProfile& profile);

// True when `profile` is an RGB or gray profile from which Little CMS makes a transform to sRGB.
bool convertsToSrgb(const IccProfile& profile);

}  // namespace gbm
