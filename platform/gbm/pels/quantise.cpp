#include "platform/gbm/pels/quantise.h"

#include <algorithm>
#include <array>

#include "platform/gbm/pels/rows.h"

namespace gbm {

namespace {

constexpr int kBinBits = 5;
constexpr int kBins = 1 << (3 * kBinBits);
constexpr std::uint8_t kOpaqueFrom = 128;

int binOf(const std::uint8_t* pel) {
  constexpr int kShift = 8 - kBinBits;
  return (pel[2] >> kShift) << (2 * kBinBits) | (pel[1] >> kShift) << kBinBits | pel[0] >> kShift;
}

// The pels that fell into one bin: how many, and the sums of their components (blue, green, red).
struct Bin {
  std::uint64_t count = 0;
  std::array<std::uint64_t, 3> sum{};
  std::uint8_t mean(int c) const { return static_cast<std::uint8_t>(sum[c] / count); }
};

// A box of the median cut: a range of the used bins, and the component (0 blue, 1 green, 2 red)
// along which its colours spread most, and how far.
struct Box {
  std::size_t begin, end;
  int component = 0;
  int spread = -1;
};

Box boxOf(const std::vector<const Bin*>& bins, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  for (int c = 0; c < 3; ++c) {
    int lo = 255, hi = 0;
    for (std::size_t i = begin; i < end; ++i) {
      lo = std::min<int>(lo, bins[i]->mean(c));
      hi = std::max<int>(hi, bins[i]->mean(c));
    }
    if (hi - lo > box.spread) {
      box.component = c;
      box.spread = hi - lo;
    }
  }
  return box;
}

// Splits the box of the widest spread at the median of its pels along that component, until
// there are `colours` boxes or none can be split.
std::vector<Box> medianCut(std::vector<const Bin*>& bins, std::size_t colours) {
  std::vector<Box> boxes{boxOf(bins, 0, bins.size())};
  while (boxes.size() < colours) {
    const auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      return (a.end - a.begin < 2 ? -1 : a.spread) < (b.end - b.begin < 2 ? -1 : b.spread);
    });
    if (widest->end - widest->begin < 2) break;
    const Box box = *widest;
    const int c = box.component;
    const auto first = bins.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = bins.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [c](const Bin* a, const Bin* b) { return a->mean(c) < b->mean(c); });
    std::uint64_t total = 0;
    for (auto it = first; it != last; ++it) total += (*it)->count;
    std::uint64_t seen = 0;
    std::size_t split = box.begin;
    while (split + 1 < box.end && seen + bins[split]->count <= total / 2) seen += bins[split++]->count;
    split = std::max(split, box.begin + 1);
    *widest = boxOf(bins, box.begin, split);
    boxes.push_back(boxOf(bins, split, box.end));
  }
  return boxes;
}

GBMRGB meanColour(const std::vector<const Bin*>& bins, const Box& box) {
  std::uint64_t count = 0;
  std::array<std::uint64_t, 3> sum{};
  for (std::size_t i = box.begin; i < box.end; ++i) {
    count += bins[i]->count;
    for (int c = 0; c < 3; ++c) sum[c] += bins[i]->sum[c];
  }
  return GBMRGB{static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
                static_cast<std::uint8_t>(sum[2] / count)};
}

std::uint8_t nearestEntry(const std::vector<GBMRGB>& palette, const Bin& bin) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long db = palette[i].b - bin.mean(0), dg = palette[i].g - bin.mean(1),
               dr = palette[i].r - bin.mean(2);
    const long distance = db * db + dg * dg + dr * dr;
    if (bestDistance < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

QuantisedFrame quantiseFrame(const std::uint8_t* data, std::int32_t w, std::int32_t h) {
  const std::uint64_t stride = gbmRowStride(w, 32);
  std::vector<Bin> histogram(kBins);
  bool anyTransparent = false;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t* pel = row + 4 * static_cast<std::size_t>(x);
      if (pel[3] < kOpaqueFrom) {
        anyTransparent = true;
        continue;
      }
      Bin& bin = histogram[binOf(pel)];
      ++bin.count;
      for (int c = 0; c < 3; ++c) bin.sum[c] += pel[c];
    }
  }
  std::vector<const Bin*> used;
  for (const Bin& bin : histogram) {
    if (bin.count > 0) used.push_back(&bin);
  }

  QuantisedFrame frame;
  const std::size_t colours = anyTransparent ? 255 : 256;
  std::vector<std::uint8_t> entryOfBin(kBins, 0);
  if (!used.empty()) {
    for (const Box& box : medianCut(used, colours)) frame.palette.push_back(meanColour(used, box));
    for (const Bin* bin : used) {
      entryOfBin[static_cast<std::size_t>(bin - histogram.data())] = nearestEntry(frame.palette, *bin);
    }
  }
  if (anyTransparent) {
    frame.transparentIndex = static_cast<std::int32_t>(frame.palette.size());
    frame.palette.push_back(GBMRGB{0, 0, 0});
  }
  frame.indices.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    std::uint8_t* out = frame.indices.data() + static_cast<std::size_t>(y) * w;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t* pel = row + 4 * static_cast<std::size_t>(x);
      out[x] = pel[3] < kOpaqueFrom ? static_cast<std::uint8_t>(frame.transparentIndex)
                                    : entryOfBin[static_cast<std::size_t>(binOf(pel))];
    }
  }
  return frame;
}

}  // namespace gbm
