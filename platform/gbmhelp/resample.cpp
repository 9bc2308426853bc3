// Resampling as two separable passes streamed row by row: a worker takes a band of output rows
// and runs both passes for them, so that the intermediate rows stay in its cache and no
// intermediate image is ever built.
//
// Vertical first: each output row is the vertical pass over the source rows of its window (one
// working row), then the horizontal pass of that row. Rows are made in column tiles: a band's
// output rows are cut into runs of output pels, and each run is made for every row of the band
// from the source columns its horizontal windows read, before the next run. The source rows of
// a band's windows are read once per tile from memory and then from the processor's cache,
// instead of once per output row; neighbouring tiles read a window's width of the same columns.
// Horizontal first: the horizontal pass turns each source row into a working row of output width,
// kept in a ring of as many rows as a vertical window has; each output row is the vertical pass
// over the ring.
// The order with less work is taken. Every output row is computed the same way whichever worker
// computes it and whatever band it falls in, so the result never depends on the workers.
#include "platform/gbmhelp/resample.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/gbmhelp/buffer.h"
#include "platform/gbmhelp/fixed_point.h"
#include "platform/gbmhelp/scale_testing.h"
#include "platform/gbmhelp/workers.h"

namespace gbmhelp {
namespace {

std::atomic<testing::PassImplementation> chosenImplementation{testing::PassImplementation::Automatic};
std::atomic<std::int32_t> forcedTileSourcePels{0};

// Extra zeroed values after every working row: the gray horizontal pass reads whole vectors of
// taps past a window's end, and pel-sized stores may write one pel past a row's end.
constexpr std::size_t kRowPadding = 128;

// A horizontal pass costs about this many times a vertical one per sample and tap: its taps lie
// along the row instead of across whole vectors of pels.
constexpr double kHorizontalCost = 2.5;

// The weighted multiply-adds of each worker below which the plain passes finish sooner than
// libhwy starts: its timer calibration takes about 4 ms, the plain passes do about 1.1 G of them
// a second on a worker and the vector ones about six times as many (measured on a 15-core EPYC:
// a 160-pel thumbnail of a 705 x 397 image, 8 M, 2 ms plain, 0.5 ms vector plus 4.2 ms of
// start-up; 1410 pels of 2820 x 1586, 181 M on 15 workers, 10.5 ms plain, 1.7 ms vector plus
// start-up).
constexpr double kPlainWorkPerWorker = 5.5e6;

enum class Order { VerticalFirst, HorizontalFirst };

struct Plan {
  AxisTaps x;
  AxisTaps y;
  Order order;
};

double passWork(double rows, double pels, double taps, int channels, double factor) {
  return rows * pels * taps * channels * factor;
}

// Multiply-adds of both passes in one order, horizontal ones weighted by their cost.
double orderWork(const AxisTaps& x, const AxisTaps& y, int channels, Order order) {
  if (order == Order::VerticalFirst) {
    return passWork(y.outSize, x.inSize, y.taps, channels, 1.0) +
           passWork(y.outSize, x.outSize, x.taps, channels, kHorizontalCost);
  }
  return passWork(y.inSize, x.outSize, x.taps, channels, kHorizontalCost) +
         passWork(y.outSize, x.outSize, y.taps, channels, 1.0);
}

Order cheaperOrder(const AxisTaps& x, const AxisTaps& y, int channels) {
  return orderWork(x, y, channels, Order::VerticalFirst) <=
                 orderWork(x, y, channels, Order::HorizontalFirst)
             ? Order::VerticalFirst
             : Order::HorizontalFirst;
}

// Output rows are cut into bands that the workers take one after another, so that a worker
// held up by other work on the machine only leaves others to take more bands. With the
// horizontal pass first, each band fills a ring from scratch, recomputing up to a window of
// working rows; bands are made long enough to keep that to a quarter of the working rows. With
// the vertical pass first, a band's windows make the working set of its column tiles, so bands
// stay short.
struct Band {
  std::int32_t begin;
  std::int32_t end;
};

// Bands shrink towards the end, from `rows` down to `minRows`, so that the workers finish
// together instead of waiting on the last ones to end a long band.
struct Bands {
  std::int32_t rows;     // output rows of a band, at most
  std::int32_t minRows;  // and at least, but for the last band
  int workers;
  std::int32_t height;

