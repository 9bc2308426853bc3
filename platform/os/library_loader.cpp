#include <dlfcn.h>

#include "platform/os/library_loader.h"

namespace os::loader {

// Local binding keeps the library's symbols from resolving anything else in the interpreter.
void* open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* function(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace os::loader
