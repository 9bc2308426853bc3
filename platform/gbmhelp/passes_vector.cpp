// The vector implementation of the passes, compiled once per Highway target and chosen at run
// time. Each operation mirrors the plain implementation's arithmetic exactly (passes_plain.cpp):
// integer sums of 16-bit products, or float multiplies and adds that are never fused. Row ends
// that a whole vector would overrun are finished by the plain code, which gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gbmhelp/passes_vector.cpp"
#include <cstdint>
#include <cstring>

#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "platform/gbmhelp/fixed_point.h"
#include "platform/gbmhelp/libhwy_functions.h"
#include "platform/gbmhelp/float_formats.h"
#include "platform/gbmhelp/passes.h"
#include "platform/gbmhelp/passes_scalar.h"

HWY_BEFORE_NAMESPACE();
namespace gbmhelp {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_SCALAR

// One lane per vector gains nothing over the plain code.
const PassKernels* Kernels() { return &plainPassKernels(); }

#else

namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<std::int16_t>;
using D32 = hn::Repartition<std::int32_t, D16>;
using DF = hn::ScalableTag<float>;
using Q16 = hn::Full128<std::int16_t>;
using Q32 = hn::Full128<std::int32_t>;
using QF = hn::Full128<float>;

using scalar::roundingOf;

// The rows of a vertical window are too many streams for the processor's own prefetching, so
// each pass asks for its rows a little ahead.
template <class T>
HWY_INLINE void PrefetchAhead(const T* p) {
  constexpr std::size_t kAheadBytes = 256;
  hwy::Prefetch(reinterpret_cast<const std::uint8_t*>(p) + kAheadBytes);
}

// ---- 8-bit path ----

// A vector of 16-bit values from a row of 8-bit or 16-bit samples.
HWY_INLINE hn::Vec<D16> LoadWide(D16 d, const std::uint8_t* p) {
  return hn::PromoteTo(d, hn::LoadU(hn::Rebind<std::uint8_t, D16>(), p));
}
HWY_INLINE hn::Vec<D16> LoadWide(D16 d, const std::int16_t* p) { return hn::LoadU(d, p); }

// Stores 32-bit sums (lo: the interleaved lower halves, hi: the upper) in row order.
HWY_INLINE void StoreSums(hn::Vec<D32> lo, hn::Vec<D32> hi, std::int16_t* out) {
  const D16 d;
  hn::StoreU(hn::ReorderDemote2To(d, lo, hi), d, out);
}
HWY_INLINE void StoreSums(hn::Vec<D32> lo, hn::Vec<D32> hi, std::uint8_t* out) {
  const D16 d;
  const hn::Rebind<std::uint8_t, D16> d8;
  hn::StoreU(hn::DemoteTo(d8, hn::ReorderDemote2To(d, lo, hi)), d8, out);
}

// The sums that ReorderWidenMulAccumulate gathered in sum0 and sum1, rounded and shifted. The
// accumulators start at zero and the rounding comes after RearrangeToOddPlusEven: on x86 that
// returns sum0 as it is, but on NEON it adds neighbouring lanes, so a rounding put into the
// accumulators would count twice in half the lanes and not at all in the others.
template <class D>
HWY_INLINE hn::Vec<D> RoundedSums(D d, hn::Vec<D> sum0, hn::Vec<D> sum1, int shift) {
  const auto sums = hn::RearrangeToOddPlusEven(sum0, sum1);
  return hn::ShiftRightSame(hn::Add(sums, hn::Set(d, roundingOf(shift))), shift);
}

// One row's sums in a vertical pass: pairs of rows interleaved, lower and upper halves apart,
// each multiply-add summing a pair of taps (with their odd parts apart on targets that keep them
// apart).
struct PairSums {
  hn::Vec<D32> lo, hi, lo1, hi1;

  PairSums() : lo(hn::Zero(D32())), hi(lo), lo1(lo), hi1(lo) {}

