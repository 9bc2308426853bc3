// Checks shared by the tests of the library-backed formats (PNG, JPEG, TIFF, GIF, WebP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gbm/codec.h"
#include "tests/gbm/image_support.h"

namespace gbmtest {

inline std::string fixture(const std::string& name) { return "fixtures/" + name; }

gbm::ImageFacts factsOf(const Image& image);

// toRgba8, with alpha 0 for the pels that hold the image's transparent index: the form in which
// other programs report a palette image with a transparent colour.
std::vector<std::uint8_t> rgbaWithTransparency(const Image& image);

// The largest difference between two equally long sample vectors; -1 when their sizes differ.
int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The file at `path`, which the library wrote from `image`, decodes in ImageMagick to the same pels
// (16-bit samples for 48 and 64 bpp, else 8-bit RGBA).
void expectMagickReadsTheSamePels(const std::string& path, const Image& image);

// Every cut of the file short of its end is read with a non-zero code, and nothing is printed
// (unless `codecPrints`: Debian's libjxl writes its failures to the standard error stream).
// `cuts` are lengths to try; lengths past the file are skipped.
void expectCutsFail(const std::string& path, const std::vector<std::size_t>& cuts,
                    bool codecPrints = false);

// The file at `path` as a decoding program writes it to a PNG file (`<tool> <path> <png>`, such as
// heif-convert, avifdec or djxl) and ImageMagick reads that: in the form of toRgba8, or of
// toRgb16 when `image` is of 48 or 64 bpp. Empty when the program fails.
struct Pels {
  std::vector<std::uint8_t> rgba8;
  std::vector<std::uint16_t> rgb16;
};
Pels toolPels(const std::string& tool, const std::string& path, const Image& like);
// The pels of an image in the same form.
Pels pelsOf(const Image& image);
// The largest difference between the pels and the image's, on the scale of its samples (-1 when
// the sizes differ).
int pelDifference(const Pels& pels, const Image& image);

// Reads the fixture into `image`, expecting success and the given size and depth.
void expectReads(const std::string& file, int w, int h, int bpp, Image& image);

// 40 by 30 pels of smooth ramps of 24 or 32 bpp (alpha falling from left to right), which lossy
// codecs keep closely.
Image smoothRamps(int bpp);

// The sizes of the files that the image gives as `extension` with each option text, in turn.
std::vector<std::size_t> writtenSizes(const Image& image, const std::string& extension,
                                      const std::vector<const char*>& options);
// Each option text makes the write fail with GBM_ERR_BAD_OPTION.
void expectOptionsRefused(const Image& image, const std::string& extension,
                          const std::vector<const char*>& options);

// The image written as `extension` and read back.
Image roundTrip(const Image& image, const std::string& extension, const char* options = "");

// A palette of 2^bpp gray levels from black to white, the rest black.
void useGrayRamp(Image& image);

}  // namespace gbmtest
