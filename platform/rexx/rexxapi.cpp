/*
 * Passes registrations, result blocks and argument descriptors between the interpreter's C
 * interface and plain C++ types.
 */
#include "platform/rexx/rexxapi.h"

namespace rexxapi {

void registerFunction(const char* name) {
  RexxRegisterFunctionDll(name, moduleName, name);
}

void deregisterFunction(const char* name) {
  RexxDeregisterFunction(name);
}

char* allocateResultBlock(std::size_t bytes) {
  // A size beyond ULONG is refused, since the cast would yield a smaller block than the caller
  // fills.
  if (bytes > static_cast<std::size_t>(static_cast<ULONG>(-1))) return nullptr;
  return static_cast<char*>(RexxAllocateMemory(static_cast<ULONG>(bytes)));
}

std::vector<const char*> argumentTexts(ULONG argc, const RXSTRING* argv) {
  std::vector<const char*> texts(argc);
  for (ULONG k = 0; k < argc; ++k) texts[k] = argv[k].strptr;
  return texts;
}

}  // namespace rexxapi
