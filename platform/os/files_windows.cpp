// Files on Windows: the existence test and the replacement file through the wide-character API,
// with names converted from the active code page (wide_names.h).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <random>
#include <string>

#include "platform/os/failure.h"
#include "platform/os/files.h"
#include "platform/os/wide_names.h"

namespace os {

namespace {

// The folder part of a name, with its separator ("" for a name in the current folder): Windows
// takes both slashes, and "C:name" lies in the current folder of drive C.
std::wstring folderOf(const std::wstring& name) {
  const auto end = name.find_last_of(L"\\/:");
  return end == std::wstring::npos ? std::wstring() : name.substr(0, end + 1);
}

// The name completed with the current folder (and drive), as the calls that move files want it:
// ReplaceFileW of Wine, for one, takes no relative names. The name itself when that fails.
std::wstring fullName(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

std::wstring randomSuffix() {
  static constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device entropy;
  std::wstring suffix;
  for (int i = 0; i < 12; ++i) suffix += digits[entropy() % (sizeof digits / sizeof *digits - 1)];
  return suffix;
}

// Creates a new file in `folder` that no other file has the name of, shared with nobody; answers
// its handle or INVALID_HANDLE_VALUE.
HANDLE createUniqueFile(const std::wstring& folder, std::wstring& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + L".vesmarin-" + randomSuffix() + L".tmp";
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

void noteSystemFailure(const char* name, const char* step) {
  const DWORD error = GetLastError();
  noteFailure("%s: %s%s", name, step, systemMessage(error).c_str());
}

// Puts the complete temporary file in the place of `replaced`. An existing file is replaced with
// ReplaceFileW, which gives the new file the old one's attributes, security descriptor and
// streams and leaves the old file as it was when it fails (as when another program has it open);
// a missing one is created by renaming.
bool putInPlace(const std::wstring& temp, const std::wstring& replaced) {
  if (GetFileAttributesW(replaced.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return ReplaceFileW(replaced.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr) != 0;
  }
  return MoveFileExW(temp.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void deleteFile(const std::string& name) {
  if (const auto wide = wideName(name.c_str())) DeleteFileW(wide->c_str());
}

}  // namespace

bool isReadableFile(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const auto wide = wideName(name);
  if (!wide) return false;
  // Only a file on a disk: a device name such as CON or a pipe is never taken for one.
  HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &information) != 0 &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  return regular;
}

// Windows ends no process for a write past a size limit: a failed write answers as any other.
FileSizeSignalBlock::FileSizeSignalBlock() = default;
FileSizeSignalBlock::~FileSizeSignalBlock() = default;

// The names are kept in the active code page, completed with the current folder; the temporary
// file's is made in UTF-16 from the folder of the final name and converted back, since in a code
// page of two-byte characters a byte of a backslash's value may be half of a character.
ReplacementFile::ReplacementFile(const char* finalName) {
  if (finalName == nullptr || *finalName == '\0') return;
  const auto given = wideName(finalName);
  if (!given) {
    noteFailure("%s: the name is no text of the active code page", finalName);
    return;
  }
  const std::wstring replaced = fullName(*given);
  replacedName_ = narrowName(replaced);
  const DWORD attributes = GetFileAttributesW(replaced.c_str());
  constexpr DWORD kNotReplaceable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotReplaceable)) {
    noteFailure("%s: %s", replacedName_.c_str(),
                (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder" : "a read-only file");
    return;
  }
  std::wstring temp;
  HANDLE file = createUniqueFile(folderOf(replaced), temp);
  if (file == INVALID_HANDLE_VALUE) {
    noteSystemFailure(replacedName_.c_str(), "no temporary file beside it: ");
    return;
  }
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    noteFailure("%s: no descriptor for the temporary file", replacedName_.c_str());
    return;
  }
  tempName_ = narrowName(temp);
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (fd_ < 0) return;
  _close(fd_);
  deleteFile(tempName_);
  fd_ = -1;
}

bool ReplacementFile::commit() {
  if (fd_ < 0) return false;
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  if (FlushFileBuffers(file) == 0) {
    noteSystemFailure(replacedName_.c_str(), "the temporary file: ");
    discard();
    return false;
  }
  const bool closed = _close(fd_) == 0;
  fd_ = -1;
  const auto replaced = wideName(replacedName_.c_str());
  const auto temp = wideName(tempName_.c_str());
  if (!closed || !replaced || !temp || !putInPlace(*temp, *replaced)) {
    noteSystemFailure(replacedName_.c_str(), "");
    deleteFile(tempName_);
    return false;
  }
  return true;
}

}  // namespace os
