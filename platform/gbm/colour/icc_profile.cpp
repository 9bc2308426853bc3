#include "platform/gbm/colour/icc_profile.h"

#include <cstring>

namespace gbm {

ProfileSpace profileSpace(const IccProfile& profile) {
  constexpr std::size_t kSpaceOffset = 16;  // the data colour space signature
  if (profile.size() < kSpaceOffset + 4) return ProfileSpace::Other;
  const char* space = reinterpret_cast<const char*>(profile.data() + kSpaceOffset);
  if (std::memcmp(space, "RGB ", 4) == 0) return ProfileSpace::Rgb;
  if (std::memcmp(space, "GRAY", 4) == 0) return ProfileSpace::Gray;
  if (std::memcmp(space, "CMYK", 4) == 0) return ProfileSpace::Cmyk;
  return ProfileSpace::Other;
}

}  // namespace gbm
