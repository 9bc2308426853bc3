#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/os/windows_posix.h"

namespace {

// One call of ReadFile or WriteFile moves at most 4 GiB less one byte.
constexpr size_t kMaxTransfer = 0x7FFFF000;

OVERLAPPED at(off_t offset) {
  OVERLAPPED position{};
  const auto value = static_cast<std::uint64_t>(offset);
  position.Offset = static_cast<DWORD>(value);
  position.OffsetHigh = static_cast<DWORD>(value >> 32);
  return position;
}

// ReadFile and WriteFile at an offset move the file's position too, which the descriptor's read()
// and write() go on from; pread and pwrite must leave it. They put it back, one at a time, since
// another thread's call in between would see the moved position and restore that.
std::mutex positionLock;

class PositionKept {
 public:
  explicit PositionKept(HANDLE file) : file_(file), lock_(positionLock) {
    kept_ = SetFilePointerEx(file_, LARGE_INTEGER{}, &position_, FILE_CURRENT) != 0;
  }
  ~PositionKept() {
    if (kept_) SetFilePointerEx(file_, position_, nullptr, FILE_BEGIN);
  }
  PositionKept(const PositionKept&) = delete;
  PositionKept& operator=(const PositionKept&) = delete;

 private:
  HANDLE file_;
  std::lock_guard<std::mutex> lock_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

HANDLE handleOf(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// One ReadFile or WriteFile at `offset`, by `transfer`, which answers whether it succeeded.
template <class Transfer>
ssize_t transferAt(int fd, size_t bytes, off_t offset, const Transfer& transfer) {
  HANDLE file = handleOf(fd);
  if (file == INVALID_HANDLE_VALUE || offset < 0) {
    errno = EBADF;
    return -1;
  }
  const PositionKept kept(file);
  OVERLAPPED position = at(offset);
  DWORD done = 0;
  const DWORD want = static_cast<DWORD>(bytes < kMaxTransfer ? bytes : kMaxTransfer);
  if (!transfer(file, want, &done, &position)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = error == ERROR_DISK_FULL ? ENOSPC : EIO;
    return -1;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
  return transferAt(fd, bytes, offset,
                    [buffer](HANDLE file, DWORD want, DWORD* done, OVERLAPPED* at) {
                      return ReadFile(file, buffer, want, done, at) != 0;
                    });
}

ssize_t pwrite(int fd, const void* buffer, size_t bytes, off_t offset) {
  return transferAt(fd, bytes, offset,
                    [buffer](HANDLE file, DWORD want, DWORD* done, OVERLAPPED* at) {
                      return WriteFile(file, buffer, want, done, at) != 0;
                    });
}
