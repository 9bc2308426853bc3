// The package's REXX functions: each name is both the REXX function name and the exported entry
// point. tiloLoadFuncs registers them all in this order; tiloDropFuncs removes them all.
#pragma once

namespace vesmarin {

inline constexpr const char* functionTable[] = {
    "tiloLoadFuncs", "tiloDropFuncs", "tiloVersion", "tiloReSize", "tiloCapture",
};

}  // namespace vesmarin
