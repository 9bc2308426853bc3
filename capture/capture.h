#pragma once

#include "platform/rexx/rexxapi.h"
#include "var/var.h"

namespace vesmarin {

// tiloCapture( window, [area | left, bottom, right, top], target )
void capture(const rexxapi::Arguments& args, var& result);

}  // namespace vesmarin