  // The next band from row `next` on, moving `next` past it; an empty band when all are taken.
  Band take(std::atomic<std::int32_t>& next) const {
    std::int32_t begin = next.load();
    std::int32_t end = begin;
    do {
      if (begin >= height) return {height, height};
      std::int32_t size = std::clamp((height - begin) / (2 * workers), minRows, rows);
      size += size % 2;  // the vertical pass first makes rows in pairs
      end = std::min(height, begin + size);
    } while (!next.compare_exchange_weak(begin, end));
    return {begin, end};
  }
};

constexpr int kBandsPerWorker = 4;
constexpr std::int64_t kMaxVerticalFirstBandRows = 16;

Bands bandsFor(const Plan& plan, int channels) {
  const std::int32_t height = plan.y.outSize;
  std::int64_t minRows = 2;
  if (plan.order == Order::HorizontalFirst) {
    minRows = std::max<std::int64_t>(
        minRows,
        (4 * static_cast<std::int64_t>(plan.y.taps) * height + plan.y.inSize - 1) / plan.y.inSize);
    minRows = std::min<std::int64_t>(minRows, height);
  }
  const int workers =
      workerCount(orderWork(plan.x, plan.y, channels, plan.order), height / minRows);
  std::int64_t rows = std::max<std::int64_t>(
      minRows, height / (static_cast<std::int64_t>(workers) * kBandsPerWorker));
  if (plan.order == Order::VerticalFirst) rows = std::min(rows, kMaxVerticalFirstBandRows);
  rows += rows % 2;  // the vertical pass first makes rows in pairs
  const auto count = static_cast<int>((height + rows - 1) / rows);
  return {static_cast<std::int32_t>(rows), static_cast<std::int32_t>(minRows),
          std::min(workers, count), height};
}

// A run of output pels [outBegin, outEnd) of the vertical-first order and the source pels
// [srcBegin, srcEnd) that their horizontal windows read; `first` gives each output pel's window
// start from srcBegin, indexed from outBegin.
struct ColumnTile {
  std::int32_t outBegin;
  std::int32_t outEnd;
  std::int32_t srcBegin;
  std::int32_t srcEnd;
  const std::int32_t* first;
  std::int32_t sourcePels() const { return srcEnd - srcBegin; }
  std::int32_t outputPels() const { return outEnd - outBegin; }
};

// About this many bytes of source rows under a band's windows are read per tile, about a
// processor's second-level cache: fewer make more tiles, each with its own row ends.
constexpr std::int64_t kTileSourceBytes = 384 * 1024;

// The column tiles of the vertical-first order. Each horizontal window reads `span` source pels
// from its start; window starts never decrease, so a tile's source columns run from its first
// pel's window start to its last pel's window end.
class ColumnTiles {
 public:
  bool build(const Plan& plan, std::int32_t span, std::int32_t bandRows, std::int32_t pelBytes) {
    const AxisTaps& x = plan.x;
    const std::int64_t windowRows =
        static_cast<std::int64_t>(bandRows - 1) * plan.y.inSize / plan.y.outSize + plan.y.taps;
    // Tiles much narrower than a window would make the vertical pass over again most columns.
    const std::int32_t forced = forcedTileSourcePels.load();
    const std::int64_t sourcePels =
        forced > 0 ? std::max(forced, span)
                   : std::max<std::int64_t>(8 * static_cast<std::int64_t>(span),
                                            kTileSourceBytes / (windowRows * pelBytes));
    const std::int64_t outputPels =
        std::max<std::int64_t>(1, sourcePels * x.outSize / x.inSize);
    const auto count = static_cast<std::int32_t>((x.outSize + outputPels - 1) / outputPels);
    if (!tiles_.allocate(count) || !first_.allocateUninitialised(x.outSize)) return false;
    for (std::int32_t t = 0; t < count; ++t) {
      ColumnTile& tile = tiles_[t];
      tile.outBegin = static_cast<std::int32_t>(t * outputPels);
      tile.outEnd =
          static_cast<std::int32_t>(std::min<std::int64_t>((t + 1) * outputPels, x.outSize));
      tile.srcBegin = x.first[tile.outBegin];
      tile.srcEnd = std::min(x.inSize, x.first[tile.outEnd - 1] + span);
      for (std::int32_t i = tile.outBegin; i < tile.outEnd; ++i) {
        first_[i] = x.first[i] - tile.srcBegin;
      }
      tile.first = first_.data() + tile.outBegin;
      widest_ = std::max(widest_, tile.sourcePels());
    }
    return true;
  }

