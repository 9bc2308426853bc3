// The passes written plainly, one sample or pel at a time, over a range of a row: the plain
// implementation is these over whole rows, and the vector implementation finishes the row ends
// that whole vectors would overrun with them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/gbmhelp/fixed_point.h"
#include "platform/gbmhelp/float_formats.h"

namespace gbmhelp::scalar {

// Half of the divisor 2^shift, added before the shift so that it rounds to nearest: with shift 6 a
// sum of 100 becomes 132 >> 6 = 2. Shift 0 is handled apart because a shift by -1 is undefined.
inline std::int32_t roundingOf(int shift) { return shift > 0 ? std::int32_t{1} << (shift - 1) : 0; }

// Clamps while the value is still 32 bits wide, as narrowing first would wrap: for bytes, 260
// becomes 255 and -3 becomes 0.
template <class Out>
Out saturate(std::int32_t v) {
  return static_cast<Out>(std::clamp<std::int32_t>(v, std::numeric_limits<Out>::min(),
                                                   std::numeric_limits<Out>::max()));
}

// Values per pel in the pair layout of colour rows.
inline constexpr int kPairStride = 8;

// Weight pair k belongs to rows 2k (low half) and 2k + 1 (high half). Both rows and out are
// indexed by the absolute x, so a caller finishing a row passes the row starts and only moves
// begin.
template <class In, class Out>
void vertical(const In* const* rows, const std::uint32_t* weights, std::int32_t pairs,
              std::int32_t begin, std::int32_t end, Out* out, int shift) {
  const std::int32_t rounding = roundingOf(shift);
  for (std::int32_t x = begin; x < end; ++x) {
    std::int32_t acc = rounding;
    for (std::int32_t k = 0; k < pairs; ++k) {
      // Integer sums do not depend on their order as long as they fit in 32 bits, which is why the
      // vector code may group these products differently and still match.
      acc += rows[2 * k][x] * lowWeight(weights[k]) + rows[2 * k + 1][x] * highWeight(weights[k]);
    }
    out[x] = saturate<Out>(acc >> shift);
  }
}

// The width is both the end of the range and the test for the last pel, so it must be the full row
// width even when begin is not 0.
template <class In>
void pairsFrom(const In* row, std::int32_t begin, std::int32_t width, std::int16_t* pairs) {
  for (std::int32_t j = begin; j < width; ++j) {
    std::int16_t* p = pairs + kPairStride * j;
    for (int c = 0; c < 3; ++c) {
      p[2 * c] = row[3 * j + c];
      // Pels (r, g, b) and (r', g', b') give r r' g g' b b' 0 0, which puts the two samples that
      // share a weight pair side by side.
      p[2 * c + 1] = j + 1 < width ? row[3 * j + 3 + c] : 0;
    }
    p[6] = p[7] = 0;
  }
}

template <class Out>
void colourPass(const std::int16_t* pairs, const std::int32_t* first, const std::uint32_t* weights,
                std::int32_t npairs, std::int32_t begin, std::int32_t end, Out* out, int shift) {
  const std::int32_t rounding = roundingOf(shift);
  for (std::int32_t x = begin; x < end; ++x) {
    const std::uint32_t* w = weights + static_cast<std::size_t>(x) * npairs;
    std::int32_t acc[3] = {rounding, rounding, rounding};
    for (std::int32_t k = 0; k < npairs; ++k) {
      // Steps two pels per pair, because an entry already holds its pel and the next: with
      // first[x] = 5, k = 1 reads entry 7, which covers pels 7 and 8 and starts at value 56.
      const std::int16_t* p = pairs + kPairStride * (first[x] + 2 * k);
      for (int c = 0; c < 3; ++c) {
        acc[c] += p[2 * c] * lowWeight(w[k]) + p[2 * c + 1] * highWeight(w[k]);
      }
    }
    for (int c = 0; c < 3; ++c) out[3 * x + c] = saturate<Out>(acc[c] >> shift);
  }
}

inline void widen(const std::uint8_t* row, std::int32_t begin, std::int32_t end,
                  std::int16_t* out) {
  std::copy(row + begin, row + end, out + begin);
}

// Reads the row directly, as the neighbours of a gray pel are already adjacent. A window reaches
// v[2 * npairs - 1], which can lie past the last pel when the weights are padded; the zeros after
// the row make those reads harmless to the sum.
template <class Out>
void grayPass(const std::int16_t* row, const std::int32_t* first, const std::uint32_t* weights,
              std::int32_t npairs, std::int32_t width, Out* out, int shift) {
  const std::int32_t rounding = roundingOf(shift);
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint32_t* w = weights + static_cast<std::size_t>(x) * npairs;
    const std::int16_t* v = row + first[x];
    std::int32_t acc = rounding;
    for (std::int32_t k = 0; k < npairs; ++k) {
      acc += v[2 * k] * lowWeight(w[k]) + v[2 * k + 1] * highWeight(w[k]);
    }
    out[x] = saturate<Out>(acc >> shift);
  }
}

template <FloatFormat F>
using SampleOf = typename FloatTraits<F>::Sample;

// Offsets added to the result count samples, not bytes.
template <FloatFormat F>
const SampleOf<F>* samplesOf(const std::uint8_t* row) {
  return reinterpret_cast<const SampleOf<F>*>(row);
}
template <FloatFormat F>
SampleOf<F>* samplesOf(std::uint8_t* row) {
  return reinterpret_cast<SampleOf<F>*>(row);
}

