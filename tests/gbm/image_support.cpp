#include "tests/gbm/image_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/gbmhelp/gbmfile.h"

namespace gbmtest {

std::uint64_t Image::stride() const {
  return gbmRowStride(gbm.w, gbm.bpp);
}

Image blankImage(int w, int h, int bpp) {
  Image image;
  image.gbm.w = w;
  image.gbm.h = h;
  image.gbm.bpp = bpp;
  // The stride is computed from gbm, so width, height and depth must be set before this.
  image.data.assign(image.stride() * h, 0);
  return image;
}

// The same arguments give the same image, since palette and pels are drawn in a fixed order from
// one xorshift generator. Adding 1 to the seed keeps seed 0 from giving state 0, which xorshift
// never leaves.
Image patternImage(int w, int h, int bpp, unsigned seed) {
  Image image = blankImage(w, h, bpp);
  std::uint32_t state = 0x9E3779B9u * (seed + 1);
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  if (bpp <= 8) {
    for (int i = 0; i < (1 << bpp); ++i) {
      std::uint32_t v = next();
      image.palette[i] = GBMRGB{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                static_cast<std::uint8_t>(v >> 16)};
    }
  }
  // Bytes that hold pels, without the row padding, and the unused low bits of the last one. 23
  // pels at 4 bits are 92 bits: 12 bytes with 4 spare bits, so the mask below is 0xF0 and those
  // bits stay zero.
  const std::uint64_t used = (static_cast<std::uint64_t>(w) * bpp + 7) / 8;
  const int spare = static_cast<int>(used * 8 - static_cast<std::uint64_t>(w) * bpp);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* r = image.row(y);
    for (std::uint64_t i = 0; i < used; ++i) r[i] = static_cast<std::uint8_t>(next() >> 7);
    r[used - 1] &= static_cast<std::uint8_t>(0xFF << spare);
  }
  return image;
}

namespace {

// Reads the pels into image.data. The reader writes into a buffer of its own first: marked with
// 0xCD where a test can look at bytes the reader left, untouched where the header claims more
// than a test image ever holds, so that a file whose data falls short of its claim costs only the
// rows its reader writes, as the caller's buffer does in the package.
int readData(gbmhelp::ImageFileReader& reader, Image& image) {
  constexpr std::size_t kMarkedBytes = 64 << 20;
  const std::size_t bytes = image.stride() * image.gbm.h;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
      static_cast<std::uint8_t*>(std::malloc(bytes)), &std::free);
  if (buffer == nullptr) return -1;
  if (bytes <= kMarkedBytes) std::memset(buffer.get(), 0xCD, bytes);
  const int rc = reader.readData(buffer.get());
  if (rc == 0) image.data.assign(buffer.get(), buffer.get() + bytes);
  return rc;
}

}  // namespace

int readImage(const std::string& path, Image& image, const char* options) {
  return readImageReduced(path, 0, 0, image, options);
}

int readImageReduced(const std::string& path, std::int32_t minW, std::int32_t minH, Image& image,
                     const char* options) {
  gbmhelp::ImageFileReader reader(image.gbm, image.palette.data());
  int rc = reader.open(path.c_str());
  if (rc == 0) rc = reader.readHeader(options);
  if (rc == 0 && minW > 0) rc = reader.readReduced(minW, minH);
  if (rc == 0) rc = reader.readPalette();
  if (rc == 0) rc = readData(reader, image);
  return rc;
}

int writeImage(const std::string& path, const Image& image, const char* options) {
  int ft = 0;
  if (int rc = Gbm_guess_filetype(path.c_str(), &ft); rc != 0) return rc;
  int fd = Gbm_io_create(path.c_str(), GBM_O_WRONLY);
  if (fd < 0) return -1;
  int rc = Gbm_write(path.c_str(), fd, ft, &image.gbm, image.palette.data(), image.data.data(),
                     options);
  Gbm_io_close(fd);
  return rc;
}

// Takes depths up to 8 bits through the palette, and 24 and 32 directly; alpha is 255 except at
// 32.
std::vector<std::uint8_t> toRgba8(const Image& image) {
  const int w = image.gbm.w, h = image.gbm.h, bpp = image.gbm.bpp;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(w) * h * 4);
  for (int y = h - 1; y >= 0; --y) {
    const std::uint8_t* r = image.row(y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t b, g, red, a = 255;
      if (bpp <= 8) {
        int perByte = 8 / bpp;
        // The leftmost pel sits in the highest bits. At 4 bits, x = 1 gives a shift of 8 - 4 * 2 =
        // 0, the low half of byte 0; x = 2 gives a shift of 4 in byte 1.
        int index = r[x / perByte] >> (8 - bpp * (1 + x % perByte)) & ((1 << bpp) - 1);
        const GBMRGB& c = image.palette[index];
        b = c.b, g = c.g, red = c.r;
      } else {
        const std::uint8_t* p = r + x * (bpp / 8);
        b = p[0], g = p[1], red = p[2];
        if (bpp == 32) a = p[3];
      }
      out.insert(out.end(), {red, g, b, a});
    }
  }
  return out;
}

