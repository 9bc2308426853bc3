// The banded scaler keeps a ring of source rows in the form the passes read (gray levels, pels,
// or linear light). A reader fills rows in place where no conversion is needed, else into a band
// of its own that is converted into the ring when it is ready. Output rows are made in runs:
// a run is made once the last row its windows read has arrived, and the ring is large enough for
// the rows of one run and of the band being filled, so that no row is overwritten before the
// last run that reads it.
#include "platform/gbmhelp/band_scale.h"

#include <algorithm>
#include <cstring>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/kernels.h"
#include "platform/gbmhelp/linear_light.h"
#include "platform/gbmhelp/nearest.h"
#include "platform/gbmhelp/resample.h"
#include "platform/gbmhelp/source_rows.h"

namespace gbmhelp {
namespace {

// The ring is kept to about this many bytes by making shorter runs of output rows, down to 2.
constexpr std::size_t kRingBytes = std::size_t{64} << 20;
constexpr std::int32_t kMaxRunRows = 64;

bool isPaletteDepth(std::int32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8; }

bool colourLayoutOf(std::int32_t bpp, Layout& layout) {
  switch (bpp) {
    case 24: layout = Layout::Bgr8; return true;
    case 32: layout = Layout::Bgra8; return true;
    case 48: layout = Layout::Bgr16; return true;
    case 64: layout = Layout::Bgra16; return true;
    default: return false;
  }
}

std::int32_t bppOf(Layout layout) {
  switch (layout) {
    case Layout::Gray8: return 8;
    case Layout::Bgr8: return 24;
    case Layout::Bgra8: return 32;
    case Layout::Bgr16: return 48;
    case Layout::Bgra16: return 64;
  }
  return 24;
}

bool grayPalette(const BandScale& scale) {
  return scale.palette != nullptr && gbmIsGrayPalette(scale.palette, 1 << scale.sbpp);
}

}  // namespace

std::int32_t bandScaleOutputBpp(const BandScale& scale) {
  if (scale.method == ScaleMethod::Nearest || !isPaletteDepth(scale.sbpp)) return scale.sbpp;
  return grayPalette(scale) ? 8 : 24;
}

struct BandScaler::State {
  BandScale scale{};
  bool topDown = false;
  std::int32_t bandRows = 1;
  std::uint8_t* dst = nullptr;
  GBMRGB* dstPalette = nullptr;
  std::size_t dstStride = 0;
  std::size_t sourceStride = 0;

  // Filtered: the layout of the rows the scaler's arithmetic takes (before linear light), how
  // source rows become such rows, and the layout the passes read.
  Layout layout = Layout::Bgr8;
  Layout passLayout = Layout::Bgr8;
  bool levels = false;   // palette indices to gray levels
  bool expand = false;   // palette indices to 24-bit pels
  bool linear = false;   // into 16-bit linear light
  std::uint8_t levelOf[256]{};
  bool staged = false;   // rows are filled into `band`, then converted into the ring
  Buffer<std::uint8_t> band;
  Buffer<std::uint8_t> between;  // one converted row on its way to linear light

  Buffer<std::uint8_t> ring;
  std::size_t ringStride = 0;
  std::int32_t ringRows = 0;
  RowResampler resampler;
  NearestRows nearest;
  std::int32_t runRows = 2;
  Buffer<std::uint8_t> linearOutput;  // the 16-bit output of an 8-bit linear scale
  std::size_t passOutputStride = 0;

  // Source rows arrived so far: [0, arrived) from the bottom, or [sh - arrived, sh) from the top;
  // output rows made so far, counted the same way.
  std::int32_t arrived = 0;
  std::int32_t made = 0;

  bool filtered() const { return scale.method != ScaleMethod::Nearest; }

  int check() const {
    const BandScale& s = scale;
    if (s.sw < 1 || s.sh < 1 || s.dw < 1 || s.dh < 1 || dst == nullptr || bandRows < 1) {
      return ScaleBadArgument;
    }
    if (!filtered()) return gbmWriteFlag(s.sbpp) != 0 ? ScaleOk : ScaleBadDepth;
    if (s.sw > kMaxFilteredWidth || s.dw > kMaxFilteredWidth) return ScaleBadArgument;
    Layout unused;
    if (isPaletteDepth(s.sbpp)) {
      const bool grayWithoutPalette = grayPalette(s) && dstPalette == nullptr;
      if (s.palette == nullptr || grayWithoutPalette) return ScaleBadArgument;
    } else if (!colourLayoutOf(s.sbpp, unused)) {
      return ScaleBadDepth;
    }
    return kernelForFilter(s.filter) != nullptr ? ScaleOk : ScaleBadFilter;
  }