  HWY_INLINE void add(hn::Vec<D16> interleavedLo, hn::Vec<D16> interleavedHi, std::uint32_t w) {
    const D16 d16;
    const D32 d32;
    const auto wv = hn::BitCast(d16, hn::Set(d32, static_cast<std::int32_t>(w)));
    lo = hn::ReorderWidenMulAccumulate(d32, interleavedLo, wv, lo, lo1);
    hi = hn::ReorderWidenMulAccumulate(d32, interleavedHi, wv, hi, hi1);
  }

  template <class Out>
  HWY_INLINE void store(Out* out, int shift) {
    StoreSums(RoundedSums(D32(), lo, lo1, shift), RoundedSums(D32(), hi, hi1, shift), out);
  }
};

// Rows 2k and 2k + 1 at x, interleaved.
template <class In>
HWY_INLINE void LoadRowPair(const In* const* rows, std::int32_t k, std::int32_t x, hn::Vec<D16>& lo,
                            hn::Vec<D16>& hi) {
  const D16 d16;
  PrefetchAhead(rows[2 * k] + x);
  PrefetchAhead(rows[2 * k + 1] + x);
  const auto a = LoadWide(d16, rows[2 * k] + x);
  const auto b = LoadWide(d16, rows[2 * k + 1] + x);
  lo = hn::InterleaveLower(d16, a, b);
  hi = hn::InterleaveUpper(d16, a, b);
}

template <class In, class Out>
void Vertical(const In* const* rows, const std::uint32_t* weights, std::int32_t pairs,
              std::int32_t count, Out* out, int shift) {
  const auto n = static_cast<std::int32_t>(hn::Lanes(D16()));
  std::int32_t x = 0;
  for (; x + n <= count; x += n) {
    PairSums sums;
    for (std::int32_t k = 0; k < pairs; ++k) {
      hn::Vec<D16> lo, hi;
      LoadRowPair(rows, k, x, lo, hi);
      sums.add(lo, hi, weights[k]);
    }
    sums.store(out + x, shift);
  }
  scalar::vertical(rows, weights, pairs, x, count, out, shift);
}

void Vertical2(const std::uint8_t* const* rows, const std::uint32_t* weightsA,
               const std::uint32_t* weightsB, std::int32_t pairs, std::int32_t offset,
               std::int32_t count, std::int16_t* outA, std::int16_t* outB, int shift) {
  const auto n = static_cast<std::int32_t>(hn::Lanes(D16()));
  std::int32_t x = 0;
  for (; x + n <= count; x += n) {
    PairSums a;
    PairSums b;
    for (std::int32_t k = 0; k < offset + pairs; ++k) {
      hn::Vec<D16> lo, hi;
      LoadRowPair(rows, k, x, lo, hi);
      if (k < pairs) a.add(lo, hi, weightsA[k]);
      if (k >= offset) b.add(lo, hi, weightsB[k - offset]);
    }
    a.store(outA + x, shift);
    b.store(outB + x, shift);
  }
  scalar::vertical(rows, weightsA, pairs, x, count, outA, shift);
  scalar::vertical(rows + 2 * offset, weightsB, pairs, x, count, outB, shift);
}

// Pair layout of one colour pel from 8 consecutive samples (its own 3, the next pel's 3, and 2
// that are dropped).
HWY_INLINE void StorePairs(hn::Vec<Q16> v, std::int16_t* p) {
  const hn::Repartition<std::uint8_t, Q16> d8;
  alignas(16) static constexpr std::uint8_t kOrder[16] = {0, 1, 6,  7,  2,    3,    8,    9,
                                                          4, 5, 10, 11, 0x80, 0x80, 0x80, 0x80};
  hn::StoreU(hn::BitCast(Q16(), hn::TableLookupBytesOr0(hn::BitCast(d8, v), hn::Load(d8, kOrder))),
             Q16(), p);
}

void PairsFromSource(const std::uint8_t* row, std::int32_t width, std::int16_t* pairs) {
  const Q16 d;
  const hn::Rebind<std::uint8_t, Q16> d8;
  // A pel's 8 bytes must lie inside the row.
  std::int32_t j = 0;
  for (; j + 3 <= width; ++j) {
    StorePairs(hn::PromoteTo(d, hn::LoadU(d8, row + 3 * j)), pairs + scalar::kPairStride * j);
  }
  scalar::pairsFrom(row, j, width, pairs);
}

// Working rows are padded with zeros, which stand for the pel after the last.
void PairsFromWork(const std::int16_t* row, std::int32_t width, std::int16_t* pairs) {
  const Q16 d;
  for (std::int32_t j = 0; j < width; ++j) {
    StorePairs(hn::LoadU(d, row + 3 * j), pairs + scalar::kPairStride * j);
  }
}

// The three sums of output pel x of a colour row.
HWY_INLINE hn::Vec<Q32> ColourSums(const std::int16_t* pairs, const std::int32_t* first,
                                   const std::uint32_t* weights, std::int32_t npairs,
                                   std::int32_t x, int shift) {
  const Q16 d16;
  const Q32 d32;
  const hn::Full128<std::uint32_t> du;
  const std::uint32_t* w = weights + static_cast<std::size_t>(x) * npairs;
  const std::int16_t* p = pairs + scalar::kPairStride * static_cast<std::size_t>(first[x]);
  auto acc = hn::Zero(d32);
  auto acc1 = hn::Zero(d32);
  for (std::int32_t k = 0; k < npairs; ++k) {
    const auto wv = hn::BitCast(d16, hn::Set(du, w[k]));
    acc = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, p + 2 * scalar::kPairStride * k), wv,
                                        acc, acc1);
  }
  return RoundedSums(d32, acc, acc1, shift);
}

