#include "platform/pm/pel_rows.h"

#include <bit>
#include <cstring>

namespace pm {

// Four pels at a time, read as two 64-bit words and written as a 64-bit and a 32-bit one, where the
// byte order allows it (whole desktops pass through here: 1 ns a pel one pel at a time, and four
// times as much when the words pass through arrays); one pel at a time otherwise.
void copyBgrxToBgr(const std::uint8_t* in, int count, std::uint8_t* out) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= count; i += 4, in += 16, out += 12) {
      std::uint64_t first, second;  // pels 0 and 1, pels 2 and 3
      std::memcpy(&first, in, 8);
      std::memcpy(&second, in + 8, 8);
      const std::uint64_t low = (first & 0xFFFFFF) | (first >> 8 & 0xFFFFFF000000) | second << 48;
      const auto high = static_cast<std::uint32_t>((second >> 16 & 0xFF) | (second >> 24 & 0xFFFFFF00));
      std::memcpy(out, &low, 8);
      std::memcpy(out + 8, &high, 4);
    }
  }
  for (; i < count; ++i, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
}

}  // namespace pm
