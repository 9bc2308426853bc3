// The SAA REXX function interface of the interpreter (Regina's <rexxsaa.h>), and the few services of
// it that the package uses. This folder is the only place that includes the interpreter's header.
#pragma once

#define INCL_RXFUNC
#include <rexxsaa.h>

#include <cstddef>

// Declares (or, followed by a body, defines) a REXX external function with the handler signature of
// the interface, exported with C linkage.
#define REXX_FUNCTION_HANDLER(fn) \
  extern "C" __attribute__((visibility("default"))) APIRET APIENTRY fn( \
      PCSZ name, ULONG argc, PRXSTRING argv, PCSZ queuename, PRXSTRING retstr)

namespace rexxapi {

// The module name under which the package registers its functions.
inline constexpr const char* moduleName = "VESMARIN";

// Registers `name` as an external function of the package's module, entry point of the same name.
// The interpreter's answer is not examined: a name already registered stays as it is.
void registerFunction(const char* name);

// Removes the registration of `name`; a name that is not registered is ignored.
void deregisterFunction(const char* name);

// A block from the interpreter's result allocator, for results that do not fit the block it supplied.
// Null when the interpreter has no memory.
char* allocateResultBlock(std::size_t bytes);

// The arguments of one call, by REXX position (1-based). An argument is present when the call has at
// least k arguments and the descriptor's pointer is not null; its text ends at the first NUL.
class Arguments {
 public:
  Arguments(ULONG argc, const RXSTRING* argv) : argc_(argc), argv_(argv) {}

  ULONG count() const { return argc_; }
  bool present(ULONG k) const { return k >= 1 && k <= argc_ && argv_[k - 1].strptr != nullptr; }
  // The text of argument k, or null when it is omitted.
  const char* text(ULONG k) const { return present(k) ? argv_[k - 1].strptr : nullptr; }

 private:
  ULONG argc_;
  const RXSTRING* argv_;
};

}  // namespace rexxapi
