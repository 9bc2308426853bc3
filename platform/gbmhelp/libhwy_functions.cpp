// libhwy, opened on first use: the functions that HWY_DYNAMIC_DISPATCH calls, forwarded to the
// library. A function called without an entry here leaves the package's link with an undefined
// symbol.
#include "platform/gbmhelp/libhwy_functions.h"

#include <cstdint>
#include <iterator>

#include "hwy/targets.h"
#include "platform/os/shared_library.h"

#define VESMARIN_LIBHWY_FUNCTIONS(F)               \
  F(ChosenTarget&, GetChosenTarget, (), ())        \
  F(std::int64_t, SupportedTargets, (), ())

namespace gbmhelp {
namespace {

enum class LibhwySlot { VESMARIN_LIBHWY_FUNCTIONS(VESMARIN_SHARED_FUNCTION_SLOT) count };
// The functions are C++ ones in namespace hwy: the library knows them by their mangled names.
constexpr const char* kLibhwyNames[] = {"_ZN3hwy15GetChosenTargetEv", "_ZN3hwy16SupportedTargetsEv"};
static_assert(std::size(kLibhwyNames) == static_cast<std::size_t>(LibhwySlot::count));

const os::SharedLibrary& libhwy() {
  static const os::SharedLibrary library(VESMARIN_LIBHWY_SONAME, kLibhwyNames);
  return library;
}

}  // namespace

bool libhwyLoaded() { return libhwy().loaded(); }

}  // namespace gbmhelp

#define VESMARIN_LIBHWY_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(gbmhelp::libhwy, gbmhelp::LibhwySlot, __VA_ARGS__)
namespace hwy {
VESMARIN_LIBHWY_FUNCTIONS(VESMARIN_LIBHWY_FORWARD)
}  // namespace hwy