// Working rows are padded, so each pel may store a fourth value that the next pel overwrites.
void ColourToWork(const std::int16_t* pairs, const std::int32_t* first,
                  const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                  std::int16_t* out, int shift) {
  const hn::Full64<std::int16_t> d;
  for (std::int32_t x = 0; x < width; ++x) {
    hn::StoreU(hn::DemoteTo(d, ColourSums(pairs, first, weights, npairs, x, shift)), d,
               out + 3 * x);
  }
}

void ColourToOutput(const std::int16_t* pairs, const std::int32_t* first,
                    const std::uint32_t* weights, std::int32_t npairs, std::int32_t width,
                    std::uint8_t* out, int shift) {
  const hn::Full32<std::uint8_t> d;
  for (std::int32_t x = 0; x + 1 < width; ++x) {
    hn::StoreU(hn::DemoteTo(d, ColourSums(pairs, first, weights, npairs, x, shift)), d,
               out + 3 * x);
  }
  // The last pel's fourth byte would lie outside the row.
  alignas(4) std::uint8_t last[4];
  hn::StoreU(hn::DemoteTo(d, ColourSums(pairs, first, weights, npairs, width - 1, shift)), d, last);
  std::memcpy(out + 3 * (width - 1), last, 3);
}

// Two rows at once: on targets with 256-bit vectors, row A's pel in the lower half and row B's in
// the upper, one multiply-add for both.
void ColourToOutput2(const std::int16_t* pairsA, const std::int16_t* pairsB,
                     const std::int32_t* first, const std::uint32_t* weights, std::int32_t npairs,
                     std::int32_t width, std::uint8_t* outA, std::uint8_t* outB, int shift) {
#if HWY_MAX_BYTES >= 32
  const hn::CappedTag<std::int16_t, 16> d16;
  const hn::CappedTag<std::int32_t, 8> d32;
  const hn::CappedTag<std::uint32_t, 8> du;
  auto store = [](hn::Vec<Q32> sums, std::uint8_t* out, bool last) {
    const hn::Full32<std::uint8_t> d;
    if (!last) {
      hn::StoreU(hn::DemoteTo(d, sums), d, out);
      return;
    }
    // The last pel's fourth byte would lie outside the row.
    alignas(4) std::uint8_t pel[4];
    hn::StoreU(hn::DemoteTo(d, sums), d, pel);
    std::memcpy(out, pel, 3);
  };
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint32_t* w = weights + static_cast<std::size_t>(x) * npairs;
    const std::size_t offset = scalar::kPairStride * static_cast<std::size_t>(first[x]);
    const std::int16_t* a = pairsA + offset;
    const std::int16_t* b = pairsB + offset;
    auto acc = hn::Zero(d32);
    auto acc1 = hn::Zero(d32);
    for (std::int32_t k = 0; k < npairs; ++k) {
      const std::size_t at = 2 * scalar::kPairStride * static_cast<std::size_t>(k);
      const auto v = hn::Combine(d16, hn::LoadU(Q16(), b + at), hn::LoadU(Q16(), a + at));
      acc = hn::ReorderWidenMulAccumulate(d32, v, hn::BitCast(d16, hn::Set(du, w[k])), acc, acc1);
    }
    const auto sums = RoundedSums(d32, acc, acc1, shift);
    const bool last = x + 1 == width;
    store(hn::LowerHalf(sums), outA + 3 * x, last);
    store(hn::UpperHalf(Q32(), sums), outB + 3 * x, last);
  }
