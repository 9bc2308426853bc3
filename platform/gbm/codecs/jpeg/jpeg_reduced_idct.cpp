#include "platform/gbm/codecs/jpeg/jpeg_reduced_idct.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/os/workers.h"

namespace gbm {
namespace {

// Fixed point of the transforms: constants with 13 fraction bits, and 2 more bits kept between
// the column and the row pass. A column or row whose AC terms are all zero takes a shortcut,
// its constant term scaled, which gives the same values as the full computation.
constexpr int kConstBits = 13;
constexpr int kPassBits = 2;
constexpr int kBlockWidth = 8;

// cos-based constants of the Loeffler-Ligtenberg-Moschytz transform, times 2^13.
constexpr std::int64_t k0_211164243 = 1730;
constexpr std::int64_t k0_298631336 = 2446;
constexpr std::int64_t k0_390180644 = 3196;
constexpr std::int64_t k0_509795579 = 4176;
constexpr std::int64_t k0_541196100 = 4433;
constexpr std::int64_t k0_601344887 = 4926;
constexpr std::int64_t k0_720959822 = 5906;
constexpr std::int64_t k0_765366865 = 6270;
constexpr std::int64_t k0_850430095 = 6967;
constexpr std::int64_t k0_899976223 = 7373;
constexpr std::int64_t k1_061594337 = 8697;
constexpr std::int64_t k1_175875602 = 9633;
constexpr std::int64_t k1_272758580 = 10426;
constexpr std::int64_t k1_451774981 = 11893;
constexpr std::int64_t k1_501321110 = 12299;
constexpr std::int64_t k1_847759065 = 15137;
constexpr std::int64_t k1_961570560 = 16069;
constexpr std::int64_t k2_053119869 = 16819;
constexpr std::int64_t k2_172734803 = 17799;
constexpr std::int64_t k2_562915447 = 20995;
constexpr std::int64_t k3_072711026 = 25172;
constexpr std::int64_t k3_624509785 = 29692;

// x / 2^n rounded to nearest.
constexpr std::int64_t descale(std::int64_t x, int n) { return (x + (std::int64_t{1} << (n - 1))) >> n; }

// A transform's output as a sample: values wrap at 10 bits before the clamp, as in libjpeg's
// range-limit table, so that even absurd coefficients give its pels.
std::uint8_t sampleOf(std::int64_t value) {
  const int wrapped = static_cast<int>(value & 1023);
  const int centred = wrapped >= 512 ? wrapped - 1024 : wrapped;
  return static_cast<std::uint8_t>(std::clamp(centred + 128, 0, 255));
}

int dequantised(const std::int16_t* c, const std::int16_t* q, int i) { return c[i] * q[i]; }

// 1 x 1: the block's mean.
void transform1(const std::int16_t* c, const std::int16_t* q, std::uint8_t* out) {
  out[0] = sampleOf(descale(dequantised(c, q, 0), 3));
}

// The 8-to-2 step: the means of the halves of an 8-point transform, from the terms 0, 1, 3, 5, 7.
struct Pair {
  std::int64_t even, odd;
};
Pair halves(std::int64_t t0, std::int64_t t1, std::int64_t t3, std::int64_t t5, std::int64_t t7) {
  return {t0 << (kConstBits + 2),
          t7 * -k0_720959822 + t5 * k0_850430095 + t3 * -k1_272758580 + t1 * k3_624509785};
}

void transform2(const std::int16_t* c, const std::int16_t* q, std::uint8_t* out) {
  int work[kBlockWidth * 2];
  for (int col : {0, 1, 3, 5, 7}) {
    auto at = [&](int row) { return dequantised(c, q, row * kBlockWidth + col); };
    if (at(1) == 0 && at(3) == 0 && at(5) == 0 && at(7) == 0) {
      work[col] = work[kBlockWidth + col] = at(0) * (1 << kPassBits);
      continue;
    }
    const Pair p = halves(at(0), at(1), at(3), at(5), at(7));
    work[col] = static_cast<int>(descale(p.even + p.odd, kConstBits - kPassBits + 2));
    work[kBlockWidth + col] = static_cast<int>(descale(p.even - p.odd, kConstBits - kPassBits + 2));
  }
  for (int row = 0; row < 2; ++row) {
    const int* w = work + row * kBlockWidth;
    const Pair p = halves(w[0], w[1], w[3], w[5], w[7]);
    out[row * kBlockWidth] = sampleOf(descale(p.even + p.odd, kConstBits + kPassBits + 3 + 2));
    out[row * kBlockWidth + 1] = sampleOf(descale(p.even - p.odd, kConstBits + kPassBits + 3 + 2));
  }
}

// The 8-to-4 step: the means of adjacent pairs of an 8-point transform, from all terms but 4.
struct Quad {
  std::int64_t v[4];
};
Quad pairMeans(std::int64_t t0, std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t5,
               std::int64_t t6, std::int64_t t7, int shift) {
  const std::int64_t base = t0 << (kConstBits + 1);
  const std::int64_t even = t2 * k1_847759065 + t6 * -k0_765366865;
  const std::int64_t sum = base + even;
  const std::int64_t difference = base - even;
  const std::int64_t oddA =
      t7 * -k0_211164243 + t5 * k1_451774981 + t3 * -k2_172734803 + t1 * k1_061594337;
  const std::int64_t oddB =
      t7 * -k0_509795579 + t5 * -k0_601344887 + t3 * k0_899976223 + t1 * k2_562915447;
  return {{descale(sum + oddB, shift), descale(difference + oddA, shift),
           descale(difference - oddA, shift), descale(sum - oddB, shift)}};
}

void transform4(const std::int16_t* c, const std::int16_t* q, std::uint8_t* out) {
  int work[kBlockWidth * 4];
  for (int col : {0, 1, 2, 3, 5, 6, 7}) {
    auto at = [&](int row) { return dequantised(c, q, row * kBlockWidth + col); };
    if (at(1) == 0 && at(2) == 0 && at(3) == 0 && at(5) == 0 && at(6) == 0 && at(7) == 0) {
      for (int r = 0; r < 4; ++r) work[r * kBlockWidth + col] = at(0) * (1 << kPassBits);
      continue;
    }
    const Quad m = pairMeans(at(0), at(1), at(2), at(3), at(5), at(6), at(7),
                             kConstBits - kPassBits + 1);
    for (int r = 0; r < 4; ++r) work[r * kBlockWidth + col] = static_cast<int>(m.v[r]);
  }
  for (int row = 0; row < 4; ++row) {
    const int* w = work + row * kBlockWidth;
    if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
      std::memset(out + row * kBlockWidth, sampleOf(descale(w[0], kPassBits + 3)), 4);
      continue;
    }
    const Quad m = pairMeans(w[0], w[1], w[2], w[3], w[5], w[6], w[7],
                             kConstBits + kPassBits + 3 + 1);
    for (int x = 0; x < 4; ++x) out[row * kBlockWidth + x] = sampleOf(m.v[x]);
  }
}

// The full 8-point transform of terms t[0..7] (t[i * step]), scaled by 2^kConstBits.
struct Eight {
  std::int64_t v[8];
};
Eight eightPoint(const std::int64_t* t) {
  std::int64_t z1 = (t[2] + t[6]) * k0_541196100;
  const std::int64_t even2 = z1 + t[6] * -k1_847759065;
  const std::int64_t even3 = z1 + t[2] * k0_765366865;
  const std::int64_t even0 = (t[0] + t[4]) * (1 << kConstBits);
  const std::int64_t even1 = (t[0] - t[4]) * (1 << kConstBits);
  const std::int64_t e10 = even0 + even3, e13 = even0 - even3;
  const std::int64_t e11 = even1 + even2, e12 = even1 - even2;

  std::int64_t o0 = t[7], o1 = t[5], o2 = t[3], o3 = t[1];
  z1 = o0 + o3;
  std::int64_t z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;
  const std::int64_t z5 = (z3 + z4) * k1_175875602;
  o0 *= k0_298631336;
  o1 *= k2_053119869;
  o2 *= k3_072711026;
  o3 *= k1_501321110;
  z1 *= -k0_899976223;
  z2 *= -k2_562915447;
  z3 = z3 * -k1_961570560 + z5;
  z4 = z4 * -k0_390180644 + z5;
  o0 += z1 + z3;
  o1 += z2 + z4;
  o2 += z2 + z3;
  o3 += z1 + z4;
  return {{e10 + o3, e11 + o2, e12 + o1, e13 + o0, e13 - o0, e12 - o1, e11 - o2, e10 - o3}};
}

void transform8(const std::int16_t* c, const std::int16_t* q, std::uint8_t* out) {
  int work[kBlockWidth * kBlockWidth];
  for (int col = 0; col < kBlockWidth; ++col) {
    std::int64_t t[8];
    bool acZero = true;
    for (int r = 0; r < 8; ++r) {
      t[r] = dequantised(c, q, r * kBlockWidth + col);
      if (r > 0 && t[r] != 0) acZero = false;
    }
    if (acZero) {
      for (int r = 0; r < 8; ++r) work[r * kBlockWidth + col] = static_cast<int>(t[0]) * (1 << kPassBits);
      continue;
    }
    const Eight e = eightPoint(t);
    for (int r = 0; r < 8; ++r) {
      work[r * kBlockWidth + col] = static_cast<int>(descale(e.v[r], kConstBits - kPassBits));
    }
  }
  for (int row = 0; row < kBlockWidth; ++row) {
    const int* w = work + row * kBlockWidth;
    if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
      std::memset(out + row * kBlockWidth, sampleOf(descale(w[0], kPassBits + 3)), 8);
      continue;
    }
    std::int64_t t[8];
    for (int x = 0; x < 8; ++x) t[x] = w[x];
    const Eight e = eightPoint(t);
    for (int x = 0; x < 8; ++x) {
      out[row * kBlockWidth + x] = sampleOf(descale(e.v[x], kConstBits + kPassBits + 3));
    }
  }
}

