// An ICC profile as the readers find it and the writers embed it, and what its header says.
// Internal to platform/gbm.
#pragma once

#include <cstdint>
#include <vector>

namespace gbm {

using IccProfile = std::vector<std::uint8_t>;

// The colour space a profile describes, from its header.
enum class ProfileSpace { Rgb, Gray, Cmyk, Other };
ProfileSpace profileSpace(const IccProfile& profile);

}  // namespace gbm