  void chooseConversions() {
    if (isPaletteDepth(scale.sbpp)) {
      if (grayLevels(scale.palette, scale.sbpp, levelOf)) {
        layout = Layout::Gray8;
        levels = scale.sbpp != 8 || !identityLevels(levelOf);
      } else {
        layout = Layout::Bgr8;
        expand = true;
      }
    } else {
      colourLayoutOf(scale.sbpp, layout);
    }
    linear = scale.method == ScaleMethod::Linear;
    passLayout = linear ? linearLayoutOf(layout) : layout;
    staged = levels || expand || linear;
  }

  // The source rows that the run of output rows [begin, end) reads.
  std::int32_t runSpan(std::int32_t begin, std::int32_t end) const {
    return resampler.endRow(end - 1) - resampler.firstRow(begin);
  }

  // The runs in the order they are made: from the bottom, or from the top.
  template <class Visit>
  void eachRun(std::int32_t rows, const Visit& visit) const {
    const std::int32_t dh = scale.dh;
    for (std::int32_t done = 0; done < dh; done += rows) {
      const std::int32_t count = std::min(rows, dh - done);
      if (topDown) {
        visit(dh - done - count, dh - done);
      } else {
        visit(done, done + count);
      }
    }
  }

  std::int32_t widestRun(std::int32_t rows) const {
    std::int32_t widest = 0;
    eachRun(rows, [&](std::int32_t begin, std::int32_t end) {
      widest = std::max(widest, runSpan(begin, end));
    });
    return widest;
  }

  bool prepareFiltered() {
    chooseConversions();
    const KernelDef& kernel = *kernelForFilter(scale.filter);
    if (!resampler.plan(scale.sw, scale.sh, scale.dw, scale.dh, passLayout, kernel)) return false;
    ringStride = gbmRowStride(scale.sw, bppOf(passLayout));
    // Long runs keep the workers busy; short ones keep the ring small.
    runRows = kMaxRunRows;
    while (runRows > 2 &&
           static_cast<std::size_t>(widestRun(runRows) + bandRows) * ringStride > kRingBytes) {
      runRows -= 2;
    }
    ringRows = std::min<std::int64_t>(scale.sh, std::int64_t{widestRun(runRows)} + bandRows + 1);
    // The window of a target far flatter than its source may reach every source row: it is held
    // to what one pixel buffer may hold.
    if (gbmImageBytes(scale.sw, ringRows, bppOf(passLayout)) > GBM_MAX_IMAGE_BYTES ||
        !ring.allocateRowsUninitialised(ringStride, static_cast<std::size_t>(ringRows))) {
      return false;
    }
    if (staged) {
      if (!band.allocateRowsUninitialised(sourceStride, static_cast<std::size_t>(bandRows))) {
        return false;
      }
      if (linear && (levels || expand) &&
          !between.allocateUninitialised(gbmRowStride(scale.sw, bppOf(layout)))) {
        return false;
      }
    }
    passOutputStride = gbmRowStride(scale.dw, bppOf(passLayout));
    if (linear && bppOf(layout) <= 32 &&
        !linearOutput.allocateRowsUninitialised(passOutputStride,
                                                static_cast<std::size_t>(scale.dh))) {
      return false;
    }
    return true;
  }

  bool prepareNearest() {
    // Every output row is copied from its source row while that row's band is filled.
    ringStride = sourceStride;
    ringRows = std::min(scale.sh, bandRows);
    return gbmImageBytes(scale.sw, ringRows, scale.sbpp) <= GBM_MAX_IMAGE_BYTES &&
           nearest.plan(scale.sw, scale.sh, scale.dw, scale.dh, scale.sbpp) &&
           ring.allocateRowsUninitialised(ringStride, static_cast<std::size_t>(ringRows));
  }

  std::uint8_t* ringRow(std::int32_t y) {
    return ring.data() + static_cast<std::size_t>(y % ringRows) * ringStride;
  }

  std::uint8_t* outputRow(std::int32_t y) { return dst + static_cast<std::size_t>(y) * dstStride; }

