#include "resize/request.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <limits>

#include "resize/filters.h"

namespace vesmarin {

unsigned long isBetween(std::int64_t low, std::int64_t value, std::int64_t high) {
  return low < value && value < high ? 1 : 0;
}

std::int32_t readDimension(const char* text) {
  constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (std::isspace(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t value = 0;
  for (; std::isdigit(*p); ++p) {
    if (value <= limit) value = value * 10 + (*p - '0');
  }
  if (value > limit) value = limit;
  return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

// True when `word` stands in the text as a word of its own, in any letter case.
bool hasWord(const char* text, const char* word) {
  const std::size_t length = std::strlen(word);
  for (const char* p = text; *p != '\0';) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
    if (static_cast<std::size_t>(end - p) == length && ::strncasecmp(p, word, length) == 0) return true;
    p = end;
  }
  return false;
}

}  // namespace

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
    request.animated = hasWord(args.text(5), "animated");
    request.filterIndex = getFilterIndex(request.optionText, filterNameTable, filterNameCount);
  }
  if (args.present(7)) request.writerOptions.cpy(args.text(7));
  if ((request.width >= 1) != (request.height >= 1)) request.aspect = true;
  request.filtered = request.filterIndex != 0;
}

FinalSize fixFinalSize(const ResizeRequest& request, std::int64_t sourceWidth,
                       std::int64_t sourceHeight) {
  std::int64_t w = request.width;
  std::int64_t h = request.height;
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

bool passesRangeCheck(const FinalSize& size) {
  return isBetween(0, size.width, 10001) || isBetween(0, size.height, 10001);
}

}  // namespace vesmarin
