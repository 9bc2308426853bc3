#include "resize/request.h"

#include <cctype>
#include <limits>
#include <string_view>

#include "platform/gbm/options/options.h"
#include "platform/os/failure.h"
#include "resize/filters.h"

namespace vesmarin {

unsigned long isBetween(std::int64_t low, std::int64_t value, std::int64_t high) {
  return low < value && value < high ? 1 : 0;
}

std::int32_t readDimension(const char* text) {
  constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  // Unsigned, because isspace and isdigit are undefined for negative char values.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t value = 0;
  for (; std::isdigit(*p); ++p) {
    // Past the limit, digits are skipped but not added; the largest value reached, 2147483647 * 10
    // + 9, fits in 64 bits.
    if (value <= limit) value = value * 10 + (*p - '0');
  }
  if (value > limit) value = limit;
  return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

bool readCropAnchor(std::string_view text, CropAnchor& anchor) {
  const struct {
    const char* name;
    CropAnchor anchor;
  } names[] = {{"centre", CropAnchor::Centre},
               {"center", CropAnchor::Centre},
               {"attention", CropAnchor::Attention},
               {"entropy", CropAnchor::Entropy}};
  for (const auto& n : names) {
    if (sameWord(text, n.name)) {
      anchor = n.anchor;
      return true;
    }
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// RRGGBB in hexadecimal, or `white` or `black`.
bool readColour(std::string_view text, GBMRGB& colour) {
  if (sameWord(text, "white")) return colour = {255, 255, 255}, true;
  if (sameWord(text, "black")) return colour = {0, 0, 0}, true;
  if (text.size() != 6) return false;
  std::uint8_t components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hexDigit(text[2 * i]);
    const int low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    components[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  colour = {components[2], components[1], components[0]};  // GBMRGB is blue, green, red
  return true;
}

}  // namespace

RequestWords readRequestWords(const char* optionText, const char* writerOptions) {
  RequestWords words;
  const gbm::OptionText options(optionText);
  words.cover = options.flag("cover");
  words.noEnlarge = options.flag("noenlarge");
  words.linear = options.flag("linear");
  words.animated = options.flag("animated");
  std::string_view crop;
  if (options.text("crop", crop) && !readCropAnchor(crop, words.crop)) {
    words.badCrop = true;
    os::noteFailure("crop=%.*s: the anchor is centre, attention or entropy",
                    static_cast<int>(crop.size()), crop.data());
  }
  std::string_view background;
  if (gbm::OptionText(writerOptions).text("background", background)) {
    words.flatten = readColour(background, words.background);
    words.badBackground = !words.flatten;
    if (words.badBackground) {
      os::noteFailure("background=%.*s: the colour is RRGGBB in hexadecimal, white or black",
                      static_cast<int>(background.size()), background.data());
    }
  }
  std::string_view depth;
  if (gbm::OptionText(writerOptions).text("depth", depth)) {
    words.eightBits = depth == "8";
    words.badDepth = !words.eightBits;
    if (words.badDepth) {
      os::noteFailure("depth=%.*s: the only depth to convert to is 8",
                      static_cast<int>(depth.size()), depth.data());
    }
  }
  return words;
}

bool asksForReason(const rexxapi::Arguments& args) {
  return args.present(5) && gbm::OptionText(args.text(5)).flag("why");
}

void readRequestAfterSource(const rexxapi::Arguments& args, ResizeRequest& request) {
  if (args.present(2)) {
    request.targetName.cpy(args.text(2));
  } else {
    request.targetName.cpy(request.sourceName);
  }
  if (args.present(3)) request.width = readDimension(args.text(3));
  if (args.present(4)) request.height = readDimension(args.text(4));
  if (args.present(5)) {
    request.optionText.cpy(args.text(5));
    request.aspect = request.optionText.contains(var("aspect"), 0, false) > 0;
    request.filterIndex = getFilterIndex(request.optionText, filterNameTable, filterNameCount);
  }
  if (args.present(7)) request.writerOptions.cpy(args.text(7));
  request.words = readRequestWords(request.optionText, request.writerOptions);
  if ((request.width >= 1) != (request.height >= 1)) request.aspect = true;
  request.filtered = request.filterIndex != 0;
}

bool covers(const ResizeRequest& request) {
  return request.words.cover && request.width >= 1 && request.height >= 1;
}

namespace {

// With `noenlarge`: a size beyond the source on an axis shrinks by one factor, that of the axis
// that exceeds the source most, so that it keeps its proportions and fits the source.
FinalSize fitIntoSource(FinalSize size, std::int64_t sourceWidth, std::int64_t sourceHeight) {
  if (size.width <= sourceWidth && size.height <= sourceHeight) return size;
  // sourceWidth / width < sourceHeight / height, compared exactly in integers.
  if (sourceWidth * size.height <= sourceHeight * size.width) {
    return {sourceWidth, size.height * sourceWidth / size.width};
  }
  return {size.width * sourceHeight / size.height, sourceHeight};
}

// The size by the rules of w, h and `aspect` (exactly w x h with `cover`).
FinalSize boxedSize(const ResizeRequest& request, std::int64_t sourceWidth,
                    std::int64_t sourceHeight) {
  std::int64_t w = request.width;
  std::int64_t h = request.height;
  if (covers(request)) return {w, h};
  if (request.aspect && w >= 1 && h >= 1) {
    // w / W0 > h / H0, compared exactly in integers.
    if (w * sourceHeight > h * sourceWidth) {
      w = sourceWidth * h / sourceHeight;
    } else {
      h = sourceHeight * w / sourceWidth;
    }
  } else {
    if (w < 1) w = request.aspect ? sourceWidth * h / sourceHeight : sourceWidth;
    if (h < 1) h = request.aspect ? sourceHeight * w / sourceWidth : sourceHeight;
  }
  return {w, h};
}

}  // namespace

FinalSize fixFinalSize(const ResizeRequest& request, std::int64_t sourceWidth,
                       std::int64_t sourceHeight) {
  const FinalSize size = boxedSize(request, sourceWidth, sourceHeight);
  if (!request.words.noEnlarge || size.width < 1 || size.height < 1) return size;
  // A size with the source's proportions that exceeds it fits it as the source's own size, which
  // shrinking it would miss by the truncation of its derived dimension.
  const bool sourceProportions = request.aspect && !covers(request);
  if (sourceProportions && (size.width > sourceWidth || size.height > sourceHeight)) {
    return {sourceWidth, sourceHeight};
  }
  return fitIntoSource(size, sourceWidth, sourceHeight);
}

FinalSize scaledSize(const ResizeRequest& request, const FinalSize& finalSize,
                     std::int64_t sourceWidth, std::int64_t sourceHeight) {
  if (!covers(request)) return finalSize;
  const std::int64_t w = finalSize.width;
  const std::int64_t h = finalSize.height;
  // w / W0 >= h / H0: the width decides, the height overflows (truncating keeps it >= h).
  if (w * sourceHeight >= h * sourceWidth) return {w, sourceHeight * w / sourceWidth};
  return {sourceWidth * h / sourceHeight, h};
}

bool passesRangeCheck(const FinalSize& size) {
  // One dimension in range is enough: 100 x 0 and 20000 x 100 both pass, so the caller must handle
  // the other one.
  return isBetween(0, size.width, 10001) || isBetween(0, size.height, 10001);
}

}  // namespace vesmarin
