#include "platform/rexx/rexxapi.h"

namespace rexxapi {

std::vector<const char*> argumentTexts(ULONG argc, const RXSTRING* argv) {
  std::vector<const char*> texts(argc);
  for (ULONG k = 0; k < argc; ++k) texts[k] = argv[k].strptr;
  return texts;
}

}  // namespace rexxapi
