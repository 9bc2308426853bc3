#include "rexx/version.h"

namespace vesmarin {

void versionQuery(const rexxapi::Arguments& args, var& result) {
  (void)args;
  (void)result;
}

}  // namespace vesmarin
