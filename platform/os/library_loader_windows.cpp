// Shared libraries on Windows: a DLL beside the package's own is preferred, so that the DLLs of an
// unpacked package find each other wherever its folder is; otherwise the system's search order
// (the program's folder, the system folders, the current folder, PATH) finds it.
#include <windows.h>

#include <string>

#include "platform/os/library_loader.h"

namespace os::loader {

namespace {

// The folder of the DLL that holds this code, with its final backslash; "" when unknown.
std::wstring packageFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&packageFolder), &self))
    return {};
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The DLL's name is ASCII (the build names it, cmake/LoadedOnUse.cmake).
HMODULE openLibrary(const char* name) {
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const std::wstring folder = packageFolder();
  if (!folder.empty()) {
    // With the altered search path, the DLLs it depends on come from its own folder first too.
    const std::wstring beside = folder + wide;
    if (HMODULE module = LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
      return module;
  }
  return LoadLibraryExW(wide.c_str(), nullptr, 0);
}

}  // namespace

void* open(const char* name) {
  // No message box for a DLL that is missing or damaged: the format answers as unsupported.
  const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = openLibrary(name);
  SetErrorMode(errorMode);
  return module;
}

void* function(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace os::loader
