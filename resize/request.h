// Reading a tiloReSize request and fixing the final size.
#pragma once

#include <cstdint>

#include "platform/gbm/gbm.h"
#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

// Where `cover` cuts the scaled image.
enum class CropAnchor { Centre, Attention, Entropy };

// The words of the option texts that the resize function reads itself (besides the filter name
// and `aspect`), read in one place; words of the reader and the writer pass through untouched.
struct RequestWords {
  bool cover = false;      // opt: fill w x h and cut the overflow
  CropAnchor crop = CropAnchor::Centre;  // opt: crop=centre|attention|entropy
  bool noEnlarge = false;  // opt: never larger than the source
  bool linear = false;     // opt: filter in linear light
  bool animated = false;   // opt: every frame of an animation into a target that holds one
  bool flatten = false;    // opt_out: background= given, flatten transparency onto `background`
  GBMRGB background{};
  bool eightBits = false;  // opt_out: depth=8, 16-bit samples made 8-bit after scaling
  bool badCrop = false;        // crop= with a value that is no anchor
  bool badBackground = false;  // background= with a value that is no colour
  bool badDepth = false;       // depth= with another value than 8
};

// Reads the words from the two option texts (either may be empty).
RequestWords readRequestWords(const char* optionText, const char* writerOptions);

struct ResizeRequest {
  var sourceName;
  var targetName;
  std::int32_t width = -1;   // requested width; below 1 when not given
  std::int32_t height = -1;  // requested height; below 1 when not given
  var optionText;            // argument 5: filter name, "aspect", and the reader's options
  var writerOptions;         // argument 7: the target writer's options
  bool aspect = false;
  int filterIndex = 0;       // row of filterNameTable
  bool filtered = false;     // a filtered scaler is used (filterIndex is not 0)
  RequestWords words;
};

// 1 when low < value < high, else 0.
unsigned long isBetween(std::int64_t low, std::int64_t value, std::int64_t high);

// A requested dimension: leading white space, an optional sign, decimal digits up to the first other
// character; no digits give 0. Values beyond the 32-bit range saturate (they are out of range anyway).
std::int32_t readDimension(const char* text);

// True when opt (argument 5) holds the word `why`: a failing call then answers its code, a blank
// and the reason. Read on its own, before the source is checked, so that every answer can carry it.
bool asksForReason(const rexxapi::Arguments& args);

// Fills everything but the source name, which the caller has read and checked first.
void readRequestAfterSource(const rexxapi::Arguments& args, ResizeRequest& request);

struct FinalSize {
  std::int64_t width;
  std::int64_t height;
};

// The final size for a source of sourceWidth x sourceHeight pels (both at least 1), by the rules of
// tiloReSize: with both dimensions, exactly w x h with `cover`, fit into the box with "aspect";
// else derive the missing ones. With `noenlarge`, a size beyond the source on either axis then
// shrinks by one factor until it fits the source. Computed in 64 bits with divisions truncating
// toward zero, so nothing overflows.
FinalSize fixFinalSize(const ResizeRequest& request, std::int64_t sourceWidth,
                       std::int64_t sourceHeight);

// True when the request covers its final size and cuts the overflow (`cover` with w and h).
bool covers(const ResizeRequest& request);

// The size the scaler makes: the final size, or with `cover` the smallest size with the source's
// proportions that covers it (one axis equal to the final one, the other at least as large).
FinalSize scaledSize(const ResizeRequest& request, const FinalSize& finalSize,
                     std::int64_t sourceWidth, std::int64_t sourceHeight);

// True when at least one of the two dimensions lies in 1 to 10000.
bool passesRangeCheck(const FinalSize& size);

}  // namespace vesmarin