// For 48 and 64 bits per pel only: 3 or 4 channels, with alpha added in the second case, matching
// magickRgb16 with alpha set.
std::vector<std::uint16_t> toRgb16(const Image& image) {
  const int w = image.gbm.w, h = image.gbm.h, channels = image.gbm.bpp / 16;
  std::vector<std::uint16_t> out;
  for (int y = h - 1; y >= 0; --y) {
    const auto* r = reinterpret_cast<const std::uint16_t*>(image.row(y));
    for (int x = 0; x < w; ++x) {
      const std::uint16_t* p = r + x * channels;
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (channels == 4) out.push_back(p[3]);
    }
  }
  return out;
}

namespace {
std::vector<std::uint8_t> commandBytes(const std::string& command) {
  std::vector<std::uint8_t> bytes;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  std::uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  // Output of a command that failed is dropped, so a partial decoding is never compared as if it
  // were whole.
  if (::pclose(pipe) != 0) bytes.clear();
  return bytes;
}
}  // namespace

std::vector<std::uint8_t> magickRgba8(const std::string& path) {
  return commandBytes("convert '" + path + "' -depth 8 rgba:- 2>/dev/null");
}

std::vector<std::uint8_t> pillowRgba8(const std::string& path, int frame, bool upright) {
  return commandBytes(
      "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageOps; "
      "im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2])); "
      "im = ImageOps.exif_transpose(im) if sys.argv[3] == '1' else im; "
      "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\" '" +
      path + "' " + std::to_string(frame) + (upright ? " 1" : " 0") + " 2>/dev/null");
}

// The command must write an image to its standard output in a format convert recognises by
// content. The shell reports the status of the last command in the pipe, here convert.
std::vector<std::uint8_t> pipedRgba8(const std::string& command) {
  return commandBytes(command + " 2>/dev/null | convert - -depth 8 rgba:- 2>/dev/null");
}

std::vector<std::uint16_t> magickRgb16(const std::string& path, bool alpha) {
  std::vector<std::uint8_t> bytes =
      commandBytes("convert '" + path + "' -depth 16 -endian LSB " + (alpha ? "rgba" : "rgb") +
                   ":- 2>/dev/null");
  std::vector<std::uint16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first, as -endian LSB asks: 0x34, 0x12 gives 0x1234.
    samples[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

// Returns the raw status from std::system, not a decoded exit code; 0 means success.
int run(const std::string& command) { return std::system(command.c_str()); }

std::string output(const std::string& command) {
  std::vector<std::uint8_t> bytes = commandBytes(command);
  return std::string(bytes.begin(), bytes.end());
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gbmtest.XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so pattern then holds the real path. An
  // empty dir_ marks failure and keeps the destructor from removing anything.
  dir_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

// Compares size, depth and pel bits but not palettes. Row padding and spare bits are ignored: a
// row of 92 bits compares 11 whole bytes, then the top 4 bits of the next.
bool samePels(const Image& a, const Image& b) {
  if (a.gbm.w != b.gbm.w || a.gbm.h != b.gbm.h || a.gbm.bpp != b.gbm.bpp) return false;
  const std::uint64_t bits = static_cast<std::uint64_t>(a.gbm.w) * a.gbm.bpp;
  for (int y = 0; y < a.gbm.h; ++y) {
    if (std::memcmp(a.row(y), b.row(y), bits / 8) != 0) return false;
    if (bits % 8 != 0) {
      std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
      if ((a.row(y)[bits / 8] & mask) != (b.row(y)[bits / 8] & mask)) return false;
    }
  }
  return true;
}

// The extension chooses the reader, since the file type is guessed from the path. The directory
// goes when this returns; the image keeps its own pels.
int readBytesAs(const std::string& extension, const std::vector<std::uint8_t>& bytes,
                Image& image, const char* options) {
  TempDir dir;
  const std::string path = dir.path("f." + extension);
  writeBytes(path, bytes);
  return readImage(path, image, options);
}

}  // namespace gbmtest
