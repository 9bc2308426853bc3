// Follows the AV1 bitstream just far enough to read a sequence header's maximum frame size: the
// OBU headers before it, then its fields up to max_frame_height_minus_1.
#include "platform/gbm/codecs/heif/av1_sequence.h"

namespace gbm {

namespace {

constexpr unsigned kSequenceHeaderObu = 1;

// Bits read most significant first; a read past the end leaves the reader failed.
class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t read(unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
      if (bit_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      v = v << 1 | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
      ++bit_;
    }
    return v;
  }
  // An unsigned number of variable length (uvlc).
  void skipUvlc() {
    unsigned leadingZeros = 0;
    while (!failed_ && read(1) == 0) {
      if (++leadingZeros >= 32) {
        failed_ = true;
        return;
      }
    }
    read(leadingZeros);
  }
  bool failed() const { return failed_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_ = 0;
  bool failed_ = false;
};

// A little-endian base-128 number at the start of `bytes`, and its length; none when cut short.
std::optional<std::pair<std::uint64_t, std::size_t>> leb128(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
    v |= std::uint64_t{bytes[i] & 0x7Fu} << (7 * i);
    if ((bytes[i] & 0x80) == 0) return std::pair{v, i + 1};
  }
  return std::nullopt;
}

// The timing and decoder model fields of a full sequence header, up to the frame size fields.
void skipOperatingPoints(Bits& b) {
  bool decoderModel = false;
  unsigned bufferDelayBits = 0;
  if (b.read(1)) {  // timing_info_present_flag
    b.read(64);     // num_units_in_display_tick, time_scale
    if (b.read(1)) b.skipUvlc();  // equal_picture_interval: num_ticks_per_picture_minus_1
    decoderModel = b.read(1) != 0;
    if (decoderModel) {
      bufferDelayBits = static_cast<unsigned>(b.read(5)) + 1;
      b.read(32 + 5 + 5);  // decoding tick, removal time and presentation time lengths
    }
  }
  const bool initialDisplayDelay = b.read(1) != 0;
  const auto points = b.read(5) + 1;
  for (std::uint64_t i = 0; i < points && !b.failed(); ++i) {
    b.read(12);  // operating_point_idc
    if (b.read(5) > 7) b.read(1);  // seq_level_idx, then seq_tier
    if (decoderModel && b.read(1)) b.read(2 * bufferDelayBits + 1);
    if (initialDisplayDelay && b.read(1)) b.read(4);
  }
}

std::optional<FrameSize> maxFrameSizeOf(std::span<const std::uint8_t> header) {
  Bits b(header);
  b.read(3);  // seq_profile
  b.read(1);  // still_picture
  if (b.read(1)) {
    b.read(5);  // reduced_still_picture_header: seq_level_idx
  } else {
    skipOperatingPoints(b);
  }
  const auto widthBits = static_cast<unsigned>(b.read(4)) + 1;
  const auto heightBits = static_cast<unsigned>(b.read(4)) + 1;
  FrameSize size;
  size.w = static_cast<std::uint32_t>(b.read(widthBits) + 1);
  size.h = static_cast<std::uint32_t>(b.read(heightBits) + 1);
  if (b.failed()) return std::nullopt;
  return size;
}

}  // namespace

std::optional<FrameSize> av1MaxFrameSize(std::span<const std::uint8_t> obus) {
  while (!obus.empty()) {
    const std::uint8_t header = obus[0];
    const unsigned type = (header >> 3) & 15u;
    const bool extension = (header & 4) != 0, sized = (header & 2) != 0;
    const std::size_t start = extension ? 2 : 1;
    if (!sized || obus.size() < start) return std::nullopt;
    const auto size = leb128(obus.subspan(start));
    if (!size || size->first > obus.size() - start - size->second) return std::nullopt;
    const std::span<const std::uint8_t> payload = obus.subspan(start + size->second, size->first);
    if (type == kSequenceHeaderObu) return maxFrameSizeOf(payload);
    obus = obus.subspan(start + size->second + size->first);
  }
  return std::nullopt;
}

}  // namespace gbm