  std::int32_t count() const { return static_cast<std::int32_t>(tiles_.size()); }
  const ColumnTile& operator[](std::int32_t i) const { return tiles_[i]; }
  std::int32_t widestSource() const { return widest_; }

 private:
  Buffer<ColumnTile> tiles_;
  Buffer<std::int32_t> first_;
  std::int32_t widest_ = 0;
};

void clearRowPadding(const OutputImage& dst, std::uint8_t* row, std::size_t used) {
  std::memset(row + used, 0, dst.stride - used);
}

// What each path (8-bit fixed point, or floating point) provides to the band driver:
//   Work: the working sample type; verticalRows: how many row pointers a vertical pass reads;
//   workRowValues / scratchValues: sizes of the rows a worker needs, for rows of a given
//   number of source pels; horizontalSpan: how many source pels from its start a horizontal
//   window reads; sourcePelBytes: the bytes of a source pel;
//   verticalFirstRows: one or two output rows, or the run of them in a column tile, from source
//   rows; horizontalRow and verticalRow: one working row from a source row, and one output row
//   from working rows.

// Source row j, or the last row for taps of weight 0 past the image, from `pelOffset` bytes in.
const std::uint8_t* sourceRow(const SourceImage& src, std::int32_t j, std::size_t pelOffset) {
  std::int32_t row = std::min(j, src.height - 1);
  if (src.ringRows > 0) row %= src.ringRows;
  return src.data + static_cast<std::size_t>(row) * src.stride + pelOffset;
}

class Path8 {
 public:
  using Work = std::int16_t;

  Path8(const PassKernels& k, const Plan& plan, int channels)
      : k_(k), plan_(plan), channels_(channels) {}

  bool prepare() {
    const bool gray = channels_ == 1;
    const std::int32_t grayAlign = gray ? k_.grayPairAlign : 1;
    if (plan_.order == Order::VerticalFirst) {
      return buildFixedPlan(plan_.y, 1, plan_.x, grayAlign, fixed_);
    }
    return buildFixedPlan(plan_.x, grayAlign, plan_.y, 1, fixed_);
  }

  const PairWeights& verticalWeights() const {
    return plan_.order == Order::VerticalFirst ? fixed_.pass1 : fixed_.pass2;
  }
  const PairWeights& horizontalWeights() const {
    return plan_.order == Order::VerticalFirst ? fixed_.pass2 : fixed_.pass1;
  }

  std::int32_t verticalRows() const { return 2 * verticalWeights().pairs; }
  std::size_t workRowValues(std::int32_t pels) const {
    return static_cast<std::size_t>(pels) * channels_ + kRowPadding;
  }
  // The horizontal pass's input: the pair layout of a colour row, or a widened gray row.
  std::size_t scratchValues(std::int32_t pels) const {
    return channels_ == 3 ? 8 * static_cast<std::size_t>(pels) + kRowPadding
                          : workRowValues(pels);
  }
  std::int32_t horizontalSpan() const { return 2 * horizontalWeights().pairs; }
  std::int32_t sourcePelBytes() const { return channels_; }

