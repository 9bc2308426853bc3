// The system's loader of shared libraries, under SharedLibrary (shared_library.h): one file per
// system gives these three.
#pragma once

namespace os::loader {

// The library of that name, loaded with every symbol bound now; null when it cannot be loaded.
void* open(const char* name);
// The address of a function of an open library; null when it has none of that name.
void* function(void* library, const char* name);
void close(void* library);

}  // namespace os::loader
