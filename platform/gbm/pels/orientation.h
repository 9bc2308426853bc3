// How stored pels are meant to be shown (the EXIF and TIFF orientation), and the one transform that
// turns them upright. Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gbm {

// The values of the EXIF and TIFF Orientation tag: where the stored first row and first column lie
// in the displayed image.
enum class Orientation : std::uint8_t {
  Normal = 1,       // first row at the top, first column at the left
  MirrorLeftRight,  // top, right
  HalfTurn,         // bottom, right
  MirrorTopBottom,  // bottom, left
  Transpose,        // left, top
  TurnRight,        // right, top: shown turned a quarter clockwise
  Transverse,       // right, bottom
  TurnLeft,         // left, bottom: shown turned a quarter anticlockwise
};

// The orientation of a tag value; Normal for values outside 1 to 8.
Orientation orientationFromTag(std::uint32_t value);

// True for the orientations whose displayed width is the stored height.
constexpr bool swapsAxes(Orientation o) { return o >= Orientation::Transpose; }

// Mirrors the `w` pels of a row of `bpp` bits left to right in place; `copy` holds
// packedRowBytes(w, bpp) bytes, used for depths below 8 bits.
void mirrorPels(std::uint8_t* row, std::int64_t w, int bpp, std::vector<std::uint8_t>& copy);

// Turns the pels of an image stored `w` by `h` in place, for the orientations that keep the axes.
void orientInPlace(std::uint8_t* data, std::int32_t w, std::int32_t h, int bpp, Orientation o);

// Writes the displayed image of `stored` (`w` by `h` pels as stored, in the layout of gbm.h) to
// `displayed`, which holds the displayed size (h by w for the orientations that swap the axes).
void orientInto(const std::uint8_t* stored, std::int32_t w, std::int32_t h, int bpp, Orientation o,
                std::uint8_t* displayed);

}  // namespace gbm
