// The interpreter's services on Windows, found in the interpreter that loaded the package. A DLL's
// imports name the DLL they come from, so a package linked with regina.dll would load Regina into
// ooRexx's processes: instead each function is looked up, on first use, in the interpreter DLLs
// already loaded into the process (Regina's regina.dll; ooRexx's rexx.dll and rexxapi.dll).
#include <windows.h>

#include "platform/rexx/rexxapi.h"

namespace rexxapi {

namespace {

template <class Function>
Function* interpreterFunction(const char* name) {
  for (const wchar_t* module : {L"regina.dll", L"rexxapi.dll", L"rexx.dll"}) {
    if (HMODULE loaded = GetModuleHandleW(module)) {
      if (FARPROC address = GetProcAddress(loaded, name))
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
    }
  }
  return nullptr;
}

}  // namespace

void registerFunction(const char* name) {
  static auto* const call =
      interpreterFunction<decltype(RexxRegisterFunctionDll)>("RexxRegisterFunctionDll");
  if (call != nullptr) call(name, moduleName, name);
}

void deregisterFunction(const char* name) {
  static auto* const call =
      interpreterFunction<decltype(RexxDeregisterFunction)>("RexxDeregisterFunction");
  if (call != nullptr) call(name);
}

char* allocateResultBlock(std::size_t bytes) {
  static auto* const call = interpreterFunction<decltype(RexxAllocateMemory)>("RexxAllocateMemory");
  if (call == nullptr || bytes > static_cast<std::size_t>(static_cast<ULONG>(-1))) return nullptr;
  return static_cast<char*>(call(static_cast<ULONG>(bytes)));
}

}  // namespace rexxapi