  // A filled source row into the ring, through the conversions the scale needs.
  void convert(std::int32_t y) {
    const std::uint8_t* in = band.data() + static_cast<std::size_t>(y % bandRows) * sourceStride;
    std::uint8_t* out = ringRow(y);
    std::uint8_t* converted = linear && (levels || expand) ? between.data() : out;
    if (levels) levelRow(in, scale.sw, scale.sbpp, levelOf, converted);
    if (expand) paletteRowTo24(in, scale.sw, scale.sbpp, scale.palette, converted);
    if (linear) {
      decodeLinearRow(levels || expand ? converted : in, scale.sw, layout,
                      reinterpret_cast<std::uint16_t*>(out));
    }
  }

  bool rowsArrived(std::int32_t begin, std::int32_t end) const {
    if (topDown) return resampler.firstRow(begin) >= scale.sh - arrived;
    return resampler.endRow(end - 1) <= arrived;
  }

  void makeRun(std::int32_t begin, std::int32_t end) {
    const SourceImage source{ring.data(), scale.sw, scale.sh, ringStride, ringRows};
    std::uint8_t* passOutput = linearOutput.data() != nullptr ? linearOutput.data() : dst;
    const std::size_t passStride = linearOutput.data() != nullptr ? passOutputStride : dstStride;
    resampler.run(source, {passOutput, scale.dw, scale.dh, passStride}, begin, end);
    if (!linear) return;
    for (std::int32_t y = begin; y < end; ++y) {
      std::uint8_t* out = outputRow(y);
      const std::uint8_t* resampled = passOutput + static_cast<std::size_t>(y) * passStride;
      if (linearOutput.data() != nullptr) std::memset(out, 0, dstStride);
      encodeLinearRow(reinterpret_cast<const std::uint16_t*>(resampled), scale.dw, layout, out);
    }
  }

  void makeFilteredRows() {
    while (made < scale.dh) {
      const std::int32_t count = std::min(runRows, scale.dh - made);
      const std::int32_t begin = topDown ? scale.dh - made - count : made;
      if (!rowsArrived(begin, begin + count)) return;
      makeRun(begin, begin + count);
      made += count;
    }
  }

  void makeNearestRows() {
    while (made < scale.dh) {
      const std::int32_t y = topDown ? scale.dh - 1 - made : made;
      const std::int32_t from = nearest.sourceRow(y);
      if (topDown ? from < scale.sh - arrived : from >= arrived) return;
      nearest.copy(ringRow(from), outputRow(y));
      ++made;
    }
  }
};

BandScaler::BandScaler() : state_(new State) {}
BandScaler::~BandScaler() { delete state_; }

int BandScaler::begin(const BandScale& scale, std::uint8_t* dst, GBMRGB* dstPalette, bool topDown,
                      std::int32_t bandRows) {
  State& s = *state_;
  s.scale = scale;
  s.dst = dst;
  s.dstPalette = dstPalette;
  s.topDown = topDown;
  s.bandRows = bandRows;
  if (const int checked = s.check(); checked != ScaleOk) return checked;
  s.bandRows = std::min(bandRows, scale.sh);
  s.sourceStride = gbmRowStride(scale.sw, scale.sbpp);
  s.dstStride = gbmRowStride(scale.dw, bandScaleOutputBpp(scale));
  const bool prepared = s.filtered() ? s.prepareFiltered() : s.prepareNearest();
  return prepared ? ScaleOk : ScaleNoMemory;
}

std::uint8_t* BandScaler::row(std::int32_t y) {
  State& s = *state_;
  if (s.staged) return s.band.data() + static_cast<std::size_t>(y % s.bandRows) * s.sourceStride;
  return s.ringRow(y);
}

void BandScaler::ready(std::int32_t first, std::int32_t count) {
  State& s = *state_;
  if (s.staged) {
    for (std::int32_t y = first; y < first + count; ++y) s.convert(y);
  }
  s.arrived += count;
  if (s.filtered()) {
    s.makeFilteredRows();
  } else {
    s.makeNearestRows();
  }
}

int BandScaler::finish() {
  State& s = *state_;
  if (s.arrived != s.scale.sh || s.made != s.scale.dh) return ScaleBadArgument;
  if (s.filtered() && s.layout == Layout::Gray8) {
    for (int v = 0; v < 256; ++v) {
      const auto level = static_cast<std::uint8_t>(v);
      s.dstPalette[v] = {level, level, level};
    }
  }
  return ScaleOk;
}

}  // namespace gbmhelp
