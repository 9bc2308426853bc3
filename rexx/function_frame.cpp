#include "rexx/function_frame.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "platform/os/failure.h"

namespace vesmarin {

namespace {

// The frame's own answer for an exception, traced with what it says.
void answerException(const char* name, const char* answer, const char* what, var& result) {
  os::noteFailure("exception: %s", what);
  result.cpy(answer);
  os::traceFailure(name, "", answer);
}

}  // namespace

APIRET runFunction(const char* name, FunctionBody body, ULONG argc, PRXSTRING argv,
                   PRXSTRING retstr) {
  var result;
  os::beginCall();
  try {
    const std::vector<const char*> texts = rexxapi::argumentTexts(argc, argv);
    body(rexxapi::Arguments(texts), result);
  } catch (const std::bad_alloc& e) {
    answerException(name, frame_result::noMemory, e.what(), result);
  } catch (const std::length_error& e) {
    answerException(name, frame_result::noMemory, e.what(), result);
  } catch (const std::exception& e) {
    answerException(name, frame_result::generalFailure, e.what(), result);
  } catch (...) {
    answerException(name, frame_result::generalFailure, "of an unknown type", result);
  }
  result.set(retstr);
  return 0;
}

}  // namespace vesmarin
