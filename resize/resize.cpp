#include "resize/resize.h"

namespace vesmarin {

void reSize(const rexxapi::Arguments& args, var& result) {
  (void)args;
  (void)result;
}

}  // namespace vesmarin