#else
  ColourToOutput(pairsA, first, weights, npairs, width, outA, shift);
  ColourToOutput(pairsB, first, weights, npairs, width, outB, shift);
#endif
}

void WidenSource(const std::uint8_t* row, std::int32_t width, std::int16_t* out) {
  const D16 d;
  const auto n = static_cast<std::int32_t>(hn::Lanes(d));
  std::int32_t x = 0;
  for (; x + n <= width; x += n) hn::StoreU(LoadWide(d, row + x), d, out + x);
  scalar::widen(row, x, width, out);
}

template <class Out>
void GrayPass(const std::int16_t* row, const std::int32_t* first, const std::uint32_t* weights,
              std::int32_t npairs, std::int32_t width, Out* out, int shift) {
  const D16 d16;
  const D32 d32;
  const hn::RebindToUnsigned<D32> du;
  const auto n = static_cast<std::int32_t>(hn::Lanes(d32));
  const std::int32_t rounding = roundingOf(shift);
  for (std::int32_t x = 0; x < width; ++x) {
    const std::uint32_t* w = weights + static_cast<std::size_t>(x) * npairs;
    const std::int16_t* v = row + first[x];
    auto acc = hn::Zero(d32);
    auto acc1 = hn::Zero(d32);
    for (std::int32_t k = 0; k < npairs; k += n) {
      acc = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, v + 2 * k),
                                          hn::BitCast(d16, hn::LoadU(du, w + k)), acc, acc1);
    }
    const std::int32_t sum =
        hn::GetLane(hn::SumOfLanes(d32, hn::RearrangeToOddPlusEven(acc, acc1)));
    out[x] = scalar::saturate<Out>((sum + rounding) >> shift);
  }
}

// ---- floating-point path ----

template <FloatFormat F>
using SampleOf = typename FloatTraits<F>::Sample;

// Lanes that hold a pel's alpha (every fourth).
template <class D>
HWY_INLINE hn::Mask<D> AlphaLanes(D d) {
  const hn::RebindToSigned<D> di;
  const auto three = hn::Set(di, 3);
  return hn::RebindMask(d, hn::Eq(hn::And(hn::Iota(di, 0), three), three));
}

// Source samples as working samples, premultiplied for formats with alpha.
template <FloatFormat F, class D>
HWY_INLINE hn::Vec<D> LoadSource(D d, const SampleOf<F>* p) {
  const hn::RebindToSigned<D> di;
  const auto v = hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(hn::Rebind<SampleOf<F>, D>(), p)));
  if constexpr (FloatTraits<F>::kAlpha) {
    const auto factor =
        hn::Add(hn::Mul(hn::Broadcast<3>(v), hn::Set(d, kInverseMax<F>)), hn::Set(d, kAlphaFloor));
    return hn::IfThenElse(AlphaLanes(d), v, hn::Mul(v, factor));
  } else {
    return v;
  }
}

