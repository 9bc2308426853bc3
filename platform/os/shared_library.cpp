/*
 * Resolves a fixed list of functions from a library opened at run time, all or nothing, and hands
 * out their addresses by position in that list.
 */
#include "platform/os/shared_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace os {

SharedLibrary::SharedLibrary(const char* soname, std::span<const char* const> functions)
    : soname_(soname), names_(functions) {
  // Local binding keeps the library's symbols from resolving anything else in the interpreter.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return;
  std::vector<void*> addresses;
  addresses.reserve(functions.size());
  for (const char* name : functions) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
      dlclose(handle);
      return;
    }
    addresses.push_back(address);
  }
  // Stored only once the whole list has resolved, so after a partial failure function() aborts
  // with a message instead of indexing a short vector.
  addresses_ = std::move(addresses);
  loaded_ = true;
}

void* SharedLibrary::function(std::size_t index) const {
  if (!loaded()) {
    std::fprintf(stderr, "vesmarin: %s called, but %s did not load\n", names_[index], soname_);
    std::abort();
  }
  return addresses_[index];
}

}  // namespace os
