// The SAA REXX function interface of the interpreter (Regina's <rexxsaa.h>), and the few services of
// it that the package uses. This folder is the only place that includes the interpreter's header.
#pragma once

#define INCL_RXFUNC
#include <rexxsaa.h>

#include <cstddef>
#include <vector>

// Declares (or, followed by a body, defines) a REXX external function with the handler signature of
// the interface, exported with C linkage.
#define REXX_FUNCTION_HANDLER(fn) \
  extern "C" __attribute__((visibility("default"))) APIRET APIENTRY fn( \
      PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queuename, PRXSTRING retstr)

namespace rexxapi {

// The module name under which the package registers its functions: the file's own name, as the
// interpreters open `lib` + name + `.so` (on Windows name + `.dll`). Regina also tries other cases of a name; ooRexx opens it
// exactly as spelled.
inline constexpr const char* moduleName = "vesmarin";

// Registers `name` as an external function of the package's module, entry point of the same name.
// The interpreter's answer is not examined: a name already registered stays as it is.
void registerFunction(const char* name);

// Removes the registration of `name`; a name that is not registered is ignored.
void deregisterFunction(const char* name);

// A block from the interpreter's result allocator, for results that do not fit the block it supplied.
// Null when the interpreter has no memory.
char* allocateResultBlock(std::size_t bytes);

// The texts of a call's argument descriptors, for an Arguments view: the descriptor's pointer, null
// for an argument left out.
std::vector<const char*> argumentTexts(ULONG argc, const RXSTRING* argv);

}  // namespace rexxapi
