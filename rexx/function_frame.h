// The calling convention that every working function of the package shares.
//
// A function body receives its arguments by REXX position and a result that starts as the empty
// string; it reports every outcome, success or failure, in that result. The frame writes the result
// once into the interpreter's descriptor and always answers 0 to the interpreter.
#pragma once

#include "platform/rexx/arguments.h"
#include "platform/rexx/rexxapi.h"
#include "var/var.h"

namespace vesmarin {

using FunctionBody = void (*)(const rexxapi::Arguments& args, var& result);

APIRET runFunction(FunctionBody body, ULONG argc, PRXSTRING argv, PRXSTRING retstr);

}  // namespace vesmarin