  // The pels of `tile` of output rows y and, when `two`, y + 1, from the source rows of their
  // windows; each has its own working row and scratch row. `rows` has room for two windows' row
  // pointers.
  void verticalFirstRows(const SourceImage& src, const std::uint8_t** rows, std::int32_t y,
                         bool two, const ColumnTile& tile, Work* work[2], Work* scratch[2],
                         std::uint8_t* out[2]) const {
    const PairWeights& v = verticalWeights();
    const PairWeights& h = horizontalWeights();
    const int count = two ? 2 : 1;
    auto weightsOf = [&v](std::int32_t row) {
      return &v.weights[static_cast<std::size_t>(row) * v.pairs];
    };
    const std::int32_t first = plan_.y.first[y];
    const std::int32_t apart = two ? plan_.y.first[y + 1] - first : 0;
    const std::int32_t samples = tile.sourcePels() * channels_;
    const std::size_t offset = static_cast<std::size_t>(tile.srcBegin) * channels_;
    if (two && apart % 2 == 0 && apart / 2 < v.pairs) {
      // Windows that overlap with the same pairing of rows share their loads.
      const std::int32_t pairs = apart / 2 + v.pairs;
      for (std::int32_t t = 0; t < 2 * pairs; ++t) rows[t] = sourceRow(src, first + t, offset);
      k_.verticalSource2(rows, weightsOf(y), weightsOf(y + 1), v.pairs, apart / 2, samples, work[0],
                         work[1], fixed_.shift1);
    } else {
      for (int r = 0; r < count; ++r) {
        for (std::int32_t t = 0; t < 2 * v.pairs; ++t) {
          rows[t] =
              sourceRow(src, plan_.y.first[y + r] + std::min(t, plan_.y.taps - 1), offset);
        }
        k_.verticalSource(rows, weightsOf(y + r), v.pairs, samples, work[r], fixed_.shift1);
      }
    }
    const std::uint32_t* weights = &h.weights[static_cast<std::size_t>(tile.outBegin) * h.pairs];
    std::uint8_t* tileOut[2] = {out[0] + static_cast<std::size_t>(tile.outBegin) * channels_,
                                out[1] + static_cast<std::size_t>(tile.outBegin) * channels_};
    if (channels_ == 1) {
      for (int r = 0; r < count; ++r) {
        // The gray pass reads whole vectors past the tile's last window, which must be 0.
        std::fill_n(work[r] + samples, kRowPadding, Work{});
        k_.grayToOutput(work[r], tile.first, weights, h.pairs, tile.outputPels(), tileOut[r],
                        fixed_.shift2);
      }
      return;
    }
    for (int r = 0; r < count; ++r) k_.pairsFromWork(work[r], tile.sourcePels(), scratch[r]);
    if (two) {
      k_.colourToOutput2(scratch[0], scratch[1], tile.first, weights, h.pairs, tile.outputPels(),
                         tileOut[0], tileOut[1], fixed_.shift2);
    } else {
      k_.colourToOutput(scratch[0], tile.first, weights, h.pairs, tile.outputPels(), tileOut[0],
                        fixed_.shift2);
    }
  }

  void horizontalRow(const std::uint8_t* row, Work* scratch, Work* work) const {
    const PairWeights& h = horizontalWeights();
    if (channels_ == 3) {
      k_.pairsFromSource(row, plan_.x.inSize, scratch);
      k_.colourToWork(scratch, plan_.x.first.data(), h.weights.data(), h.pairs, plan_.x.outSize,
                      work, fixed_.shift1);
    } else {
      k_.widenSource(row, plan_.x.inSize, scratch);
      k_.grayToWork(scratch, plan_.x.first.data(), h.weights.data(), h.pairs, plan_.x.outSize, work,
                    fixed_.shift1);
    }
  }

  void verticalRow(const Work* const* rows, std::int32_t y, std::uint8_t* out) const {
    const PairWeights& v = verticalWeights();
    k_.verticalWork(rows, &v.weights[static_cast<std::size_t>(y) * v.pairs], v.pairs,
                    plan_.x.outSize * channels_, out, fixed_.shift2);
  }

  std::size_t outputRowBytes() const {
    return static_cast<std::size_t>(plan_.x.outSize) * channels_;
  }

 private:
  const PassKernels& k_;
  const Plan& plan_;
  int channels_;
  FixedPlan fixed_;
};

class PathFloat {
 public:
  using Work = float;

  PathFloat(const PassKernels& k, const Plan& plan, FloatFormat format)
      : k_(k.floats[static_cast<int>(format)]),
        plan_(plan),
        channels_(format == FloatFormat::Rgb16 ? 3 : 4),
        sampleBytes_(format == FloatFormat::Rgba8 ? 1 : 2) {}

  bool prepare() { return toFloat(plan_.x, weightsX_) && toFloat(plan_.y, weightsY_); }

