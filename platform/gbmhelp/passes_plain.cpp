// The plain implementation of the passes: the reference that the vector one must match bit for
// bit, and the implementation for processors without a vector unit that Highway targets.
#include "platform/gbmhelp/passes.h"
#include "platform/gbmhelp/passes_scalar.h"

namespace gbmhelp {
namespace {

using namespace scalar;

// Serves both vertical steps of the 8-bit path through its types: bytes into 16-bit working rows,
// and working rows into bytes. Fixing the range to 0 up to count gives it the signature of the
// table entries.
template <class In, class Out>
void wholeVertical(const In* const* rows, const std::uint32_t* weights, std::int32_t pairs,
                   std::int32_t count, Out* out, int shift) {
  vertical(rows, weights, pairs, 0, count, out, shift);
}

// Runs the two windows one after the other, since sharing the row loads only matters for speed.
// Window B starts 2 * offset row pointers later: with pairs 3 and offset 1, rows holds 8 pointers,
// of which A reads 0 to 5 and B reads 2 to 7.
void wholeVertical2(const std::uint8_t* const* rows, const std::uint32_t* weightsA,
                    const std::uint32_t* weightsB, std::int32_t pairs, std::int32_t offset,
                    std::int32_t count, std::int16_t* outA, std::int16_t* outB, int shift) {
  vertical(rows, weightsA, pairs, 0, count, outA, shift);
  vertical(rows + 2 * offset, weightsB, pairs, 0, count, outB, shift);
}

template <class In>
void wholePairs(const In* row, std::int32_t width, std::int16_t* pairs) {
  pairsFrom(row, 0, width, pairs);
}

template <class Out>
void wholeColour(const std::int16_t* pairs, const std::int32_t* first, const std::uint32_t* weights,
                 std::int32_t npairs, std::int32_t width, Out* out, int shift) {
  colourPass(pairs, first, weights, npairs, 0, width, out, shift);
}

void wholeColour2(const std::int16_t* pairsA, const std::int16_t* pairsB, const std::int32_t* first,
                  const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                  std::uint8_t* outA, std::uint8_t* outB, int shift) {
  colourPass(pairsA, first, weights, npairs, 0, width, outA, shift);
  colourPass(pairsB, first, weights, npairs, 0, width, outB, shift);
}

void wholeWiden(const std::uint8_t* row, std::int32_t width, std::int16_t* out) {
  widen(row, 0, width, out);
}

// The table counts pels while the vertical float passes count samples, so their wrappers multiply
// by this: 5 pels of Rgba8 are samples 0 up to 20.
template <FloatFormat F>
constexpr int kChannelsOf = FloatTraits<F>::kChannels;

template <FloatFormat F>
void wholeFloatVerticalSource(const std::uint8_t* const* rows, const float* weights,
                              std::int32_t taps, std::int32_t pels, float* out) {
  floatVerticalSource<F>(rows, weights, taps, 0, pels * kChannelsOf<F>, out);
}

template <FloatFormat F>
void wholeFloatVerticalWork(const float* const* rows, const float* weights, std::int32_t taps,
                            std::int32_t pels, std::uint8_t* out) {
  floatVerticalWork<F>(rows, weights, taps, 0, pels * kChannelsOf<F>, out);
}

template <FloatFormat F>
void wholeQuadsFromSource(const std::uint8_t* row, std::int32_t width, float* quads) {
  quadsFromSource<F>(row, 0, width, quads);
}

template <FloatFormat F>
void wholeQuadsFromWork(const float* row, std::int32_t width, float* quads) {
  quadsFromWork<F>(row, 0, width, quads);
}

// Positional, in the member order of PassKernels::Float. The two horizontal passes need no wrapper
// because they take a width and no range.
template <FloatFormat F>
constexpr PassKernels::Float floatKernels() {
  return {wholeFloatVerticalSource<F>, wholeFloatVerticalWork<F>, wholeQuadsFromSource<F>,
          wholeQuadsFromWork<F>,       floatHorizontalToWork<F>,  floatHorizontalToOutput<F>};
}

// The 1 is grayPairAlign: grayPass steps one pair at a time, so its weights need no padding. The
// three float entries follow the order of the FloatFormat enumerators; they share one type, so a
// swap would still compile.
constexpr PassKernels kPlain = {
    wholeVertical<std::uint8_t, std::int16_t>,
    wholeVertical<std::int16_t, std::uint8_t>,
    wholeVertical2,
    wholePairs<std::uint8_t>,
    wholePairs<std::int16_t>,
    wholeColour<std::int16_t>,
    wholeColour<std::uint8_t>,
    wholeColour2,
    wholeWiden,
    grayPass<std::int16_t>,
    grayPass<std::uint8_t>,
    1,
    {floatKernels<FloatFormat::Rgb16>(), floatKernels<FloatFormat::Rgba8>(),
     floatKernels<FloatFormat::Rgba16>()},
};

}  // namespace

// Also what vectorPassKernels returns when libhwy did not load.
const PassKernels& plainPassKernels() { return kPlain; }

}  // namespace gbmhelp
