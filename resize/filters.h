// The filter names of tiloReSize's option string and the scaler filter ids they stand for.
#pragma once

#include "var/var.h"

namespace vesmarin {

struct FILTER_NAME_TABLE_DEF {
  const char* name;
  int id;
};

// Row 0, "nearestneighbor", means the nearest-neighbour scaler; every other row a filtered one.
inline constexpr FILTER_NAME_TABLE_DEF filterNameTable[] = {
    {"nearestneighbor", 1}, {"bilinear", 2}, {"bell", 3},       {"bspline", 4},
    {"mitchell", 5},        {"lanczos", 6},  {"blackman", 7},   {"catmullrom", 8},
    {"quadratic", 9},       {"gaussian", 10}, {"kaiser", 11},
};
inline constexpr int filterNameCount = sizeof filterNameTable / sizeof filterNameTable[0];

// The index of the first row whose name the option text compares equal to (var::cmp, exact case:
// the option text begins with the name, or is a beginning of it); 0 when no row matches.
int getFilterIndex(var& optionText, const FILTER_NAME_TABLE_DEF* table, int rows);

}  // namespace vesmarin
