// The interpreter's services, through the SAA functions the package is linked with (Regina's
// library; in an ooRexx process the dynamic loader finds ooRexx's own first, as that process
// loaded them before the package).
#include "platform/rexx/rexxapi.h"

namespace rexxapi {

void registerFunction(const char* name) {
  RexxRegisterFunctionDll(name, moduleName, name);
}

void deregisterFunction(const char* name) {
  RexxDeregisterFunction(name);
}

char* allocateResultBlock(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(static_cast<ULONG>(-1))) return nullptr;
  return static_cast<char*>(RexxAllocateMemory(static_cast<ULONG>(bytes)));
}

}  // namespace rexxapi
