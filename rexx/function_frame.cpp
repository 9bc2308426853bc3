#include "rexx/function_frame.h"

#include <new>
#include <vector>

namespace vesmarin {

APIRET runFunction(FunctionBody body, ULONG argc, PRXSTRING argv, PRXSTRING retstr) {
  var result;
  // An exception must never unwind into the interpreter, which is written in C. The standard
  // library throws only for lack of memory, which the package reports as "8".
  try {
    const std::vector<const char*> texts = rexxapi::argumentTexts(argc, argv);
    body(rexxapi::Arguments(texts), result);
  } catch (const std::bad_alloc&) {
    result.cpy("8");
  }
  result.set(retstr);
  return 0;
}

}  // namespace vesmarin
