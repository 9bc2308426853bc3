// Colour channels packed into a pel value and described by a bit mask, as BMP bit fields and X11
// TrueColor visuals give them, and the widening of a sample of few bits to 8 bits. Shared by the
// image readers and the window system.
#pragma once

#include <bit>
#include <cstdint>

namespace gbm {

// A colour component of `bits` bits (0 to 32) widened or narrowed to 8 bits. Narrow components
// repeat their bits (5-bit 24 becomes 198; abcde becomes abcdeabc), as X servers, ImageMagick and
// libpng widen them, so that 0 stays 0 and the largest value becomes 255; wider ones keep their
// top 8 bits.
constexpr std::uint8_t componentTo8(std::uint32_t v, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  std::uint32_t out = 0;
  int filled = 0;
  for (; filled < 8; filled += bits) out = out << bits | v;
  return static_cast<std::uint8_t>(out >> (filled - 8));
}

// One colour component of a pel value of up to 32 bits, given by the mask of its bits. Its 8-bit
// level follows componentTo8, through a table for components of fewer than 8 bits.
class MaskedChannel {
 public:
  explicit MaskedChannel(std::uint32_t mask = 0)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), bits_(std::popcount(mask)) {
    if (bits_ >= 8) return;
    for (std::uint32_t v = 0; v < (std::uint32_t{1} << bits_); ++v) {
      widened_[v] = componentTo8(v, bits_);
    }
  }

  std::uint32_t mask() const { return mask_; }
  // False for a mask whose bits are not contiguous, which describes no component.
  bool contiguous() const {
    return mask_ == 0 || (std::uint64_t{mask_} >> shift_) == (std::uint64_t{1} << bits_) - 1;
  }
  // The component's level, 0 to 255; 0 for an empty mask.
  std::uint8_t level(std::uint32_t pel) const {
    const std::uint32_t v = (pel & mask_) >> shift_;
    return bits_ >= 8 ? componentTo8(v, bits_) : widened_[v];
  }

 private:
  std::uint32_t mask_;
  int shift_;
  int bits_;
  std::uint8_t widened_[256] = {};  // levels of components of fewer than 8 bits
};

}  // namespace gbm
