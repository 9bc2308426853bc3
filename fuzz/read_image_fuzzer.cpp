// Feeds one input to a reader of the image-file library through its public operations, as the
// package uses them: header, palette and data, for the first and the second image of the file.
// An image that reads is written back with the same format and read again, which puts the
// writer through whatever the reader lets pass.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gbm/gbm.h"

namespace {

// Pixel data beyond this is not allocated: the library accepts up to 4 GiB, which the fuzzer's
// memory limit would report as a failure of its own.
constexpr std::uint64_t kMaxPixelBytes = 1u << 20;

int fileWith(const std::uint8_t* bytes, std::size_t size) {
  int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  while (size > 0) {
    ssize_t put = ::write(fd, bytes, size);
    if (put <= 0) {
      ::close(fd);
      return -1;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return fd;
}

std::uint64_t pixelBytes(const GBM& gbm) {
  return gbmImageBytes(gbm.w, gbm.h, gbm.bpp);
}

// Reads image `options` selects; true with the image in `gbm`, `palette` and `data`.
bool readImage(int fd, int ft, const char* options, GBM& gbm, GBMRGB* palette,
               std::vector<std::uint8_t>& data) {
  if (Gbm_read_header(FUZZ_FILE_NAME, fd, ft, &gbm, options) != 0) return false;
  if (Gbm_read_palette(fd, ft, &gbm, palette) != 0) return false;
  if (pixelBytes(gbm) > kMaxPixelBytes) return false;
  data.assign(pixelBytes(gbm), 0);
  return Gbm_read_data(fd, ft, &gbm, data.data()) == 0;
}

void writeAndReadBack(int ft, const GBM& gbm, const GBMRGB* palette,
                      const std::vector<std::uint8_t>& data) {
  int fd = ::memfd_create("fuzz-output", MFD_CLOEXEC);
  if (fd < 0) return;
  if (Gbm_write(FUZZ_FILE_NAME, fd, ft, &gbm, palette, data.data(), "") == 0) {
    GBM again{};
    GBMRGB againPalette[256];
    std::vector<std::uint8_t> againData;
    readImage(fd, ft, "", again, againPalette, againData);
  }
  Gbm_io_close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  int ft = 0;
  if (Gbm_guess_filetype(FUZZ_FILE_NAME, &ft) != 0) return 0;
  int fd = fileWith(bytes, size);
  if (fd < 0) return 0;
  Gbm_init();
  for (const char* options : {"", "index=1"}) {
    GBM gbm{};
    GBMRGB palette[256] = {};
    std::vector<std::uint8_t> data;
    if (readImage(fd, ft, options, gbm, palette, data)) writeAndReadBack(ft, gbm, palette, data);
  }
  Gbm_io_close(fd);
  Gbm_deinit();
  return 0;
}