  std::int32_t verticalRows() const { return plan_.y.taps; }
  std::size_t workRowValues(std::int32_t pels) const {
    return static_cast<std::size_t>(pels) * channels_ + kRowPadding;
  }
  std::size_t scratchValues(std::int32_t pels) const {
    return 4 * static_cast<std::size_t>(pels) + kRowPadding;
  }
  std::int32_t horizontalSpan() const { return plan_.x.taps; }
  std::int32_t sourcePelBytes() const { return channels_ * sampleBytes_; }

  void verticalFirstRows(const SourceImage& src, const std::uint8_t** rows, std::int32_t y,
                         bool two, const ColumnTile& tile, Work* work[2], Work* scratch[2],
                         std::uint8_t* out[2]) const {
    const std::size_t offset = static_cast<std::size_t>(tile.srcBegin) * sourcePelBytes();
    const float* weights = &weightsX_[static_cast<std::size_t>(tile.outBegin) * plan_.x.taps];
    for (int r = 0; r < (two ? 2 : 1); ++r) {
      for (std::int32_t t = 0; t < plan_.y.taps; ++t)
        rows[t] = sourceRow(src, plan_.y.first[y + r] + t, offset);
      k_.verticalSource(rows, verticalWeightsOf(y + r), plan_.y.taps, tile.sourcePels(), work[r]);
      k_.quadsFromWork(work[r], tile.sourcePels(), scratch[r]);
      k_.horizontalToOutput(scratch[r], tile.first, weights, plan_.x.taps, tile.outputPels(),
                            out[r] + static_cast<std::size_t>(tile.outBegin) * sourcePelBytes());
    }
  }

  void horizontalRow(const std::uint8_t* row, Work* scratch, Work* work) const {
    k_.quadsFromSource(row, plan_.x.inSize, scratch);
    k_.horizontalToWork(scratch, plan_.x.first.data(), weightsX_.data(), plan_.x.taps,
                        plan_.x.outSize, work);
  }

  void verticalRow(const Work* const* rows, std::int32_t y, std::uint8_t* out) const {
    k_.verticalWork(rows, verticalWeightsOf(y), plan_.y.taps, plan_.x.outSize, out);
  }

  std::size_t outputRowBytes() const {
    return static_cast<std::size_t>(plan_.x.outSize) * channels_ * sampleBytes_;
  }

 private:
  static bool toFloat(const AxisTaps& axis, Buffer<float>& out) {
    const std::size_t count = static_cast<std::size_t>(axis.outSize) * axis.taps;
    if (!out.allocate(count)) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(axis.weights[i]);
    return true;
  }
  const float* verticalWeightsOf(std::int32_t y) const {
    return &weightsY_[static_cast<std::size_t>(y) * plan_.y.taps];
  }

  const PassKernels::Float& k_;
  const Plan& plan_;
  int channels_;
  int sampleBytes_;
  Buffer<float> weightsX_;
  Buffer<float> weightsY_;
};

// The rows one worker needs. With the vertical pass first, a worker makes two output rows at a
// time, so it has two of each row. Every row is written before it is read except its padding,
// which is cleared here; clearing all of it would cost the calling thread more than the workers
// gain.
template <class Path>
struct Workspace {
  using Work = typename Path::Work;
  Buffer<const std::uint8_t*> sourceRows;
  Buffer<const Work*> workRows;
  Buffer<Work> work;     // working rows, or the ring of them
  Buffer<Work> scratch;  // the horizontal pass's input rows
  std::size_t workStride = 0;
  std::size_t scratchStride = 0;

  // `sourcePels`: the widest row of source pels that a pass reads at once.
  bool allocate(const Path& path, const Plan& plan, std::int32_t sourcePels) {
    const std::size_t rows = path.verticalRows();
    scratchStride = path.scratchValues(sourcePels);
    const bool verticalFirst = plan.order == Order::VerticalFirst;
    workStride = path.workRowValues(verticalFirst ? sourcePels : plan.x.outSize);
    const std::size_t workCount = verticalFirst ? 2 : plan.y.taps;
    const std::size_t scratchCount = verticalFirst ? 2 : 1;
    if (!(verticalFirst ? sourceRows.allocate(2 * rows) : workRows.allocate(rows)) ||
        workStride > SIZE_MAX / workCount || !work.allocateUninitialised(workStride * workCount) ||
        !scratch.allocateUninitialised(scratchStride * scratchCount)) {
      return false;
    }
    clearPadding(work, workStride, workCount);
    clearPadding(scratch, scratchStride, scratchCount);
    return true;
  }

