#include "platform/gbm/io/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/gbm/gbm.h"
#include "platform/gbm/io/byte_order.h"
#include "platform/os/failure.h"
#include "platform/os/memory.h"

namespace gbm {

namespace {

// One read() that retries after signals: the count read, 0 at the end, -1 on error.
ssize_t readSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

bool readFully(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (n > 0) {
    ssize_t got = readSome(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeFully(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(buf);
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      os::noteFailure("writing the file: %s", put < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

std::int64_t fileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool LargeBuffer::allocate(std::size_t n) {
  bytes_.reset(new (std::nothrow) std::uint8_t[n]);
  size_ = bytes_ ? n : 0;
  if (bytes_) os::adviseHugePages(bytes_.get(), n);
  return bytes_ != nullptr;
}

int readWholeFile(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  std::int64_t size = fileSize(fd);
  if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return GBM_ERR_READ;
  if (static_cast<std::uint64_t>(size) > limit) return GBM_ERR_BAD_SIZE;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return GBM_ERR_MEM;
  }
  return readFully(fd, bytes.data(), bytes.size()) ? GBM_ERR_OK : GBM_ERR_READ;
}

int readFileStart(int fd, std::size_t n, std::vector<std::uint8_t>& bytes) {
  std::int64_t size = fileSize(fd);
  if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return GBM_ERR_READ;
  bytes.resize(std::min(n, static_cast<std::size_t>(size)));
  return readFully(fd, bytes.data(), bytes.size()) ? GBM_ERR_OK : GBM_ERR_READ;
}

InputStream::InputStream(int fd, std::uint64_t offset)
    : fd_(fd), fileOffset_(offset), buf_(new std::uint8_t[kBlock]) {
  failed_ = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0;
}

bool InputStream::refill() {
  if (failed_) return false;
  ssize_t got = readSome(fd_, buf_.get(), kBlock);
  if (got < 0) failed_ = true;
  if (got <= 0) return false;
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  fileOffset_ += static_cast<std::uint64_t>(got);
  return true;
}

bool InputStream::read(void* dst, std::size_t n) {
  if (n == 0) return true;  // `dst` may then be null, which memcpy must not see
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t buffered = std::min(n, end_ - pos_);
  std::memcpy(out, buf_.get() + pos_, buffered);
  pos_ += buffered;
  out += buffered;
  n -= buffered;
  if (n == 0) return true;
  if (failed_) return false;
  if (n >= kBlock) {
    // The buffer is empty here; a large block goes straight to its destination.
    if (!readFully(fd_, out, n)) return false;
    fileOffset_ += n;
    return true;
  }
  while (n > 0) {
    if (!refill()) return false;
    std::size_t part = std::min(n, end_);
    std::memcpy(out, buf_.get(), part);
    pos_ = part;
    out += part;
    n -= part;
  }
  return true;
}

bool InputStream::skip(std::uint64_t n) {
  std::uint64_t buffered = std::min<std::uint64_t>(n, end_ - pos_);
  pos_ += buffered;
  n -= buffered;
  if (n == 0) return true;
  std::int64_t size = fileSize(fd_);
  if (failed_ || size < 0 || fileOffset_ + n > static_cast<std::uint64_t>(size)) return false;
  fileOffset_ += n;
  failed_ = ::lseek(fd_, static_cast<off_t>(fileOffset_), SEEK_SET) < 0;
  return !failed_;
}

OutputStream::OutputStream(int fd) : fd_(fd), buf_(new std::uint8_t[kBlock]) {}

void OutputStream::drain() {
  if (!failed_ && pos_ > 0) failed_ = !writeFully(fd_, buf_.get(), pos_);
  pos_ = 0;
}

void OutputStream::write(const void* src, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (n >= kBlock) {
    drain();
    if (!failed_) failed_ = !writeFully(fd_, in, n);
    return;
  }
  while (n > 0) {
    if (pos_ == kBlock) drain();
    std::size_t part = std::min(n, kBlock - pos_);
    std::memcpy(buf_.get() + pos_, in, part);
    pos_ += part;
    in += part;
    n -= part;
  }
}

void OutputStream::putLe16(std::uint16_t v) {
  std::uint8_t b[2];
  storeLe16(b, v);
  write(b, sizeof b);
}

void OutputStream::putLe32(std::uint32_t v) {
  std::uint8_t b[4];
  storeLe32(b, v);
  write(b, sizeof b);
}

bool OutputStream::flush() {
  drain();
  return !failed_;
}

}  // namespace gbm
