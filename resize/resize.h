#pragma once

#include "platform/rexx/rexxapi.h"
#include "var/var.h"

namespace vesmarin {

// tiloReSize( srcfName, tgtfName, w, h, opt, opt_in, opt_out )
void reSize(const rexxapi::Arguments& args, var& result);

}  // namespace vesmarin