  static void clearPadding(Buffer<Work>& rows, std::size_t stride, std::size_t count) {
    for (std::size_t r = 0; r < count; ++r) {
      std::fill_n(rows.data() + (r + 1) * stride - kRowPadding, kRowPadding, Work{});
    }
  }
};

template <class Path>
void runVerticalFirst(const Path& path, const ColumnTiles& tiles, const SourceImage& src,
                      const OutputImage& dst, Band band, Workspace<Path>& ws) {
  using Work = typename Path::Work;
  Work* work[2] = {ws.work.data(), ws.work.data() + ws.workStride};
  Work* scratch[2] = {ws.scratch.data(), ws.scratch.data() + ws.scratchStride};
  auto outputRow = [&dst](std::int32_t y) {
    return dst.data + static_cast<std::size_t>(y) * dst.stride;
  };
  for (std::int32_t t = 0; t < tiles.count(); ++t) {
    for (std::int32_t y = band.begin; y < band.end; y += 2) {
      const bool two = y + 1 < band.end;
      std::uint8_t* out[2] = {outputRow(y), outputRow(two ? y + 1 : y)};
      path.verticalFirstRows(src, ws.sourceRows.data(), y, two, tiles[t], work, scratch, out);
    }
  }
  for (std::int32_t y = band.begin; y < band.end; ++y) {
    clearRowPadding(dst, outputRow(y), path.outputRowBytes());
  }
}

template <class Path>
void runHorizontalFirst(const Path& path, const Plan& plan, const SourceImage& src,
                        const OutputImage& dst, Band band, Workspace<Path>& ws) {
  const std::int32_t taps = plan.y.taps;
  const std::int32_t slots = path.verticalRows();
  auto ringRow = [&](std::int32_t j) {
    return ws.work.data() + static_cast<std::size_t>(j % taps) * ws.workStride;
  };
  // Window starts never decrease, so each source row enters the ring once per band, and a row
  // leaves it only when no later window of the band reads it.
  std::int32_t next = plan.y.first[band.begin];
  for (std::int32_t y = band.begin; y < band.end; ++y) {
    const std::int32_t first = plan.y.first[y];
    for (std::int32_t j = std::max(next, first); j < first + taps; ++j) {
      path.horizontalRow(sourceRow(src, j, 0), ws.scratch.data(), ringRow(j));
    }
    next = first + taps;
    for (std::int32_t t = 0; t < slots; ++t)
      ws.workRows[t] = ringRow(first + std::min(t, taps - 1));
    std::uint8_t* out = dst.data + static_cast<std::size_t>(y) * dst.stride;
    path.verticalRow(ws.workRows.data(), y, out);
    clearRowPadding(dst, out, path.outputRowBytes());
  }
}

template <class Path>
bool runBands(const Path& path, const Plan& plan, const Bands& bands, const SourceImage& src,
              const OutputImage& dst) {
  // All memory is taken before any worker starts, so that a lack of it is a clean answer.
  ColumnTiles tiles;
  std::int32_t sourcePels = plan.x.inSize;
  if (plan.order == Order::VerticalFirst) {
    if (!tiles.build(plan, path.horizontalSpan(), bands.rows, path.sourcePelBytes())) return false;
    sourcePels = tiles.widestSource();
  }
  std::unique_ptr<Workspace<Path>[]> spaces(new (std::nothrow) Workspace<Path>[bands.workers]);
  if (!spaces) return false;
  for (int i = 0; i < bands.workers; ++i) {
    if (!spaces[i].allocate(path, plan, sourcePels)) return false;
  }
  std::atomic<std::int32_t> next{0};
  runParts(bands.workers, [&](int worker) {
    for (Band band = bands.take(next); band.begin < band.end; band = bands.take(next)) {
      if (plan.order == Order::VerticalFirst) {
        runVerticalFirst(path, tiles, src, dst, band, spaces[worker]);
      } else {
        runHorizontalFirst(path, plan, src, dst, band, spaces[worker]);
      }
    }
  });
  return true;
}

// The runs of output rows of a RowResampler, on the path of its layout.
class Runs {
 public:
  virtual ~Runs() = default;
  virtual void run(const SourceImage& src, const OutputImage& dst, std::int32_t begin,
                   std::int32_t end) = 0;
};

// A run of output rows is made by all workers at once: with the vertical pass first each takes
// a pair of rows in one column tile after another, so that even a run of two rows keeps every
// worker busy; with the horizontal pass first each takes a band of the run's rows.
template <class Path>
class PathRuns final : public Runs {
 public:
  template <class... PathArguments>
  explicit PathRuns(const Plan& plan, PathArguments&&... arguments)
      : plan_(plan), path_(arguments...) {}

