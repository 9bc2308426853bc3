#pragma once

#include "platform/rexx/arguments.h"
#include "var/var.h"

namespace vesmarin {

// tiloVersion( [options] )
//   no arguments:             'Vesmarin: version 1.02, GBM: version ' and the image library's version
//   a word beginning R or r:  '1.02'
//   else a word beginning G:  the image library's version alone, e.g. '1.76'
//   any other call:           ''
void versionQuery(const rexxapi::Arguments& args, var& result);

}  // namespace vesmarin
