// Reading a tiloReSize request and fixing the final size.
#pragma once

#include <cstdint>

#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

struct ResizeRequest {
  var sourceName;
  var targetName;
  std::int32_t width = -1;   // requested width; below 1 when not given
  std::int32_t height = -1;  // requested height; below 1 when not given
  var optionText;            // argument 5: filter name, "aspect", and the reader's options
  var writerOptions;         // argument 7: the target writer's options
  bool aspect = false;
  bool animated = false;     // `animated` in optionText: every frame of an animation into one
  int filterIndex = 0;       // row of filterNameTable
  bool filtered = false;     // a filtered scaler is used (filterIndex is not 0)
};

// 1 when low < value < high, else 0.
unsigned long isBetween(std::int64_t low, std::int64_t value, std::int64_t high);

// A requested dimension: leading white space, an optional sign, decimal digits up to the first other
// character; no digits give 0. Values beyond the 32-bit range saturate (they are out of range anyway).
std::int32_t readDimension(const char* text);

// Fills everything but the source name, which the caller has read and checked first.
void readRequestAfterSource(const rexxapi::Arguments& args, ResizeRequest& request);

struct FinalSize {
  std::int64_t width;
  std::int64_t height;
};

// The final size for a source of sourceWidth x sourceHeight pels (both at least 1), by the rules of
// tiloReSize: fit into the box with "aspect" and both dimensions, else derive the missing ones.
// Computed in 64 bits with divisions truncating toward zero, so nothing overflows.
FinalSize fixFinalSize(const ResizeRequest& request, std::int64_t sourceWidth,
                       std::int64_t sourceHeight);

// True when at least one of the two dimensions lies in 1 to 10000.
bool passesRangeCheck(const FinalSize& size);

}  // namespace vesmarin
