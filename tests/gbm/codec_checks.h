// Checks shared by the tests of the image-file formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gbm/codec.h"
#include "tests/gbm/image_support.h"

namespace gbmtest {

inline std::string fixture(const std::string& name) { return "fixtures/" + name; }

// Offset of the first JPEG marker `code` (0xFF, code) in `bytes`; a test failure when there is none.
std::size_t markerAt(const std::vector<std::uint8_t>& bytes, std::uint8_t code);

gbm::ImageFacts factsOf(const Image& image);

// toRgba8, with alpha 0 for the pels that hold the image's transparent index: the form in which
// other programs report a palette image with a transparent colour.
std::vector<std::uint8_t> rgbaWithTransparency(const Image& image);

// The largest difference between two equally long sample vectors; INT_MAX when their sizes differ,
// so that no tolerance lets an empty or misshapen decoding pass.
int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// A program that decodes a file to 8-bit R, G, B, A, top row first (ImageMagick's by default).
using Rgba8Decoder = std::vector<std::uint8_t> (*)(const std::string& path);

// `image` holds the pels that another program decodes from the file at `path`: 16-bit samples
// through ImageMagick for 48 and 64 bpp, else 8-bit RGBA through `decoder`, each sample within
// `tolerance`, with the image's transparent index as alpha 0.
void expectDecodesAlike(const std::string& path, const Image& image, int tolerance = 0,
                        Rgba8Decoder decoder = magickRgba8);

// The file at `path`, which the library wrote from `image`, decodes in ImageMagick to the same pels.
inline void expectMagickReadsTheSamePels(const std::string& path, const Image& image) {
  expectDecodesAlike(path, image);
}

// A fixture that another program wrote, with the depth we read it at.
struct ForeignFile {
  const char* file;
  int bpp;
  int tolerance = 0;  // for samples that the reference program rounds its own way
};

// Each fixture reads as a 19 by 11 image of its depth that decodes alike in `decoder`.
void expectForeignFilesRead(const std::vector<ForeignFile>& files,
                            Rgba8Decoder decoder = magickRgba8);

// The image written to `path` and read back; either failing fails the test.
Image writeAndReadBack(const std::string& path, const Image& image, const char* options = "");

// The two images hold the same pels and, for palette images, the same 2^bpp palette entries.
void expectSameImage(const Image& got, const Image& expected);

// Every pel of a 24 to 64 bpp image made gray: its red and blue samples take the green one's value.
void makeEveryPelGray(Image& image);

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

// A reduced decode asked for at least minW x minH and the size it gives.
struct ReducedSize {
  std::int32_t minW, minH, w, h;
};
// Reads the file at `path` reduced as `size` asks into `image`, expecting success, the size it
// gives and depth `bpp`.
void expectReducedTo(const std::string& path, const ReducedSize& size, int bpp, Image& image);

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

// An image of smooth ramps with a little noise: the kind of content whose compressed size
// follows the compression level.
Image photoLikeImage(int w, int h, int bpp);

// Option `compression=N` of the writer of `extension` keeps the pels exactly at every level and
// changes the size as it should: level 0 (stored) is the largest file, level 9 no larger than
// level 1. Values outside 0 to 9 or not numbers are refused with GBM_ERR_BAD_OPTION.
void expectCompressionLevelsKeepPels(const Image& image, const std::string& extension);

// A palette of 2^bpp gray levels from black to white, the rest black.
void useGrayRamp(Image& image);

}  // namespace gbmtest
