#include "platform/gbm/codecs/png/png_filters.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gbm {

namespace {

enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

// Each filter subtracts a prediction from every byte. The loops have no branch on the position
// past the first pel, so that the compiler turns them into vector code.
struct Sub {
  static int predict(int a, int, int) { return a; }
};
struct Up {
  static int predict(int, int b, int) { return b; }
};
struct Average {
  static int predict(int a, int b, int) { return (a + b) >> 1; }
};
struct Paeth {
  static int predict(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
  }
};

int magnitude(std::uint8_t v) { return std::abs(static_cast<int>(static_cast<std::int8_t>(v))); }

// Filters the row with `F` into `out` and answers the sum of the magnitudes.
template <class F>
std::uint64_t filterWith(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                         std::size_t pelBytes, std::uint8_t* out) {
  std::uint64_t sum = 0;  // a row of 2^25 bytes may exceed 32 bits
  const std::size_t head = pelBytes < n ? pelBytes : n;
  for (std::size_t i = 0; i < head; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - F::predict(0, above[i], 0));
    sum += magnitude(out[i]);
  }
  for (std::size_t i = head; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(
        row[i] - F::predict(row[i - pelBytes], above[i], above[i - pelBytes]));
    sum += magnitude(out[i]);
  }
  return sum;
}

std::uint64_t magnitudes(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += magnitude(bytes[i]);
  return sum;
}

// Adds the prediction back to every byte, pel after pel: each byte's prediction uses the bytes
// already restored. The pel size is a constant, so that the inner loop over a pel's bytes unrolls.
template <class F, int kPelBytes>
void unfilterWith(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
  for (std::size_t i = 0; i < kPelBytes && i < n; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + F::predict(0, above[i], 0));
  }
  for (std::size_t i = kPelBytes; i + kPelBytes <= n; i += kPelBytes) {
    for (int k = 0; k < kPelBytes; ++k) {
      const std::size_t j = i + k;
      row[j] = static_cast<std::uint8_t>(
          row[j] + F::predict(row[j - kPelBytes], above[j], above[j - kPelBytes]));
    }
  }
}

#if defined(__SSE2__)
// Average and Paeth restore a pel from the pel before it, so that their bytes cannot be done many
// pels at once; the samples of one pel can, in the 16-bit lanes of one vector (libpng's way).
// A pel of 3 bytes is loaded and stored as 2 and 1, in registers: a copy of 3 bytes through
// memory would stall on every pel.
template <int kPelBytes>
__m128i loadPel(const std::uint8_t* p) {
  std::uint32_t v;
  if constexpr (kPelBytes == 4) {
    std::memcpy(&v, p, 4);
  } else {
    std::uint16_t low;
    std::memcpy(&low, p, 2);
    v = low | std::uint32_t{p[2]} << 16;
  }
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <int kPelBytes>
void storePel(std::uint8_t* p, __m128i pel) {
  const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pel, pel)));
  if constexpr (kPelBytes == 4) {
    std::memcpy(p, &v, 4);
  } else {
    const auto low = static_cast<std::uint16_t>(v);
    std::memcpy(p, &low, 2);
    p[2] = static_cast<std::uint8_t>(v >> 16);
  }
}

__m128i absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

__m128i choose(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The pel that Paeth restores from the filtered `d` and its neighbours a (left), b (above) and
// c (above left), as 16-bit lanes.
[[gnu::always_inline]] inline __m128i paethPel(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i pa = _mm_sub_epi16(b, c);  // the distances of a + b - c to a, b and c
  const __m128i pb = _mm_sub_epi16(a, c);
  const __m128i pc = absolute(_mm_add_epi16(pa, pb));
  const __m128i da = absolute(pa);
  const __m128i db = absolute(pb);
  const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(da, db));
  const __m128i nearest =
      choose(_mm_cmpeq_epi16(least, da), a, choose(_mm_cmpeq_epi16(least, db), b, c));
  return _mm_and_si128(_mm_add_epi16(d, nearest), _mm_set1_epi16(0xFF));
}

template <int kPelBytes>
void unfilterPaethPels(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += kPelBytes) {
    const __m128i b = loadPel<kPelBytes>(above + i);
    a = paethPel(a, b, c, loadPel<kPelBytes>(row + i));
    storePel<kPelBytes>(row + i, a);
    c = b;
  }
}