// Samples [begin, end) of a vertical pass; for formats with alpha both are whole pels.
template <FloatFormat F>
void floatVerticalSource(const std::uint8_t* const* rows, const float* weights, std::int32_t taps,
                         std::int32_t begin, std::int32_t end, float* out) {
  constexpr int kC = FloatTraits<F>::kChannels;
  // With alpha a sample cannot be converted alone, since premultiplying needs the alpha of its
  // pel, so the loop moves by whole pels. Without alpha it moves by single samples, and begin may
  // fall inside a pel: 3 pels of Rgb16 are 9 samples, and after one vector of 8 only sample 8 is
  // left.
  constexpr int kStep = FloatTraits<F>::kAlpha ? kC : 1;
  for (std::int32_t s = begin; s < end; s += kStep) {
    float acc[4] = {};
    for (std::int32_t t = 0; t < taps; ++t) {
      float v[4];
      if constexpr (FloatTraits<F>::kAlpha) {
        pelToWork<F>(samplesOf<F>(rows[t]) + s, v);
      } else {
        v[0] = static_cast<float>(samplesOf<F>(rows[t])[s]);
      }
      // Float addition depends on its order, so the taps are added from first to last, with a
      // separate multiply and add, exactly as the vector code does.
      for (int c = 0; c < kStep; ++c) acc[c] = acc[c] + weights[t] * v[c];
    }
    std::copy(acc, acc + kStep, out + s);
  }
}

template <FloatFormat F>
void floatVerticalWork(const float* const* rows, const float* weights, std::int32_t taps,
                       std::int32_t begin, std::int32_t end, std::uint8_t* out) {
  constexpr int kC = FloatTraits<F>::kChannels;
  constexpr int kStep = FloatTraits<F>::kAlpha ? kC : 1;
  for (std::int32_t s = begin; s < end; s += kStep) {
    float acc[4] = {};
    for (std::int32_t t = 0; t < taps; ++t) {
      for (int c = 0; c < kStep; ++c) acc[c] = acc[c] + weights[t] * rows[t][s + c];
    }
    if constexpr (FloatTraits<F>::kAlpha) {
      // Takes the whole pel because its alpha is needed to undo the premultiplication.
      pelToOutput<F>(acc, samplesOf<F>(out) + s);
    } else {
      samplesOf<F>(out)[s] = quantizeSample<F>(acc[0]);
    }
  }
}

template <FloatFormat F>
void quadsFromSource(const std::uint8_t* row, std::int32_t begin, std::int32_t width,
                     float* quads) {
  constexpr int kC = FloatTraits<F>::kChannels;
  for (std::int32_t j = begin; j < width; ++j) {
    float* q = quads + 4 * j;
    // Set before the conversion, which writes the alpha of formats that have one; clearing it
    // afterwards would erase that alpha.
    q[3] = 0.0f;
    pelToWork<F>(samplesOf<F>(row) + kC * j, q);
  }
}

template <FloatFormat F>
void quadsFromWork(const float* row, std::int32_t begin, std::int32_t width, float* quads) {
  constexpr int kC = FloatTraits<F>::kChannels;
  for (std::int32_t j = begin; j < width; ++j) {
    // Working rows hold kC floats per pel, so for three samples the next float belongs to the
    // following pel and must not be taken as a fourth.
    for (int c = 0; c < 4; ++c) quads[4 * j + c] = c < kC ? row[kC * j + c] : 0.0f;
  }
}

// The filtered quad of output pel x.
inline void horizontalQuad(const float* quads, const std::int32_t* first, const float* weights,
                           std::int32_t taps, std::int32_t x, float* acc) {
  const float* w = weights + static_cast<std::size_t>(x) * taps;
  const float* q = quads + 4 * static_cast<std::size_t>(first[x]);
  std::fill(acc, acc + 4, 0.0f);
  for (std::int32_t t = 0; t < taps; ++t) {
    // Sums all four lanes for every format; for pels of three samples the fourth adds up zeros.
    for (int c = 0; c < 4; ++c) acc[c] = acc[c] + w[t] * q[4 * t + c];
  }
}

template <FloatFormat F>
void floatHorizontalToWork(const float* quads, const std::int32_t* first, const float* weights,
                           std::int32_t taps, std::int32_t width, float* out) {
  constexpr int kC = FloatTraits<F>::kChannels;
  for (std::int32_t x = 0; x < width; ++x) {
    float acc[4];
    horizontalQuad(quads, first, weights, taps, x, acc);
    // Copies only the kC samples of the pel, so unlike the vector version it does not write into
    // the next pel's place.
    std::copy(acc, acc + kC, out + kC * x);
  }
}

template <FloatFormat F>
void floatHorizontalToOutput(const float* quads, const std::int32_t* first, const float* weights,
                             std::int32_t taps, std::int32_t width, std::uint8_t* out) {
  constexpr int kC = FloatTraits<F>::kChannels;
  for (std::int32_t x = 0; x < width; ++x) {
    float acc[4];
    horizontalQuad(quads, first, weights, taps, x, acc);
    // The quad holds a complete pel, so this conversion serves formats with and without alpha
    // alike.
    pelToOutput<F>(acc, samplesOf<F>(out) + kC * x);
  }
}

}  // namespace gbmhelp::scalar
