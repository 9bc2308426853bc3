// Whole files and buffered streams on a file handle, for the codecs of the image-file library.
// Internal to platform/gbm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gbm {

// ---- Whole buffers on a file handle ------------------------------------------------------------

// Reads exactly `n` bytes from the handle's current offset, retrying after signals and short counts.
// False on a read error or when the file ends before `n` bytes.
bool readFully(int fd, void* buf, std::size_t n);

// Writes all `n` bytes at the handle's current offset, retrying after signals and short counts.
bool writeFully(int fd, const void* buf, std::size_t n);

// The largest file that the readers of the formats decoded from memory (HEIF, AVIF, JPEG XL, WebP)
// read whole: 4 GiB, as much as a RIFF file can hold.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t{1} << 32;

// Reads the whole file behind the handle, from offset 0, into `bytes`, for decoders that work on a
// block of memory. Refuses (GBM_ERR_BAD_SIZE) a file larger than `limit` bytes without reading it.
// GBM_ERR_READ when the handle cannot be read or positioned, GBM_ERR_MEM without memory.
int readWholeFile(int fd, std::uint64_t limit, std::vector<std::uint8_t>& bytes);

// Reads the first `n` bytes of the file behind the handle, or all of a shorter file, into `bytes`.
// GBM_ERR_READ when the handle cannot be read or positioned.
int readFileStart(int fd, std::size_t n, std::vector<std::uint8_t>& bytes);

// Size in bytes of the file behind the handle, or -1 when it cannot be known.
std::int64_t fileSize(int fd);

// True when the file behind the handle holds at least `needed` bytes, the test that a file of
// uncompressed rows holds every row before any is read; also true when its size cannot be known
// (no regular file), where the read itself will tell.
inline bool fileHolds(int fd, std::uint64_t needed) {
  const std::int64_t size = fileSize(fd);
  return size < 0 || static_cast<std::uint64_t>(size) >= needed;
}

// A buffer that a decoder fills at once: its bytes start undefined, and a large one is backed by
// huge pages (os/memory.h), so that filling it costs few page faults.
class LargeBuffer {
 public:
  // False without memory.
  bool allocate(std::size_t n);
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  void release() {
    bytes_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};

// ---- Buffered streams for codecs that parse byte by byte ---------------------------------------

// Bytes that the buffered streams hold.
inline constexpr std::size_t kBlock = 64 * 1024;

// Reads a file through a block buffer, so that byte-wise parsing costs no system call per byte.
// Large reads bypass the buffer.
class InputStream {
 public:
  // Starts reading at byte `offset` of the file.
  InputStream(int fd, std::uint64_t offset);
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next byte, or -1 at the end of the file or after a read error.
  int get() {
    if (pos_ == end_ && !refill()) return -1;
    return buf_[pos_++];
  }
  // Reads exactly `n` bytes; false when the file ends first or reading fails.
  bool read(void* dst, std::size_t n);
  // Skips `n` bytes; false when the file ends first.
  bool skip(std::uint64_t n);
  // Offset in the file of the next byte that get() or read() returns.
  std::uint64_t offset() const { return fileOffset_ - (end_ - pos_); }
  // True once a read failed for another reason than the end of the file.
  bool failed() const { return failed_; }

 private:
  bool refill();

  int fd_;
  std::uint64_t fileOffset_;  // offset of the byte after the buffered ones
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

// Writes a file through a block buffer. Errors are sticky: after the first failed write every
// further call does nothing and flush() answers false.
class OutputStream {
 public:
  explicit OutputStream(int fd);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void put(std::uint8_t byte) {
    if (pos_ == kBlock) drain();
    buf_[pos_++] = byte;
  }
  void write(const void* src, std::size_t n);
  void putLe16(std::uint16_t v);
  void putLe32(std::uint32_t v);
  // Writes what is buffered; true when every byte so far reached the file.
  bool flush();

 private:
  void drain();

  int fd_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace gbm
