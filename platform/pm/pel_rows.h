// Rows of pels as the window servers hand them over, copied into a grab's 24-bit target.
#pragma once

#include <cstdint>

namespace pm {

// Copies `count` pels of blue, green, red and an unused byte (32 bits each, the layout of X11's
// and Wayland's common true-colour screens) as 24-bit pels of blue, green and red.
void copyBgrxToBgr(const std::uint8_t* in, int count, std::uint8_t* out);

}  // namespace pm
