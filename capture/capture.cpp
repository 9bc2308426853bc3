#include "capture/capture.h"

namespace vesmarin {

void capture(const rexxapi::Arguments& args, var& result) {
  (void)args;
  (void)result;
}

}  // namespace vesmarin