  bool prepare(int workers) {
    workers_ = workers;
    std::int32_t sourcePels = plan_.x.inSize;
    if (!path_.prepare()) return false;
    if (plan_.order == Order::VerticalFirst) {
      if (!tiles_.build(plan_, path_.horizontalSpan(), 2, path_.sourcePelBytes())) return false;
      sourcePels = tiles_.widestSource();
    }
    spaces_.reset(new (std::nothrow) Workspace<Path>[workers_]);
    if (!spaces_) return false;
    for (int i = 0; i < workers_; ++i) {
      if (!spaces_[i].allocate(path_, plan_, sourcePels)) return false;
    }
    return true;
  }

  void run(const SourceImage& src, const OutputImage& dst, std::int32_t begin,
           std::int32_t end) override {
    if (plan_.order == Order::VerticalFirst) {
      runTiles(src, dst, begin, end);
    } else {
      const std::int32_t rows = end - begin;
      const int parts = std::min<std::int32_t>(workers_, rows);
      runParts(parts, [&](int part) {
        const Band band{begin + static_cast<std::int32_t>(std::int64_t{rows} * part / parts),
                        begin + static_cast<std::int32_t>(std::int64_t{rows} * (part + 1) / parts)};
        runHorizontalFirst(path_, plan_, src, dst, band, spaces_[part]);
      });
    }
  }

 private:
  void runTiles(const SourceImage& src, const OutputImage& dst, std::int32_t begin,
                std::int32_t end) {
    using Work = typename Path::Work;
    const std::int32_t pairs = (end - begin + 1) / 2;
    const std::int64_t tasks = std::int64_t{pairs} * tiles_.count();
    std::atomic<std::int64_t> next{0};
    runParts(static_cast<int>(std::min<std::int64_t>(workers_, tasks)), [&](int worker) {
      Workspace<Path>& ws = spaces_[worker];
      Work* work[2] = {ws.work.data(), ws.work.data() + ws.workStride};
      Work* scratch[2] = {ws.scratch.data(), ws.scratch.data() + ws.scratchStride};
      for (std::int64_t task = next++; task < tasks; task = next++) {
        const auto y = static_cast<std::int32_t>(begin + 2 * (task / tiles_.count()));
        const bool two = y + 1 < end;
        std::uint8_t* out[2] = {dst.data + static_cast<std::size_t>(y) * dst.stride,
                                dst.data + static_cast<std::size_t>(two ? y + 1 : y) * dst.stride};
        path_.verticalFirstRows(src, ws.sourceRows.data(), y, two,
                                tiles_[static_cast<std::int32_t>(task % tiles_.count())], work,
                                scratch, out);
      }
    });
    for (std::int32_t y = begin; y < end; ++y) {
      clearRowPadding(dst, dst.data + static_cast<std::size_t>(y) * dst.stride,
                      path_.outputRowBytes());
    }
  }

