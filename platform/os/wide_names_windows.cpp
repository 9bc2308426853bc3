#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/os/wide_names.h"

namespace os {

std::optional<std::wstring> wideName(const char* name) {
  if (name == nullptr) return std::nullopt;
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide.data(), units) != units)
    return std::nullopt;
  wide.pop_back();  // the terminator that the count included
  return wide;
}

std::string narrowName(const std::wstring& name) {
  const int size = static_cast<int>(name.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::string systemMessage(unsigned long error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && std::strchr("\r\n ", text[length - 1]) != nullptr) --length;
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

}  // namespace os