// Filtered working samples as output samples.
template <FloatFormat F, class D>
HWY_INLINE void StoreOutput(D d, hn::Vec<D> v, SampleOf<F>* p) {
  if constexpr (FloatTraits<F>::kAlpha) {
    const auto alpha = hn::Broadcast<3>(v);
    const auto factor = hn::Add(hn::Max(hn::Mul(alpha, hn::Set(d, kInverseMax<F>)), hn::Zero(d)),
                                hn::Set(d, kAlphaFloor));
    const auto black = hn::And(hn::Lt(alpha, hn::Set(d, 0.5f)), hn::Ne(alpha, hn::Zero(d)));
    v = hn::IfThenElse(AlphaLanes(d), v, hn::IfThenZeroElse(black, hn::Div(v, factor)));
  }
  const auto clamped = hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, FloatTraits<F>::kMax));
  const auto rounded = hn::ConvertTo(hn::RebindToSigned<D>(), hn::Add(clamped, hn::Set(d, 0.5f)));
  const hn::Rebind<SampleOf<F>, D> ds;
  hn::StoreU(hn::DemoteTo(ds, rounded), ds, p);
}

template <FloatFormat F>
void FloatVerticalSource(const std::uint8_t* const* rows, const float* weights, std::int32_t taps,
                         std::int32_t pels, float* out) {
  const DF d;
  const auto n = static_cast<std::int32_t>(hn::Lanes(d));
  const std::int32_t count = pels * FloatTraits<F>::kChannels;
  std::int32_t s = 0;
  for (; s + n <= count; s += n) {
    auto acc = hn::Zero(d);
    for (std::int32_t t = 0; t < taps; ++t) {
      PrefetchAhead(scalar::samplesOf<F>(rows[t]) + s);
      const auto v = LoadSource<F>(d, scalar::samplesOf<F>(rows[t]) + s);
      acc = hn::Add(acc, hn::Mul(hn::Set(d, weights[t]), v));
    }
    hn::StoreU(acc, d, out + s);
  }
  scalar::floatVerticalSource<F>(rows, weights, taps, s, count, out);
}

template <FloatFormat F>
void FloatVerticalWork(const float* const* rows, const float* weights, std::int32_t taps,
                       std::int32_t pels, std::uint8_t* out) {
  const DF d;
  const auto n = static_cast<std::int32_t>(hn::Lanes(d));
  const std::int32_t count = pels * FloatTraits<F>::kChannels;
  std::int32_t s = 0;
  for (; s + n <= count; s += n) {
    auto acc = hn::Zero(d);
    for (std::int32_t t = 0; t < taps; ++t) {
      PrefetchAhead(rows[t] + s);
      acc = hn::Add(acc, hn::Mul(hn::Set(d, weights[t]), hn::LoadU(d, rows[t] + s)));
    }
    StoreOutput<F>(d, acc, scalar::samplesOf<F>(out) + s);
  }
  scalar::floatVerticalWork<F>(rows, weights, taps, s, count, out);
}

template <FloatFormat F>
void QuadsFromSource(const std::uint8_t* row, std::int32_t width, float* quads) {
  const QF d;
  constexpr int kC = FloatTraits<F>::kChannels;
  // Pels of three samples load four, so the last one is left to the plain code.
  const std::int32_t whole = kC == 4 ? width : width - 1;
  for (std::int32_t j = 0; j < whole; ++j) {
    auto v = LoadSource<F>(d, scalar::samplesOf<F>(row) + kC * j);
    if constexpr (kC == 3) v = hn::IfThenZeroElse(AlphaLanes(d), v);
    hn::StoreU(v, d, quads + 4 * j);
  }
  scalar::quadsFromSource<F>(row, whole, width, quads);
}

