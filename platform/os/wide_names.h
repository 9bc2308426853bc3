// Names of files on Windows. The interpreter hands the package bytes in the process's active code
// page (the "ANSI" code page, as every narrow Windows function reads them); the wide-character
// functions that the package calls take UTF-16.
#pragma once

#include <optional>
#include <string>

namespace os {

// `name` in UTF-16; none when its bytes are no text of the active code page.
std::optional<std::wstring> wideName(const char* name);

// `name` back in the active code page (the names made from wideName's answers convert back
// exactly).
std::string narrowName(const std::wstring& name);

// The system's message for the error code `error` (GetLastError), without the line break it ends
// with, in the active code page.
std::string systemMessage(unsigned long error);

}  // namespace os
