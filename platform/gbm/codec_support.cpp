#include "platform/gbm/codec_support.h"

#include <strings.h>

#include <cstring>

#include "platform/gbm/io.h"

namespace gbm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls `visit` with each blank-separated word of the option text until it answers true.
template <typename Visit>
bool anyWord(const char* options, Visit visit) {
  std::string_view rest = options == nullptr ? std::string_view{} : std::string_view{options};
  while (!rest.empty()) {
    std::size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    if (end > start && visit(rest.substr(start, end - start))) return true;
    rest.remove_prefix(end);
  }
  return false;
}

// A decimal number of at most 9 digits from `lo` to `hi`.
bool parseBounded(std::string_view text, int lo, int hi, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed < lo || parsed > hi) return false;
  value = parsed;
  return true;
}

template <typename Sample>
bool pelsAreGray(const GBM& gbm, const std::uint8_t* data, int channels) {
  const std::uint64_t stride = rowStride(gbm.w, gbm.bpp);
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    for (std::int64_t x = 0; x < gbm.w; ++x) {
      Sample bgr[3];
      std::memcpy(bgr, row + static_cast<std::size_t>(x) * channels * sizeof(Sample), sizeof bgr);
      if (bgr[0] != bgr[1] || bgr[1] != bgr[2]) return false;
    }
  }
  return true;
}

template <typename Sample>
void extractGray(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int channels,
                 bool alpha) {
  const int outChannels = alpha ? 2 : 1;
  for (std::int32_t x = 0; x < w; ++x) {
    const std::uint8_t* pel = src + static_cast<std::size_t>(x) * channels * sizeof(Sample);
    std::uint8_t* out = dst + static_cast<std::size_t>(x) * outChannels * sizeof(Sample);
    // Green is the second sample of a pel. In a gray pel all three are equal, so copying one loses
    // nothing.
    std::memcpy(out, pel + sizeof(Sample), sizeof(Sample));
    if (alpha) std::memcpy(out + sizeof(Sample), pel + 3 * sizeof(Sample), sizeof(Sample));
  }
}

}  // namespace

bool hasOptionWord(const char* options, std::string_view word) {
  return anyWord(options, [&](std::string_view w) { return sameWord(w, word); });
}

int intOption(const char* options, std::string_view key, int lo, int hi, int& value) {
  int rc = GBM_ERR_OK;
  anyWord(options, [&](std::string_view w) {
    std::size_t eq = w.find('=');
    if (eq == std::string_view::npos || !sameWord(w.substr(0, eq), key)) return false;
    if (!parseBounded(w.substr(eq + 1), lo, hi, value)) rc = GBM_ERR_BAD_OPTION;
    return true;
  });
  return rc;
}

bool isGrayImage(const GBM& gbm, const std::uint8_t* data) {
  switch (gbm.bpp) {
    case 32: return pelsAreGray<std::uint8_t>(gbm, data, 4);
    case 48: return pelsAreGray<std::uint16_t>(gbm, data, 3);
    case 64: return pelsAreGray<std::uint16_t>(gbm, data, 4);
    // Other depths are not examined, so false does not prove that such an image has colour.
    default: return false;
  }
}

void grayRowOf(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, int bpp) {
  if (bpp == 32) {
    extractGray<std::uint8_t>(src, dst, w, 4, true);
  } else {
    // The division gives the channel count: 48 / 16 = 3 without alpha, 64 / 16 = 4 with it.
    extractGray<std::uint16_t>(src, dst, w, bpp / 16, bpp == 64);
  }
}

}  // namespace gbm