template <FloatFormat F>
void QuadsFromWork(const float* row, std::int32_t width, float* quads) {
  constexpr int kC = FloatTraits<F>::kChannels;
  if constexpr (kC == 4) {
    std::memcpy(quads, row, sizeof(float) * 4 * static_cast<std::size_t>(width));
  } else {
    // Working rows are padded, so the fourth value loaded for the last pel is inside the row.
    const QF d;
    for (std::int32_t j = 0; j < width; ++j) {
      hn::StoreU(hn::IfThenZeroElse(AlphaLanes(d), hn::LoadU(d, row + kC * j)), d, quads + 4 * j);
    }
  }
}

HWY_INLINE hn::Vec<QF> HorizontalQuad(const float* quads, const std::int32_t* first,
                                      const float* weights, std::int32_t taps, std::int32_t x) {
  const QF d;
  const float* w = weights + static_cast<std::size_t>(x) * taps;
  const float* q = quads + 4 * static_cast<std::size_t>(first[x]);
  auto acc = hn::Zero(d);
  for (std::int32_t t = 0; t < taps; ++t) {
    acc = hn::Add(acc, hn::Mul(hn::Set(d, w[t]), hn::LoadU(d, q + 4 * t)));
  }
  return acc;
}

// Working rows are padded, so pels of three samples may store a fourth.
template <FloatFormat F>
void FloatHorizontalToWork(const float* quads, const std::int32_t* first, const float* weights,
                           std::int32_t taps, std::int32_t width, float* out) {
  const QF d;
  constexpr int kC = FloatTraits<F>::kChannels;
  for (std::int32_t x = 0; x < width; ++x) {
    hn::StoreU(HorizontalQuad(quads, first, weights, taps, x), d, out + kC * x);
  }
}

template <FloatFormat F>
void FloatHorizontalToOutput(const float* quads, const std::int32_t* first, const float* weights,
                             std::int32_t taps, std::int32_t width, std::uint8_t* out) {
  const QF d;
  constexpr int kC = FloatTraits<F>::kChannels;
  SampleOf<F>* samples = scalar::samplesOf<F>(out);
  for (std::int32_t x = 0; x < width; ++x) {
    const auto acc = HorizontalQuad(quads, first, weights, taps, x);
    if constexpr (kC == 4) {
      StoreOutput<F>(d, acc, samples + 4 * x);
    } else {
      SampleOf<F> pel[4];
      StoreOutput<F>(d, acc, pel);
      std::memcpy(samples + 3 * x, pel, 3 * sizeof(SampleOf<F>));
    }
  }
}

template <FloatFormat F>
constexpr PassKernels::Float FloatKernels() {
  return {FloatVerticalSource<F>, FloatVerticalWork<F>,     QuadsFromSource<F>,
          QuadsFromWork<F>,       FloatHorizontalToWork<F>, FloatHorizontalToOutput<F>};
}

const PassKernels* Kernels() {
  static const PassKernels kernels = {
      Vertical<std::uint8_t, std::int16_t>,
      Vertical<std::int16_t, std::uint8_t>,
      Vertical2,
      PairsFromSource,
      PairsFromWork,
      ColourToWork,
      ColourToOutput,
      ColourToOutput2,
      WidenSource,
      GrayPass<std::int16_t>,
      GrayPass<std::uint8_t>,
      static_cast<std::int32_t>(hn::Lanes(D32())),
      {FloatKernels<FloatFormat::Rgb16>(), FloatKernels<FloatFormat::Rgba8>(),
       FloatKernels<FloatFormat::Rgba16>()},
  };
  return &kernels;
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace gbmhelp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace gbmhelp {

HWY_EXPORT(Kernels);

const PassKernels& vectorPassKernels() {
  return libhwyLoaded() ? *HWY_DYNAMIC_DISPATCH(Kernels)() : plainPassKernels();
}

}  // namespace gbmhelp
#endif