void transform(int blockPels, const std::int16_t* c, const std::int16_t* q, std::uint8_t* out) {
  switch (blockPels) {
    case 1: transform1(c, q, out); break;
    case 2: transform2(c, q, out); break;
    case 4: transform4(c, q, out); break;
    default: transform8(c, q, out); break;
  }
}

// Where a component's pels go: straight into a channel of the output rows, or into a plane of
// their own when they still need upsampling or have no channel there (the K of CMYK).
struct Target {
  std::uint8_t* origin;  // pel (0, 0)
  std::ptrdiff_t pelStep;
  std::ptrdiff_t rowStep;
};

// libjpeg's YCbCr to RGB tables: 16 fraction bits, rounded.
struct YccTables {
  int crRed[256], cbBlue[256];
  std::int32_t crGreen[256], cbGreen[256];
  YccTables() {
    constexpr int kBits = 16;
    constexpr std::int32_t kHalf = 1 << (kBits - 1);
    auto fix = [](double v) { return static_cast<std::int32_t>(v * (1 << kBits) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int x = i - 128;
      crRed[i] = (fix(1.40200) * x + kHalf) >> kBits;
      cbBlue[i] = (fix(1.77200) * x + kHalf) >> kBits;
      crGreen[i] = -fix(0.71414) * x;
      cbGreen[i] = -fix(0.34414) * x + kHalf;
    }
  }
};

const YccTables& yccTables() {
  static const YccTables tables;
  return tables;
}

std::uint8_t clampSample(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Y, Cb, Cr to R, G, B.
void yccToRgb(int y, int cb, int cr, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  const YccTables& t = yccTables();
  r = clampSample(y + t.crRed[cr]);
  g = clampSample(y + ((t.cbGreen[cb] + t.crGreen[cr]) >> 16));
  b = clampSample(y + t.cbBlue[cb]);
}

class ReducedAssembly final : public BlockSink {
 public:
  explicit ReducedAssembly(const ReducedImage& image) : image_(image) {
    channels_ = image.colour == ReducedColour::Gray ? 1 : 3;
    for (std::size_t c = 0; c < image.components.size(); ++c) {
      const ReducedComponent& comp = image.components[c];
      const int channel = channelOf(static_cast<int>(c));
      if (comp.hExpand == 1 && comp.vExpand == 1 && channel < channels_) {
        std::uint8_t* top = image.data + (image.height - 1) * image.stride;
        targets_.push_back({top + channel, channels_, -static_cast<std::ptrdiff_t>(image.stride)});
        planes_.emplace_back();
      } else {
        planes_.emplace_back(std::size_t{comp.width} * comp.height);
        targets_.push_back({planes_.back().data(), 1, static_cast<std::ptrdiff_t>(comp.width)});
      }
    }
  }

  void block(int component, std::uint32_t column, std::uint32_t row,
             const std::int16_t* coefficients) override {
    const ReducedComponent& comp = image_.components[static_cast<std::size_t>(component)];
    const std::uint32_t x0 = column * static_cast<std::uint32_t>(comp.blockPels);
    const std::uint32_t y0 = row * static_cast<std::uint32_t>(comp.blockPels);
    if (x0 >= comp.width || y0 >= comp.height) return;  // a dummy block beyond the edge
    std::uint8_t pels[kBlockWidth * kBlockWidth];
    transform(comp.blockPels, coefficients, comp.quantiser, pels);
    const Target& t = targets_[static_cast<std::size_t>(component)];
    const std::uint32_t w = std::min<std::uint32_t>(static_cast<std::uint32_t>(comp.blockPels), comp.width - x0);
    const std::uint32_t h = std::min<std::uint32_t>(static_cast<std::uint32_t>(comp.blockPels), comp.height - y0);
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* out = t.origin + static_cast<std::ptrdiff_t>(y0 + y) * t.rowStep +
                          static_cast<std::ptrdiff_t>(x0) * t.pelStep;
      for (std::uint32_t x = 0; x < w; ++x) out[static_cast<std::ptrdiff_t>(x) * t.pelStep] = pels[y * kBlockWidth + x];
    }
  }

  // Upsamples and converts the output rows [first, end), top-down.
  void finishRows(std::uint32_t first, std::uint32_t end, std::vector<std::uint8_t>& cmyk) const {
    for (std::uint32_t y = first; y < end; ++y) {
      std::uint8_t* row = image_.data + (image_.height - 1 - y) * image_.stride;
      for (std::size_t c = 0; c < planes_.size(); ++c) {
        const int channel = channelOf(static_cast<int>(c));
        if (!planes_[c].empty() && channel < channels_) expandInto(static_cast<int>(c), y, row + channel, channels_);
      }
      convertRow(y, row, cmyk);
    }
  }

 private:
  int channelOf(int component) const {
    return image_.colour == ReducedColour::Rgb ? 2 - component : component;
  }

  // Row y of the output from a component's plane, upsampled as libjpeg does it.
  void expandInto(int component, std::uint32_t y, std::uint8_t* out, int step) const {
    const ReducedComponent& comp = image_.components[static_cast<std::size_t>(component)];
    const std::uint8_t* plane = planes_[static_cast<std::size_t>(component)].data();
    if (comp.interpolated) {
      interpolateInto(comp, plane, y, out, step);
      return;
    }
    const std::uint8_t* source =
        plane + std::size_t{std::min(y / static_cast<std::uint32_t>(comp.vExpand), comp.height - 1)} *
                    comp.width;
    for (std::uint32_t x = 0; x < image_.width; ++x) {
      out[static_cast<std::size_t>(x) * static_cast<std::size_t>(step)] =
          source[std::min(x / static_cast<std::uint32_t>(comp.hExpand), comp.width - 1)];
    }
  }

  // The triangle filter: down, each output row takes 3/4 of its own source row and 1/4 of the
  // nearer neighbour (the edge rows their own again); across, each output pel likewise from the
  // source pels or, done after down, from the column sums; the rounding biases alternate as
  // libjpeg's do, so that the errors do not pile up in one direction.
  void interpolateInto(const ReducedComponent& comp, const std::uint8_t* plane, std::uint32_t y,
                       std::uint8_t* out, int step) const {
    const std::uint32_t w = comp.width;
    const std::uint32_t last = comp.height - 1;
    const bool down = comp.vExpand == 2;
    const std::uint32_t row = std::min(down ? y / 2 : y, last);
    const std::uint32_t neighbour =
        !down ? row : (y % 2 == 0 ? (row == 0 ? 0 : row - 1) : std::min(row + 1, last));
    const std::uint8_t* near = plane + std::size_t{row} * w;
    const std::uint8_t* far = plane + std::size_t{neighbour} * w;
    // The source pels, or with the vertical filter the column sums, in quarters.
    auto sum = [&](std::uint32_t i) { return down ? 3 * near[i] + far[i] : near[i]; };
    auto put = [&](std::uint32_t x, int value) {
      if (x < image_.width) {
        out[static_cast<std::size_t>(x) * static_cast<std::size_t>(step)] = static_cast<std::uint8_t>(value);
      }
    };
    if (comp.hExpand == 1) {
      const int bias = y % 2 == 0 ? 1 : 2;
      for (std::uint32_t x = 0; x < image_.width && x < w; ++x) put(x, (sum(x) + bias) >> 2);
      return;
    }
    const int shift = down ? 4 : 2;
    const int leftBias = down ? 8 : 1;
    const int rightBias = down ? 7 : 2;
    put(0, (sum(0) * 4 + leftBias) >> shift);
    for (std::uint32_t i = 0; i < w; ++i) {
      if (i > 0) put(2 * i, (sum(i) * 3 + sum(i - 1) + leftBias) >> shift);
      if (i + 1 < w) put(2 * i + 1, (sum(i) * 3 + sum(i + 1) + rightBias) >> shift);
    }
    put(2 * w - 1, (sum(w - 1) * 4 + rightBias) >> shift);
  }

  void convertRow(std::uint32_t y, std::uint8_t* row, std::vector<std::uint8_t>& cmyk) const {
    switch (image_.colour) {
      case ReducedColour::Gray:
      case ReducedColour::Rgb: return;
      case ReducedColour::YCbCr:
        for (std::uint32_t x = 0; x < image_.width; ++x) {
          std::uint8_t* p = row + 3 * std::size_t{x};
          std::uint8_t r, g, b;
          yccToRgb(p[0], p[1], p[2], r, g, b);
          p[0] = b;
          p[1] = g;
          p[2] = r;
        }
        return;
      case ReducedColour::Cmyk:
      case ReducedColour::Ycck: convertCmykRow(y, row, cmyk); return;
    }
  }

  void convertCmykRow(std::uint32_t y, std::uint8_t* row, std::vector<std::uint8_t>& cmyk) const {
    expandInto(3, y, cmyk.data() + 3, 4);
    const bool ycck = image_.colour == ReducedColour::Ycck;
    for (std::uint32_t x = 0; x < image_.width; ++x) {
      const std::uint8_t* p = row + 3 * std::size_t{x};
      std::uint8_t* q = cmyk.data() + 4 * std::size_t{x};
      if (ycck) {
        std::uint8_t r, g, b;
        yccToRgb(p[0], p[1], p[2], r, g, b);
        q[0] = static_cast<std::uint8_t>(255 - r);
        q[1] = static_cast<std::uint8_t>(255 - g);
        q[2] = static_cast<std::uint8_t>(255 - b);
      } else {
        std::memcpy(q, p, 3);
      }
    }
    image_.cmykToBgr(cmyk.data(), row);
  }

  const ReducedImage& image_;
  int channels_ = 3;
  std::vector<Target> targets_;
  std::vector<std::vector<std::uint8_t>> planes_;  // empty for a component written in place
};

// Rows of output in a band of the finishing pass.
constexpr std::uint32_t kMinBandRows = 16;

}  // namespace

bool decodeReduced(const ScanLayout& layout, const ScanBytes& bytes, int parts,
                   const ReducedImage& image) {
  try {
    ReducedAssembly assembly(image);
    if (!decodeScan(layout, bytes, parts, assembly)) return false;
    const bool cmyk = image.colour == ReducedColour::Cmyk || image.colour == ReducedColour::Ycck;
    // The CMYK conversion may go through a colour transform that is not to be shared.
    const int bands = cmyk ? 1
                           : static_cast<int>(std::clamp<std::uint32_t>(
                                 image.height / kMinBandRows, 1, static_cast<std::uint32_t>(parts)));
    std::vector<std::uint8_t> cmykRow(cmyk ? 4 * std::size_t{image.width} : 0);
    os::runParts(bands, [&](int band) {
      const auto b = static_cast<std::uint64_t>(band);
      assembly.finishRows(static_cast<std::uint32_t>(image.height * b / static_cast<std::uint64_t>(bands)),
                          static_cast<std::uint32_t>(image.height * (b + 1) / static_cast<std::uint64_t>(bands)),
                          cmykRow);
    });
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace gbm