  const Plan& plan_;
  Path path_;
  ColumnTiles tiles_;
  std::unique_ptr<Workspace<Path>[]> spaces_;
  int workers_ = 1;
};

int channelsOf(Layout layout) {
  switch (layout) {
    case Layout::Gray8:
      return 1;
    case Layout::Bgr8:
    case Layout::Bgr16:
      return 3;
    case Layout::Bgra8:
    case Layout::Bgra16:
      return 4;
  }
  return 0;
}

FloatFormat floatFormatOf(Layout layout) {
  return layout == Layout::Bgra8    ? FloatFormat::Rgba8
         : layout == Layout::Bgra16 ? FloatFormat::Rgba16
                                    : FloatFormat::Rgb16;
}

}  // namespace

const PassKernels& activePassKernels() {
  return chosenImplementation.load() == testing::PassImplementation::Plain ? plainPassKernels()
                                                                           : vectorPassKernels();
}

// The passes for a scale of `work` weighted multiply-adds on `workers` workers. The vector passes
// need libhwy, whose start-up (a timer calibration of several milliseconds in its static
// initialiser) the first vector scale of a process pays: a scale too small to win that back
// takes the plain passes, which give the same bits.
const PassKernels& passKernelsFor(double work, int workers) {
  if (chosenImplementation.load() == testing::PassImplementation::Automatic &&
      work < kPlainWorkPerWorker * workers) {
    return plainPassKernels();
  }
  return activePassKernels();
}

bool resample(const SourceImage& src, const OutputImage& dst, Layout layout,
              const KernelDef& kernel) {
  Plan plan;
  if (!buildAxisTaps(src.width, dst.width, kernel, plan.x) ||
      !buildAxisTaps(src.height, dst.height, kernel, plan.y)) {
    return false;
  }
  const int channels = channelsOf(layout);
  plan.order = cheaperOrder(plan.x, plan.y, channels);
  const Bands bands = bandsFor(plan, channels);
  const PassKernels& kernels =
      passKernelsFor(orderWork(plan.x, plan.y, channels, plan.order), bands.workers);
  if (layout == Layout::Gray8 || layout == Layout::Bgr8) {
    Path8 path(kernels, plan, channels);
    return path.prepare() && runBands(path, plan, bands, src, dst);
  }
  PathFloat path(kernels, plan, floatFormatOf(layout));
  return path.prepare() && runBands(path, plan, bands, src, dst);
}

struct RowResampler::State {
  Plan plan;
  std::unique_ptr<Runs> runs;
  std::int32_t readRows = 0;  // rows a vertical pass reads from its window's start
};

RowResampler::RowResampler() : state_(new State) {}
RowResampler::~RowResampler() { delete state_; }

bool RowResampler::plan(std::int32_t width, std::int32_t height, std::int32_t outWidth,
                        std::int32_t outHeight, Layout layout, const KernelDef& kernel) {
  Plan& plan = state_->plan;
  if (!buildAxisTaps(width, outWidth, kernel, plan.x) ||
      !buildAxisTaps(height, outHeight, kernel, plan.y)) {
    return false;
  }
  const int channels = channelsOf(layout);
  plan.order = cheaperOrder(plan.x, plan.y, channels);
  const double work = orderWork(plan.x, plan.y, channels, plan.order);
  const int workers = workerCount(work, std::numeric_limits<std::int32_t>::max());
  const PassKernels& kernels = passKernelsFor(work, workers);
  if (layout == Layout::Gray8 || layout == Layout::Bgr8) {
    auto runs = std::make_unique<PathRuns<Path8>>(plan, kernels, plan, channels);
    if (!runs->prepare(workers)) return false;
    state_->runs = std::move(runs);
    // The 8-bit vertical pass reads its taps in pairs, the last one of weight 0 for odd taps.
    state_->readRows = plan.y.taps + plan.y.taps % 2;
  } else {
    auto runs = std::make_unique<PathRuns<PathFloat>>(plan, kernels, plan, floatFormatOf(layout));
    if (!runs->prepare(workers)) return false;
    state_->runs = std::move(runs);
    state_->readRows = plan.y.taps;
  }
  return true;
}

std::int32_t RowResampler::firstRow(std::int32_t y) const { return state_->plan.y.first[y]; }

std::int32_t RowResampler::endRow(std::int32_t y) const {
  const Plan& plan = state_->plan;
  return std::min(plan.y.inSize, plan.y.first[y] + state_->readRows);
}

void RowResampler::run(const SourceImage& src, const OutputImage& dst, std::int32_t begin,
                       std::int32_t end) {
  state_->runs->run(src, dst, begin, end);
}

namespace testing {

void setPassImplementation(PassImplementation which) { chosenImplementation = which; }

void setTileSourcePels(std::int32_t pels) { forcedTileSourcePels = pels; }

}  // namespace testing

}  // namespace gbmhelp