// Two Paeth rows at once, the second one pel behind the first: each pel waits for the one before
// it in its row, so that one row keeps the processor waiting, while two keep it busy.
template <int kPelBytes>
void unfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* above,
                       std::size_t n) {
  __m128i a0 = _mm_setzero_si128(), c0 = _mm_setzero_si128();
  __m128i a1 = _mm_setzero_si128(), c1 = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += kPelBytes) {
    const __m128i b0 = loadPel<kPelBytes>(above + i);
    a0 = paethPel(a0, b0, c0, loadPel<kPelBytes>(first + i));
    storePel<kPelBytes>(first + i, a0);
    c0 = b0;
    a1 = paethPel(a1, a0, c1, loadPel<kPelBytes>(second + i));
    storePel<kPelBytes>(second + i, a1);
    c1 = a0;
  }
}

template <int kPelBytes>
void unfilterAveragePels(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
  const __m128i mask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += kPelBytes) {
    const __m128i mean = _mm_srli_epi16(_mm_add_epi16(a, loadPel<kPelBytes>(above + i)), 1);
    a = _mm_and_si128(_mm_add_epi16(loadPel<kPelBytes>(row + i), mean), mask);
    storePel<kPelBytes>(row + i, a);
  }
}
#endif

template <class F>
void unfilterAnyPel(std::uint8_t* row, const std::uint8_t* above, std::size_t n, int pelBytes) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<F, Paeth> || std::is_same_v<F, Average>) {
    constexpr bool kPaeth = std::is_same_v<F, Paeth>;
    if (pelBytes == 3) {
      (kPaeth ? unfilterPaethPels<3> : unfilterAveragePels<3>)(row, above, n);
      return;
    }
    if (pelBytes == 4) {
      (kPaeth ? unfilterPaethPels<4> : unfilterAveragePels<4>)(row, above, n);
      return;
    }
  }
#endif
  switch (pelBytes) {
    case 1: unfilterWith<F, 1>(row, above, n); break;
    case 2: unfilterWith<F, 2>(row, above, n); break;
    case 3: unfilterWith<F, 3>(row, above, n); break;
    case 4: unfilterWith<F, 4>(row, above, n); break;
    case 6: unfilterWith<F, 6>(row, above, n); break;
    default: unfilterWith<F, 8>(row, above, n); break;
  }
}

bool unfilterPngRow(std::uint8_t* row, const std::uint8_t* above, std::size_t n, int pelBytes) {
  std::uint8_t* bytes = row + 1;
  switch (row[0]) {
    case kNone: return true;
    case kSub: unfilterAnyPel<Sub>(bytes, above, n, pelBytes); return true;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] + above[i]);
      return true;
    case kAverage: unfilterAnyPel<Average>(bytes, above, n, pelBytes); return true;
    case kPaeth: unfilterAnyPel<Paeth>(bytes, above, n, pelBytes); return true;
    default: return false;
  }
}

}  // namespace

bool unfilterPngRows(std::uint8_t* rows, std::size_t count, std::size_t n, int pelBytes,
                     const std::uint8_t* above) {
  const std::size_t stride = n + 1;
  for (std::size_t i = 0; i < count;) {
    std::uint8_t* row = rows + stride * i;
#if defined(__SSE2__)
    if (i + 1 < count && row[0] == kPaeth && row[stride] == kPaeth &&
        (pelBytes == 3 || pelBytes == 4)) {
      (pelBytes == 3 ? unfilterPaethPair<3> : unfilterPaethPair<4>)(row + 1, row + stride + 1,
                                                                   above, n);
      above = row + stride + 1;
      i += 2;
      continue;
    }
#endif
    if (!unfilterPngRow(row, above, n, pelBytes)) return false;
    above = row + 1;
    ++i;
  }
  return true;
}

void filterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int pelBytes,
                  bool adaptive, std::uint8_t* out, std::uint8_t* scratch) {
  out[0] = kNone;
  std::memcpy(out + 1, row, n);
  if (!adaptive) return;
  const auto p = static_cast<std::size_t>(pelBytes);
  const std::uint64_t sums[] = {
      magnitudes(row, n),
      filterWith<Sub>(row, above, n, p, scratch),
      filterWith<Up>(row, above, n, p, scratch + n),
      filterWith<Average>(row, above, n, p, scratch + 2 * n),
      filterWith<Paeth>(row, above, n, p, scratch + 3 * n),
  };
  int best = kNone;
  for (int f = kSub; f <= kPaeth; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  if (best == kNone) return;
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, scratch + (best - 1) * n, n);
}

}  // namespace gbm
