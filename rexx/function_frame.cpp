#include "rexx/function_frame.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/os/failure.h"

namespace vesmarin {

APIRET runFunction(FunctionBody body, ULONG argc, PRXSTRING argv, PRXSTRING retstr) {
  var result;
  os::beginCall();
  try {
    const std::vector<const char*> texts = rexxapi::argumentTexts(argc, argv);
    body(rexxapi::Arguments(texts), result);
  } catch (const std::bad_alloc&) {
    result.cpy(frame_result::noMemory);
  } catch (const std::length_error&) {
    result.cpy(frame_result::noMemory);
  } catch (...) {
    result.cpy(frame_result::generalFailure);
  }
  result.set(retstr);
  return 0;
}

}  // namespace vesmarin
