// The calling convention that every working function of the package shares.
//
// A function body receives its arguments by REXX position and a result that starts as the empty
// string; it reports every outcome, success or failure, in that result. The frame writes the result
// once into the interpreter's descriptor and always answers 0 to the interpreter.
//
// No exception leaves the frame: the interpreter is written in C and can't be unwound through. A
// body that throws answers, whatever it had put into its result,
//   "8"   for lack of memory: std::bad_alloc, or std::length_error (a size that can't be allocated);
//   "31"  for any other exception (a general failure).
// and traces that answer under the function's name (platform/os/failure.h).
#pragma once

#include "platform/rexx/arguments.h"
#include "platform/rexx/rexxapi.h"
#include "var/var.h"

namespace vesmarin {

namespace frame_result {
inline constexpr const char* noMemory = "8";
inline constexpr const char* generalFailure = "31";
}  // namespace frame_result

using FunctionBody = void (*)(const rexxapi::Arguments& args, var& result);

// `name` is the function's name as the interpreter calls it, for the trace.
APIRET runFunction(const char* name, FunctionBody body, ULONG argc, PRXSTRING argv,
                   PRXSTRING retstr);

}  // namespace vesmarin
