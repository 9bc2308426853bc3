// The filter names of tiloReSize's option string and the scaler filters they stand for.
#pragma once

#include "platform/gbmhelp/gbmscale.h"
#include "var/var.h"

namespace vesmarin {

struct FILTER_NAME_TABLE_DEF {
  const char* name;
  ScaleFilter id;
};

// Row 0, "nearestneighbor", means the nearest-neighbour scaler: its id (that of the box kernel, the
// first one) is never passed to a filtered scaler. Every other row names the kernel of its id.
inline constexpr FILTER_NAME_TABLE_DEF filterNameTable[] = {
    {"nearestneighbor", ScaleFilter::Box},
    {"bilinear", ScaleFilter::Triangle},
    {"bell", ScaleFilter::Bell},
    {"bspline", ScaleFilter::BSpline},
    {"mitchell", ScaleFilter::Mitchell},
    {"lanczos", ScaleFilter::Lanczos},
    {"blackman", ScaleFilter::Blackman},
    {"catmullrom", ScaleFilter::CatmullRom},
    {"quadratic", ScaleFilter::Quadratic},
    {"gaussian", ScaleFilter::Gaussian},
    {"kaiser", ScaleFilter::Kaiser},
};
inline constexpr int filterNameCount = sizeof filterNameTable / sizeof filterNameTable[0];

// The index of the first row whose name the option text compares equal to (var::cmp, exact case:
// the option text begins with the name, or is a beginning of it); 0 when no row matches.
int getFilterIndex(var& optionText, const FILTER_NAME_TABLE_DEF* table, int rows);

}  // namespace vesmarin
