#include "platform/gbm/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/os/failure.h"

namespace gbm {

namespace {

// One read() that retries after signals: the count read, 0 at the end, -1 on error.
ssize_t readSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    // errno means something only after a negative result; a successful read leaves an older value
    // there.
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

bool readFully(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (n > 0) {
    ssize_t got = readSome(fd, p, n);
    // A count of 0 is the end of the file, which here comes before the `n` bytes are complete.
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
  // A pipe or terminal has no st_size that tells its length, so it gets -1, which the callers
  // below turn into failure.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int readWholeFile(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  std::int64_t size = fileSize(fd);
  if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return GBM_ERR_READ;
  // Checked before the resize, so that an oversized file costs no memory.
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

// Overwrites the buffer from its start, so it may be called only once pos_ has reached end_. At
// the end of the file both stay equal, and the next get() comes here again.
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
  // With 10 bytes buffered, a request for 70000 takes those 10 first; the remaining 69990 exceed
  // kBlock and bypass the buffer.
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
    // pos_ is 0 after a refill, so end_ is the count available; a short refill just means another
    // round.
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
  // lseek accepts offsets beyond the end of the file, so only the size can reveal a skip that goes
  // too far. Ending exactly at the end is allowed.
  std::int64_t size = fileSize(fd_);
  if (failed_ || size < 0 || fileOffset_ + n > static_cast<std::uint64_t>(size)) return false;
  fileOffset_ += n;
  failed_ = ::lseek(fd_, static_cast<off_t>(fileOffset_), SEEK_SET) < 0;
  return !failed_;
}

OutputStream::OutputStream(int fd) : fd_(fd), buf_(new std::uint8_t[kBlock]) {}

void OutputStream::drain() {
  if (!failed_ && pos_ > 0) failed_ = !writeFully(fd_, buf_.get(), pos_);
  // Reset even after a failure: put() and write() then still find room and never index past the
  // buffer.
  pos_ = 0;
}

void OutputStream::write(const void* src, std::size_t n) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (n >= kBlock) {
    // Earlier bytes must reach the file before the large block that bypasses the buffer.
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

void widen2To4(const std::uint8_t* src, std::uint8_t* dst, std::int64_t w) {
  for (std::int64_t x = 0; x < w; x += 2) {
    // x % 4 is 0 or 2 here, so the shift is 6 or 2 and each source byte gives two output bytes:
    // 0x1B (pels 0, 1, 2, 3) becomes 0x01, 0x23.
    int shift = 6 - 2 * static_cast<int>(x % 4);
    std::uint8_t hi = (src[x / 4] >> shift) & 3;
    std::uint8_t lo = x + 1 < w ? (src[x / 4] >> (shift - 2)) & 3 : 0;
    dst[x / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
}

int highestIndex(const std::uint8_t* row, std::int64_t w, int bpp) {
  const std::int64_t wholeBytes = w * bpp / 8;
  int highest = 0;
  // Whole bytes give up their highest pel in one step; the pels of a last, partial byte one by one.
  for (std::int64_t i = 0; i < wholeBytes; ++i) {
    const std::uint8_t b = row[i];
    switch (bpp) {
      case 8: highest = std::max<int>(highest, b); break;
      case 4: highest = std::max({highest, b >> 4, b & 0x0F}); break;
      default: highest = std::max(highest, b != 0 ? 1 : 0);
    }
  }
  // Five pels of 4 bpp fill 20 bits: two whole bytes cover pels 0 to 3, and this loop starts at 2
  // * 8 / 4 = 4.
  for (std::int64_t x = wholeBytes * 8 / bpp; x < w; ++x) {
    highest = std::max<int>(highest, gbmPackedIndex(row, x, bpp));
  }
  return highest;
}

namespace {
std::uint8_t rampLevel(int i, int n) {
  // Adding half the divisor rounds to nearest: for n = 8, entry 2 is (510 + 3) / 7 = 73, where
  // plain division gives 72. An `n` of 1 would divide by zero.
  return static_cast<std::uint8_t>((i * 255 + (n - 1) / 2) / (n - 1));
}
}  // namespace

bool isGrayRamp(const GBMRGB* palette, int n) {
  if (n < 2) return false;
  for (int i = 0; i < n; ++i) {
    std::uint8_t v = rampLevel(i, n);
    if (palette[i].r != v || palette[i].g != v || palette[i].b != v) return false;
  }
  return true;
}

void fillGrayRamp(GBMRGB* palette, int n) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t v = rampLevel(i, n);
    palette[i] = GBMRGB{v, v, v};
  }
}

UsedEntries usedEntries(const GBM& gbm, const std::uint8_t* data) {
  UsedEntries used{};
  const std::uint64_t stride = gbmRowStride(gbm.w, gbm.bpp);
  // Widened before multiplying, so that a large width times the depth does not overflow 32 bits.
  const std::int64_t wholeBytes = std::int64_t{gbm.w} * gbm.bpp / 8;
  for (std::int64_t y = 0; y < gbm.h; ++y) {
    const std::uint8_t* row = rowAt(data, stride, y);
    // Whole bytes mark their pels in one step; the pels of a last, partial byte one by one.
    for (std::int64_t i = 0; i < wholeBytes; ++i) {
      const std::uint8_t b = row[i];
      switch (gbm.bpp) {
        case 8: used[b] = true; break;
        case 4: used[b >> 4] = used[b & 0x0F] = true; break;
        default:
          // Two separate tests, since a byte of eight 1-bit pels can hold both indices: 0x00 marks
          // only entry 0, 0xFF only entry 1, anything else both.
          if (b != 0) used[1] = true;
          if (b != 0xFF) used[0] = true;
      }
    }
    for (std::int64_t x = wholeBytes * 8 / gbm.bpp; x < gbm.w; ++x) {
      used[gbmPackedIndex(row, x, gbm.bpp)] = true;
    }
  }
  return used;
}

bool isGrayWhereUsed(const GBMRGB* palette, const UsedEntries& used) {
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] && !gbmIsGrayPalette(palette + i, 1)) return false;
  }
  return true;
}

}  // namespace gbm
