// The row operations of the filtered scalers, in two interchangeable implementations: the plain
// one (the reference) and the vector one (Highway, the best target the processor runs). Both give
// the same bits for the same input: the 8-bit path is exact integer arithmetic, and the floating-
// point path performs the same operations in the same order, one rounding each, never fused.
#pragma once

#include <cstdint>

namespace gbmhelp {

// The sample formats of the floating-point path.
enum class FloatFormat { Rgb16, Rgba8, Rgba16 };  // 48, 32 and 64 bits per pixel
inline constexpr int kFloatFormats = 3;

// Rows of the 8-bit path hold samples (one per gray pel, three per colour pel) of the source
// (8 bits), of the working image (16 bits, with the plan's guard bits) or of the output (8 bits).
// Every pass sums weight pairs (fixed_point.h) and ends with a rounding right shift by `shift`,
// saturating to the type it writes.
//
// The floating-point path works on pels of 3 or 4 float samples, premultiplied by alpha where the
// format has alpha; horizontal passes read "quads", rows of 4 floats per pel.
struct PassKernels {
  // Vertical passes: out[x] for x < count from the same x of 2 * pairs rows.
  void (*verticalSource)(const std::uint8_t* const* rows, const std::uint32_t* weights,
                         std::int32_t pairs, std::int32_t count, std::int16_t* out, int shift);
  void (*verticalWork)(const std::int16_t* const* rows, const std::uint32_t* weights,
                       std::int32_t pairs, std::int32_t count, std::uint8_t* out, int shift);
  // verticalSource for two rows whose windows start `offset` pairs apart (offset < pairs), each
  // source row loaded once for both: `rows` holds 2 * (offset + pairs) rows from the first
  // window's start.
  void (*verticalSource2)(const std::uint8_t* const* rows, const std::uint32_t* weightsA,
                          const std::uint32_t* weightsB, std::int32_t pairs, std::int32_t offset,
                          std::int32_t count, std::int16_t* outA, std::int16_t* outB, int shift);

  // Colour pels: pair layout of a row (per pel its 3 samples interleaved with those of the next
  // pel, 8 values per pel; the pel after the last counts as 0), then the horizontal pass, which
  // reads `pairs` pairs from pel first[x] for output pel x < width.
  void (*pairsFromSource)(const std::uint8_t* row, std::int32_t width, std::int16_t* pairs);
  void (*pairsFromWork)(const std::int16_t* row, std::int32_t width, std::int16_t* pairs);
  void (*colourToWork)(const std::int16_t* pairs, const std::int32_t* first,
                       const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                       std::int16_t* out, int shift);
  void (*colourToOutput)(const std::int16_t* pairs, const std::int32_t* first,
                         const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                         std::uint8_t* out, int shift);
  // The same for two rows at once, which share their weights.
  void (*colourToOutput2)(const std::int16_t* pairsA, const std::int16_t* pairsB,
                          const std::int32_t* first, const std::uint32_t* weights,
                          std::int32_t npairs, std::int32_t width, std::uint8_t* outA,
                          std::uint8_t* outB, int shift);

  // Gray pels: horizontal passes over 16-bit rows, which must be readable (and 0) for
  // 2 * grayPairAlign values past their end; a source row is widened first.
  void (*widenSource)(const std::uint8_t* row, std::int32_t width, std::int16_t* out);
  void (*grayToWork)(const std::int16_t* row, const std::int32_t* first,
                     const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                     std::int16_t* out, int shift);
  void (*grayToOutput)(const std::int16_t* row, const std::int32_t* first,
                       const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                       std::uint8_t* out, int shift);
  // The multiple of pairs that gray horizontal weights are padded to.
  std::int32_t grayPairAlign;

  struct Float {
    // Vertical passes over `taps` rows: source rows into working rows, working rows into output.
    void (*verticalSource)(const std::uint8_t* const* rows, const float* weights, std::int32_t taps,
                           std::int32_t pels, float* out);
    void (*verticalWork)(const float* const* rows, const float* weights, std::int32_t taps,
                         std::int32_t pels, std::uint8_t* out);
    // Quads of a source row or of a working row.
    void (*quadsFromSource)(const std::uint8_t* row, std::int32_t width, float* quads);
    void (*quadsFromWork)(const float* row, std::int32_t width, float* quads);
    // Horizontal passes, reading `taps` quads from quad first[x] for output pel x < width.
    void (*horizontalToWork)(const float* quads, const std::int32_t* first, const float* weights,
                             std::int32_t taps, std::int32_t width, float* out);
    void (*horizontalToOutput)(const float* quads, const std::int32_t* first, const float* weights,
                               std::int32_t taps, std::int32_t width, std::uint8_t* out);
  };
  Float floats[kFloatFormats];
};

// The plain implementation.
const PassKernels& plainPassKernels();
// The vector implementation for the best target the processor runs (or the one a test chose).
const PassKernels& vectorPassKernels();

}  // namespace gbmhelp
