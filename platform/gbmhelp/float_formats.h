// Sample formats of the floating-point path and the conversions of one pel, shared by both
// implementations of the passes.
//
// A pel with alpha is premultiplied as colour * (alpha / max + kAlphaFloor), alpha kept as it is;
// the floor gives fully transparent pels a tiny weight, so that where every pel under the kernel
// is transparent (the filtered alpha is exactly 0) the plain filtered colour survives instead of
// 0 / 0. The output divides by the same factor of the filtered alpha (negative alpha, from
// ringing, counting as 0). Any other pel whose alpha rounds to 0 is black: its colour would be
// the noise of dividing by almost nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gbmhelp/passes.h"

namespace gbmhelp {

inline constexpr float kAlphaFloor = 0x1p-40f;

template <FloatFormat F>
struct FloatTraits;

template <>
struct FloatTraits<FloatFormat::Rgb16> {
  using Sample = std::uint16_t;
  static constexpr int kChannels = 3;
  static constexpr bool kAlpha = false;
  static constexpr float kMax = 65535.0f;
};
template <>
struct FloatTraits<FloatFormat::Rgba8> {
  using Sample = std::uint8_t;
  static constexpr int kChannels = 4;
  static constexpr bool kAlpha = true;
  static constexpr float kMax = 255.0f;
};
template <>
struct FloatTraits<FloatFormat::Rgba16> {
  using Sample = std::uint16_t;
  static constexpr int kChannels = 4;
  static constexpr bool kAlpha = true;
  static constexpr float kMax = 65535.0f;
};

template <FloatFormat F>
inline constexpr float kInverseMax = 1.0f / FloatTraits<F>::kMax;

// One source pel as working samples.
template <FloatFormat F>
inline void pelToWork(const typename FloatTraits<F>::Sample* in, float* out) {
  using T = FloatTraits<F>;
  if constexpr (T::kAlpha) {
    const float alpha = static_cast<float>(in[3]);
    const float factor = alpha * kInverseMax<F> + kAlphaFloor;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(in[c]) * factor;
    out[3] = alpha;
  } else {
    for (int c = 0; c < T::kChannels; ++c) out[c] = static_cast<float>(in[c]);
  }
}

template <FloatFormat F>
inline typename FloatTraits<F>::Sample quantizeSample(float v) {
  const float clamped = std::min(std::max(v, 0.0f), FloatTraits<F>::kMax);
  return static_cast<typename FloatTraits<F>::Sample>(static_cast<std::int32_t>(clamped + 0.5f));
}

// One filtered pel (working samples) as output samples.
template <FloatFormat F>
inline void pelToOutput(const float* in, typename FloatTraits<F>::Sample* out) {
  using T = FloatTraits<F>;
  if constexpr (T::kAlpha) {
    const float alpha = in[3];
    const float factor = std::max(alpha * kInverseMax<F>, 0.0f) + kAlphaFloor;
    const bool black = alpha < 0.5f && alpha != 0.0f;
    for (int c = 0; c < 3; ++c) out[c] = black ? 0 : quantizeSample<F>(in[c] / factor);
    out[3] = quantizeSample<F>(alpha);
  } else {
    for (int c = 0; c < T::kChannels; ++c) out[c] = quantizeSample<F>(in[c]);
  }
}

}  // namespace gbmhelp
