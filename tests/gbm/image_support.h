// Helpers for tests of the image-file library: whole images read and written through the public
// operations, temporary folders, and images decoded by other programs for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gbm/gbm.h"

namespace gbmtest {

struct Image {
  GBM gbm{};
  std::vector<GBMRGB> palette = std::vector<GBMRGB>(256);
  std::vector<std::uint8_t> data;  // in the layout of gbm.h

  std::uint64_t stride() const;
  std::uint8_t* row(int y) { return data.data() + stride() * y; }
  const std::uint8_t* row(int y) const { return data.data() + stride() * y; }
};

// An image of the given size and depth with its data cleared.
Image blankImage(int w, int h, int bpp);
// An image whose pels and palette vary from pel to pel, for round trips; `seed` varies the content.
Image patternImage(int w, int h, int bpp, unsigned seed = 1);

// Reads a whole image through gbmhelp::ImageFileReader: 0 or the first non-zero code.
int readImage(const std::string& path, Image& image, const char* options = "");
// The same with Gbm_read_reduced(minW, minH) after the header; minW 0 leaves it out.
int readImageReduced(const std::string& path, std::int32_t minW, std::int32_t minH, Image& image,
                     const char* options = "");
// Creates the file and writes the image: 0 or the first non-zero code.
int writeImage(const std::string& path, const Image& image, const char* options = "");

// The pels of an image as 8-bit R, G, B, A, top row first, palette images looked up through their
// palette and images without alpha opaque: the form in which other programs' decodings compare.
std::vector<std::uint8_t> toRgba8(const Image& image);
// The pels of a 48 or 64 bpp image as 16-bit R, G, B (and A for 64), top row first.
std::vector<std::uint16_t> toRgb16(const Image& image);

// The same through ImageMagick: `convert <path> -depth 8 rgba:-`. Empty when convert fails.
std::vector<std::uint8_t> magickRgba8(const std::string& path);
// The same through Pillow (/usr/bin/python3): frame `frame` of the file, turned upright by its Exif
// orientation when `upright` (ImageOps.exif_transpose). Empty when Pillow fails.
std::vector<std::uint8_t> pillowRgba8(const std::string& path, int frame = 0, bool upright = false);
// The same for the image that a shell command writes to its standard output.
std::vector<std::uint8_t> pipedRgba8(const std::string& command);
// `convert <path> -depth 16 rgb:-` (or rgba), samples in host order. Empty when convert fails.
std::vector<std::uint16_t> magickRgb16(const std::string& path, bool alpha = false);

// Runs a shell command; its exit status.
int run(const std::string& command);
// The standard output of a shell command.
std::string output(const std::string& command);

std::vector<std::uint8_t> fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Reads `bytes` as a file of the given extension.
int readBytesAs(const std::string& extension, const std::vector<std::uint8_t>& bytes,
                Image& image, const char* options = "");

// A Gbm_init/Gbm_deinit session, as every caller of the library holds one: it keeps the profile,
// Exif and XMP of an image read for the writes that follow.
class Session {
 public:
  Session() { Gbm_init(); }
  ~Session() { Gbm_deinit(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// A folder under the system's temporary folder, removed with its files at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// True when the `used` leading bytes of each row are equal (padding is not compared).
bool samePels(const Image& a, const Image& b);

}  // namespace gbmtest
