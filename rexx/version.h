#pragma once

#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

// tiloVersion( [options] ), the package's version being the project version of CMakeLists.txt:
//   no arguments:             'Vesmarin: version ', the package's version, ', GBM: version ' and
//                             the image library's version
//   a word beginning R or r:  the package's version, e.g. '1.02'
//   else a word beginning G:  the image library's version alone, e.g. '1.76'
//   any other call:           ''
void versionQuery(const rexxapi::Arguments& args, var& result);

}  // namespace vesmarin
