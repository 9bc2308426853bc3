// The five exported entry points of libvesmarin.so.
//
//   call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
//   call tiloLoadFuncs        -- registers every function below; result ''
//   say tiloVersion()         -- 'Vesmarin: version 1.02, GBM: version ...'
//   rc = tiloReSize('in.png', 'out.jpg', 320, , 'lanczos aspect')
//   rc = tiloCapture('DESKTOP', 'screen.png')
//   call tiloDropFuncs        -- removes every registration, its own and tiloLoadFuncs' included
#include "capture/capture.h"
#include "resize/resize.h"
#include "rexx/function_frame.h"
#include "rexx/function_table.h"
#include "rexx/version.h"

using vesmarin::functionTable;
using vesmarin::runFunction;

REXX_FUNCTION_HANDLER(tiloLoadFuncs) {
  (void)name, (void)argc, (void)argv, (void)queuename;
  retstr->strlength = 0;
  for (const char* fn : functionTable) rexxapi::registerFunction(fn);
  return 0;
}

REXX_FUNCTION_HANDLER(tiloDropFuncs) {
  (void)name, (void)argc, (void)argv, (void)queuename;
  retstr->strlength = 0;
  for (const char* fn : functionTable) rexxapi::deregisterFunction(fn);
  return 0;
}

REXX_FUNCTION_HANDLER(tiloVersion) {
  (void)queuename;
  return runFunction(name, vesmarin::versionQuery, argc, argv, retstr);
}

REXX_FUNCTION_HANDLER(tiloReSize) {
  (void)queuename;
  return runFunction(name, vesmarin::reSize, argc, argv, retstr);
}

REXX_FUNCTION_HANDLER(tiloCapture) {
  (void)queuename;
  return runFunction(name, vesmarin::capture, argc, argv, retstr);
}
