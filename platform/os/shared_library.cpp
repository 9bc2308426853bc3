#include "platform/os/shared_library.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/os/library_loader.h"

namespace os {

SharedLibrary::SharedLibrary(const char* soname, std::span<const char* const> functions)
    : soname_(soname), names_(functions) {
  void* library = loader::open(soname);
  if (library == nullptr) return;
  std::vector<void*> addresses;
  addresses.reserve(functions.size());
  for (const char* name : functions) {
    void* address = loader::function(library, name);
    if (address == nullptr) {
      loader::close(library);
      return;
    }
    addresses.push_back(address);
  }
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
