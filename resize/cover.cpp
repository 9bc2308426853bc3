// Both smart anchors look at the scaled image through a small copy of it, averaged over square
// cells, and choose the window's offset on each axis on its own: along an axis, every offset of
// the window gets a score, and among the offsets that score as well as the best (within a small
// tolerance, next to it) the middle one is taken, so that a region that fits with room to spare
// is kept whole with equal margins, and a flat picture is cut around its centre.
#include "resize/cover.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vesmarin {

namespace {

struct Cells {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t size = 1;         // pels of the scaled image along a cell's side
  std::vector<PelColour> means;  // rows from the top

  const PelColour& at(std::int64_t x, std::int64_t y) const {
    return means[static_cast<std::size_t>(y * width + x)];
  }
};

// The image averaged over cells of the smallest size that leaves at most kAnalysisSide on the
// longer side; cells at the right and bottom edges may be cut short.
Cells averageCells(const PelImage& image) {
  Cells cells;
  const std::int64_t longer = std::max(image.width, image.height);
  cells.size = std::max<std::int64_t>(1, (longer + kAnalysisSide - 1) / kAnalysisSide);
  cells.width = (image.width + cells.size - 1) / cells.size;
  cells.height = (image.height + cells.size - 1) / cells.size;
  cells.means.assign(static_cast<std::size_t>(cells.width * cells.height), {0, 0, 0, 0});
  std::vector<float> counts(cells.means.size(), 0.0f);
  for (std::int64_t top = 0; top < image.height; ++top) {
    const std::uint8_t* row = image.rowFromTop(top);
    const std::int64_t cellRow = top / cells.size * cells.width;
    for (std::int64_t x = 0; x < image.width; ++x) {
      const PelColour pel = pelColour(image, row, x);
      const auto i = static_cast<std::size_t>(cellRow + x / cells.size);
      PelColour& sum = cells.means[i];
      sum.r += pel.r, sum.g += pel.g, sum.b += pel.b, sum.alpha += pel.alpha;
      counts[i] += 1.0f;
    }
  }
  for (std::size_t i = 0; i < cells.means.size(); ++i) {
    PelColour& mean = cells.means[i];
    mean.r /= counts[i], mean.g /= counts[i], mean.b /= counts[i], mean.alpha /= counts[i];
  }
  return cells;
}

float luma(const PelColour& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The common rule for skin in daylight, on 8-bit levels: red leads, a clear spread of levels.
bool skinLike(const PelColour& c) {
  const float r = c.r * 255, g = c.g * 255, b = c.b * 255;
  const float spread = std::max({r, g, b}) - std::min({r, g, b});
  return r > 95 && g > 40 && b > 20 && spread > 15 && r - g > 15 && r > b;
}

// What draws the eye to a cell: detail (the magnitude of the luma's Laplacian against the four
// neighbours), saturation, and skin tones; transparent cells draw nothing.
float attentionOf(const Cells& cells, std::int64_t x, std::int64_t y) {
  const PelColour& c = cells.at(x, y);
  const auto lumaAt = [&](std::int64_t nx, std::int64_t ny) {
    return luma(cells.at(std::clamp<std::int64_t>(nx, 0, cells.width - 1),
                         std::clamp<std::int64_t>(ny, 0, cells.height - 1)));
  };
  const float laplacian = 4 * luma(c) - lumaAt(x - 1, y) - lumaAt(x + 1, y) - lumaAt(x, y - 1) -
                          lumaAt(x, y + 1);
  const float detail = std::min(1.0f, 4 * std::fabs(laplacian));
  const float saturation = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
  const float skin = skinLike(c) ? 0.5f : 0.0f;
  return c.alpha * (detail + saturation + skin);
}

// The cells seen along one axis: position `along` on it, `across` on the other.
struct Axis {
  const Cells& cells;
  bool vertical;
  std::int64_t length() const { return vertical ? cells.height : cells.width; }
  std::int64_t breadth() const { return vertical ? cells.width : cells.height; }
  std::int64_t x(std::int64_t along, std::int64_t across) const {
    return vertical ? across : along;
  }
  std::int64_t y(std::int64_t along, std::int64_t across) const {
    return vertical ? along : across;
  }
};

// The score of every offset of a window of `span` cells along the axis: the sum of its cells'
// attention.
std::vector<double> attentionScores(const Axis& axis, std::int64_t span) {
  std::vector<double> prefix(static_cast<std::size_t>(axis.length() + 1), 0.0);
  for (std::int64_t a = 0; a < axis.length(); ++a) {
    double line = 0;
    for (std::int64_t c = 0; c < axis.breadth(); ++c) {
      line += attentionOf(axis.cells, axis.x(a, c), axis.y(a, c));
    }
    prefix[static_cast<std::size_t>(a + 1)] = prefix[static_cast<std::size_t>(a)] + line;
  }
  std::vector<double> scores(static_cast<std::size_t>(axis.length() - span + 1));
  for (std::size_t o = 0; o < scores.size(); ++o) scores[o] = prefix[o + span] - prefix[o];
  return scores;
}

constexpr int kLevels = 64;

int levelOf(const PelColour& c) {
  return std::min(kLevels - 1, static_cast<int>(luma(c) * kLevels));
}

double entropyOf(const std::array<std::int64_t, kLevels>& histogram, std::int64_t total) {
  double entropy = 0;
  for (std::int64_t n : histogram) {
    if (n == 0) continue;
    const double p = static_cast<double>(n) / static_cast<double>(total);
    entropy -= p * std::log2(p);
  }
  return entropy;
}

// The score of every offset: the entropy of the histogram of the luma levels of its cells, the
// histogram moved along the axis one line of cells at a time.
std::vector<double> entropyScores(const Axis& axis, std::int64_t span) {
  std::array<std::int64_t, kLevels> histogram{};
  const auto addLine = [&](std::int64_t a, int step) {
    for (std::int64_t c = 0; c < axis.breadth(); ++c) {
      histogram[static_cast<std::size_t>(levelOf(axis.cells.at(axis.x(a, c), axis.y(a, c))))] +=
          step;
    }
  };
  for (std::int64_t a = 0; a < span; ++a) addLine(a, 1);
  const std::int64_t total = span * axis.breadth();
  std::vector<double> scores(static_cast<std::size_t>(axis.length() - span + 1));
  for (std::size_t o = 0; o < scores.size(); ++o) {
    if (o > 0) {
      addLine(static_cast<std::int64_t>(o) - 1, -1);
      addLine(static_cast<std::int64_t>(o) + span - 1, 1);
    }
    scores[o] = entropyOf(histogram, total);
  }
  return scores;
}

// The middle of the run of offsets, around the best one, that score within a tolerance of it.
std::int64_t bestOffset(const std::vector<double>& scores) {
  const auto best = std::max_element(scores.begin(), scores.end()) - scores.begin();
  const double floor = scores[static_cast<std::size_t>(best)] -
                       1e-3 * std::fabs(scores[static_cast<std::size_t>(best)]) - 1e-9;
  auto first = best;
  auto last = best;
  while (first > 0 && scores[static_cast<std::size_t>(first - 1)] >= floor) --first;
  while (last + 1 < static_cast<std::ptrdiff_t>(scores.size()) &&
         scores[static_cast<std::size_t>(last + 1)] >= floor) {
    ++last;
  }
  return (first + last) / 2;
}

// The offset in pels of a window of `window` pels along an axis of the scaled image of `length`
// pels.
std::int64_t chooseOffset(const Axis& axis, std::int64_t length, std::int64_t window,
                          CropAnchor anchor) {
  const std::int64_t centred = (length - window) / 2;
  const std::int64_t span = std::clamp<std::int64_t>(
      (window + axis.cells.size / 2) / axis.cells.size, 1, axis.length());
  if (span == axis.length()) return centred;
  const std::vector<double> scores =
      anchor == CropAnchor::Entropy ? entropyScores(axis, span) : attentionScores(axis, span);
  return std::clamp<std::int64_t>(bestOffset(scores) * axis.cells.size, 0, length - window);
}

}  // namespace

Window chooseWindow(const PelImage& image, std::int64_t width, std::int64_t height,
                    CropAnchor anchor) {
  Window window{(image.width - width) / 2, (image.height - height) / 2, width, height};
  if (anchor == CropAnchor::Centre || (width == image.width && height == image.height)) {
    return window;
  }
  const Cells cells = averageCells(image);
  if (width < image.width) {
    window.left = chooseOffset({cells, false}, image.width, width, anchor);
  }
  if (height < image.height) {
    window.top = chooseOffset({cells, true}, image.height, height, anchor);
  }
  return window;
}

}  // namespace vesmarin
