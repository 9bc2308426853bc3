// TIFF: files other programs wrote, pages, resolution, round trips, hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// A little-endian TIFF with one directory of SHORT and LONG tags of one value each, followed by
// `data`; the value kStripData of a tag stands for the offset of `data`.
constexpr std::uint32_t kStripData = 0xFFFFFFFF;

std::vector<std::uint8_t> tiffFile(const std::map<std::uint16_t, std::uint32_t>& tags,
                                   const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t dataOffset = 8 + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
  le(static_cast<std::uint32_t>(tags.size()), 2);
  for (const auto& [tag, value] : tags) {
    le(tag, 2);
    le(4, 2);  // LONG
    le(1, 4);
    le(value == kStripData ? dataOffset : value, 4);
  }
  le(0, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The usual tags of a one-strip, uncompressed image.
std::map<std::uint16_t, std::uint32_t> stripTags(std::uint32_t w, std::uint32_t h, int bps,
                                                 int photometric, std::uint32_t bytes) {
  return {{256, w}, {257, h}, {258, static_cast<std::uint32_t>(bps)}, {259, 1},
          {262, static_cast<std::uint32_t>(photometric)}, {273, kStripData}, {277, 1},
          {278, h}, {279, bytes}};
}

std::string tiffTag(const std::string& path, const std::string& name) {
  const std::string info = output("tiffinfo " + path + " 2>/dev/null");
  const std::size_t at = info.find(name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 2;
  return info.substr(start, info.find('\n', start) - start);
}

}  // namespace

TEST(TiffRead, FilesOtherProgramsWrote) {
  expectForeignFilesRead({
      {"tiff-bilevel-miniswhite-g4.tif", 1},
      {"tiff-bilevel-minisblack.tif", 1},
      {"tiff-gray-2.tif", 4},
      {"tiff-gray-4.tif", 4},
      {"tiff-gray-8.tif", 8},
      {"tiff-gray-miniswhite-8.tif", 8},
      {"tiff-gray-12.tif", 48},
      {"tiff-gray-16.tif", 48},
      {"tiff-gray-alpha-8.tif", 32},
      {"tiff-palette-4.tif", 4},
      {"tiff-palette-8.tif", 8, 1},  // 16-bit colour map values, rounded differently
      // ImageMagick's colour of partly transparent pels, rounded its own way
      {"tiff-palette-alpha-4.tif", 32, 1},
      {"tiff-palette-alpha-8.tif", 32, 1},
      {"tiff-rgb-4.tif", 24},
      {"tiff-rgb-8.tif", 24},
      {"tiff-rgb-16.tif", 48},
      {"tiff-rgba-8.tif", 32},
      {"tiff-rgba-associated-8.tif", 32},
      {"tiff-rgba-16.tif", 64},
      {"tiff-rgb-planar.tif", 24},
      {"tiff-rgb-tiled.tif", 24},
      {"tiff-cmyk.tif", 24, 1},
      {"tiff-ycbcr-jpeg.tif", 24, 2},
      {"tiff-pillow-deflate.tif", 24},
  });
}

// The strips or tiles of a band are decoded side by side on the workers: the pels are those of
// the same picture in a PNG file, and data cut short still fails.
TEST(TiffRead, StripsAndTilesDecodedSideBySide) {
  TempDir dir;
  const std::string picture = dir.path("picture.png");
  ASSERT_EQ(std::system(("convert -size 300x200 -seed 4 plasma:fractal -depth 8 PNG24:" + picture)
                            .c_str()),
            0);
  Image expected;
  ASSERT_EQ(readImage(picture, expected), 0);
  for (const char* layout : {"-define tiff:rows-per-strip=7", "-define tiff:tile-geometry=32x32",
                             "-define tiff:tile-geometry=48x16 -interlace plane"}) {
    SCOPED_TRACE(layout);
    const std::string tiff = dir.path("picture.tif");
    ASSERT_EQ(std::system(("convert " + picture + " -compress lzw " + layout + " " + tiff).c_str()),
              0);
    Image image;
    ASSERT_EQ(readImage(tiff, image), 0);
    EXPECT_EQ(image.data, expected.data);
    const std::size_t size = fileBytes(tiff).size();
    expectCutsFail(tiff, {size / 3, size / 2, size - 300});
  }
}

TEST(TiffRead, PaletteWithAlphaAsPillowReadsIt) {
  // Each pel's colour map entry and its alpha. Pillow stores an 8-bit entry v as v * 256, which
  // rounds to v or v - 1 at 8 bits, where Pillow keeps the high byte.
  const struct {
    const char* file;
    int tolerance;
  } cases[] = {{"tiff-palette-alpha-8.tif", 0}, {"tiff-palette-alpha-pillow.tif", 1}};
  for (const auto& [file, tolerance] : cases) {
    SCOPED_TRACE(file);
    Image image;
    expectReads(file, 19, 11, 32, image);
    EXPECT_LE(maxDifference(toRgba8(image), pillowRgba8(fixture(file))), tolerance);
  }
}

TEST(TiffRead, GrayPalettesFollowTheFile) {
  Image minIsWhite, gray4;
  ASSERT_EQ(readImage(fixture("tiff-bilevel-miniswhite-g4.tif"), minIsWhite), 0);
  ASSERT_EQ(readImage(fixture("tiff-gray-4.tif"), gray4), 0);
  // Bilevel pels stay as stored, the palette in the file's order: 0 is white.
  EXPECT_EQ(minIsWhite.palette[0].r, 255);
  EXPECT_EQ(minIsWhite.palette[1].r, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gray4.palette[i].g, i * 17);
}

TEST(TiffRead, HandmadeLayouts) {
  // Two-bit min-is-white levels 0, 1, 2, 3 read as the ramp's white, light, dark and black.
  Image image;
  ASSERT_EQ(readBytesAs("tif", tiffFile(stripTags(4, 1, 2, 0, 1), {0x1B}), image), 0);
  EXPECT_EQ(image.gbm.bpp, 4);
  const std::vector<std::uint8_t> levels = {255, 170, 85, 0};
  const std::vector<std::uint8_t> rgba = toRgba8(image);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(rgba[4 * x], levels[x]) << x;

  // One-bit gray with two more samples per pel (which libtiff takes as extra samples) is read
  // sample by sample into 8 bpp.
  auto extra = stripTags(4, 1, 1, 1, 2);
  extra[277] = 3;
  ASSERT_EQ(readBytesAs("tif", tiffFile(extra, {0x8F, 0x80}), image), 0);
  EXPECT_EQ(image.gbm.bpp, 8);
  const std::vector<std::uint8_t> firstSamples = {255, 0, 255, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image.row(0)[x], firstSamples[x]) << x;

  // Five-bit gray levels 1, 2, 3 are scaled to 8 bits.
  ASSERT_EQ(readBytesAs("tif", tiffFile(stripTags(3, 1, 5, 1, 2), {0x08, 0x86}), image), 0);
  EXPECT_EQ(image.gbm.bpp, 8);
  EXPECT_EQ(image.row(0)[0], 8);
  EXPECT_EQ(image.row(0)[1], 16);
  EXPECT_EQ(image.row(0)[2], 25);
}

TEST(TiffRead, IndexSelectsThePage) {
  const int depths[] = {24, 8, 8};
  const char* same[] = {"tiff-rgb-8.tif", "tiff-gray-8.tif", "tiff-palette-8.tif"};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    Image image, alone;
    const std::string option = "index=" + std::to_string(page);
    ASSERT_EQ(readImage(fixture("tiff-multipage.tif"), image, option.c_str()), 0);
    ASSERT_EQ(readImage(fixture(same[page]), alone), 0);
    EXPECT_EQ(image.gbm.bpp, depths[page]);
    EXPECT_EQ(toRgba8(image), toRgba8(alone));
  }
  Image image;
  EXPECT_EQ(readImage(fixture("tiff-multipage.tif"), image, "index=3"), gbm::GBM_ERR_NOT_FOUND);
}

TEST(TiffRead, ResolutionInInchesOrCentimetres) {
  Image cm, inches;
  ASSERT_EQ(readImage(fixture("tiff-dpi-cm.tif"), cm), 0);
  ASSERT_EQ(readImage(fixture("tiff-pillow-deflate.tif"), inches), 0);
  EXPECT_NEAR(factsOf(cm).xDpi, 101.6, 1e-4);
  EXPECT_NEAR(factsOf(cm).yDpi, 101.6, 1e-4);
  EXPECT_DOUBLE_EQ(factsOf(inches).xDpi, 72.0);
}

TEST(TiffWrite, EveryDepthRoundTripsAndOtherProgramsReadIt) {
  struct Case {
    int bpp;
    int palette;  // 0 pattern, 1 black-white, 2 white-black, 3 gray ramp; 4 all pels gray
    const char* photometric;
    const char* samples;
  };
  const Case cases[] = {
      {1, 1, "min-is-black", "1"},  {1, 2, "min-is-white", "1"},
      {1, 0, "palette color (RGB from colormap)", "1"},
      {4, 3, "min-is-black", "1"},  {4, 0, "palette color (RGB from colormap)", "1"},
      {8, 3, "min-is-black", "1"},  {8, 0, "palette color (RGB from colormap)", "1"},
      {24, 0, "RGB color", "3"},    {32, 0, "RGB color", "4"},
      {32, 4, "min-is-black", "2"}, {48, 0, "RGB color", "3"},
      {48, 4, "min-is-black", "1"}, {64, 0, "RGB color", "4"},
      {64, 4, "min-is-black", "2"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("bpp " + std::to_string(c.bpp) + " kind " + std::to_string(c.palette));
    Image image = patternImage(21, 6, c.bpp, 3);
    if (c.palette == 1 || c.palette == 2) {
      const auto black = static_cast<std::uint8_t>(c.palette == 1 ? 0 : 255);
      image.palette[0] = GBMRGB{black, black, black};
      image.palette[1] = GBMRGB{static_cast<std::uint8_t>(~black), static_cast<std::uint8_t>(~black),
                                static_cast<std::uint8_t>(~black)};
    }
    if (c.palette == 3) useGrayRamp(image);
    if (c.palette == 4) makeEveryPelGray(image);
    const std::string path = dir.path("out.tif");
    expectSameImage(writeAndReadBack(path, image), image);
    EXPECT_EQ(tiffTag(path, "Photometric Interpretation"), c.photometric);
    EXPECT_EQ(tiffTag(path, "Samples/Pixel"), c.samples);
    expectMagickReadsTheSamePels(path, image);
  }
}

TEST(TiffWrite, CompressionOptionChoosesTheScheme) {
  struct Case {
    const char* options;
    const char* scheme;     // as tiffinfo names it
    const char* predictor;  // "" when the tag is absent
  };
  const Case cases[] = {
      {"", "LZW", "horizontal differencing 2 (0x2)"},
      {"compression=0", "None", ""},
      {"compression=6", "AdobeDeflate", "horizontal differencing 2 (0x2)"},
  };
  TempDir dir;
  const std::string path = dir.path("scheme.tif");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(writeImage(path, photoLikeImage(32, 8, 24), c.options), 0);
    EXPECT_EQ(tiffTag(path, "Compression Scheme"), c.scheme);
    EXPECT_EQ(tiffTag(path, "Predictor"), c.predictor);
  }
  for (int bpp : {4, 24, 48}) {
    SCOPED_TRACE(bpp);
    expectCompressionLevelsKeepPels(photoLikeImage(96, 64, bpp), "tif");
  }
}

TEST(TiffRead, TruncatedAndHostileFilesFail) {
  for (const char* file : {"tiff-rgb-8.tif", "tiff-rgb-tiled.tif", "tiff-ycbcr-jpeg.tif",
                           "tiff-bilevel-miniswhite-g4.tif", "tiff-rgb-planar.tif"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    // Cuts that reach only into tags the reader does not use (at the end of these files) are not
    // noticed; the others take image data or the directory.
    expectCutsFail(fixture(file), {0, 3, 8, 30, size / 3, size / 2});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("tiff-rgb-8.tif"));
  bytes[0] = 'X';
  EXPECT_NE(readBytesAs("tif", bytes, image), 0);

  testing::internal::CaptureStderr();
  // A strip that lies past the end of the file.
  auto pastEnd = stripTags(8, 8, 8, 1, 64);
  pastEnd[273] = 100000;
  EXPECT_NE(readBytesAs("tif", tiffFile(pastEnd, std::vector<std::uint8_t>(64)), image), 0);
  // A strip with less data than its rows need.
  EXPECT_EQ(readBytesAs("tif", tiffFile(stripTags(8, 8, 8, 1, 64), std::vector<std::uint8_t>(20)),
                        image),
            gbm::GBM_ERR_READ);
  // A one-pel image in one tile of 2^20 by 2^20 pels: refused before the tile is allocated.
  std::map<std::uint16_t, std::uint32_t> tiled = {
      {256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {277, 1},
      {322, 1 << 20}, {323, 1 << 20}, {324, kStripData}, {325, 1}};
  EXPECT_NE(readBytesAs("tif", tiffFile(tiled, {7}), image), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
