// JPEG: files other programs wrote, resolution, what we write, options, damaged files, data that
// falls short of its header, decoder memory.
#include <gtest/gtest.h>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

TEST(JpegRead, FilesOtherProgramsWrote) {
  expectForeignFilesRead({
      {"jpeg-ycc-420.jpg", 24}, {"jpeg-ycc-444.jpg", 24}, {"jpeg-progressive.jpg", 24},
      {"jpeg-gray.jpg", 8},
      {"jpeg-cmyk.jpg", 24, 1},  // ImageMagick converts CMYK to RGB with its own rounding
  });
  Image gray;
  ASSERT_EQ(readImage(fixture("jpeg-gray.jpg"), gray), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(gray.palette[i].r, i);
}

TEST(JpegRead, DensityGivesTheResolution) {
  Image inches, centimetres, none;
  ASSERT_EQ(readImage(fixture("jpeg-dpi.jpg"), inches), 0);
  ASSERT_EQ(readImage(fixture("jpeg-dpcm.jpg"), centimetres), 0);
  ASSERT_EQ(readImage(fixture("jpeg-ycc-444.jpg"), none), 0);  // JFIF with an aspect ratio only
  EXPECT_DOUBLE_EQ(factsOf(inches).xDpi, 200.0);
  EXPECT_DOUBLE_EQ(factsOf(inches).yDpi, 100.0);
  EXPECT_DOUBLE_EQ(factsOf(centimetres).xDpi, 101.6);
  EXPECT_EQ(factsOf(none).xDpi, 0.0);

  Image back = roundTrip(inches, "jpg");
  EXPECT_DOUBLE_EQ(factsOf(back).xDpi, 200.0);
  EXPECT_DOUBLE_EQ(factsOf(back).yDpi, 100.0);
}

namespace {

// A 40 by 30 image of smooth ramps, which JPEG keeps closely: 24 bpp, or 8 bpp with a gray ramp
// or with a colour palette.
enum class Smooth { Colour, GrayRamp, ColourPalette };

Image smoothImage(Smooth kind) {
  Image image = blankImage(40, 30, kind == Smooth::Colour ? 24 : 8);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    image.palette[i] = kind == Smooth::GrayRamp
                           ? GBMRGB{v, v, v}
                           : GBMRGB{static_cast<std::uint8_t>(255 - i), v, static_cast<std::uint8_t>(i / 2)};
  }
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const auto level = static_cast<std::uint8_t>(x * 3 + y * 4);
      if (kind == Smooth::Colour) {
        std::uint8_t* pel = image.row(y) + 3 * x;
        pel[0] = level, pel[1] = static_cast<std::uint8_t>(y * 8), pel[2] = static_cast<std::uint8_t>(x * 6);
      } else {
        image.row(y)[x] = level;
      }
    }
  }
  return image;
}

}  // namespace

TEST(JpegWrite, StoresGrayAsGrayAndEveryPaletteInColour) {
  struct Case {
    Smooth kind;
    int bppBack;
    const char* colourspace;  // as ImageMagick reports the file we wrote
  };
  const Case cases[] = {
      {Smooth::Colour, 24, "sRGB"},
      {Smooth::GrayRamp, 8, "Gray"},
      {Smooth::ColourPalette, 24, "sRGB"},  // looked up, not written as its indices
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colourspace);
    const Image image = smoothImage(c.kind);
    const std::string path = dir.path("out.jpg");
    const Image back = writeAndReadBack(path, image);
    EXPECT_EQ(back.gbm.bpp, c.bppBack);
    EXPECT_LE(maxDifference(toRgba8(back), toRgba8(image)), 12);
    EXPECT_EQ(output("identify -format %[colorspace] " + path), c.colourspace);
    EXPECT_EQ(magickRgba8(path), toRgba8(back));
  }
}

TEST(JpegWrite, QualityOption) {
  Image image;
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), image), 0);
  TempDir dir;
  auto sizeAt = [&](const char* options) {
    EXPECT_EQ(writeImage(dir.path("q.jpg"), image, options), 0);
    return fileBytes(dir.path("q.jpg")).size();
  };
  const std::size_t low = sizeAt("quality=20"), normal = sizeAt(""), high = sizeAt("QUALITY=100");
  EXPECT_LT(low, normal);
  EXPECT_LT(normal, high);
  EXPECT_EQ(sizeAt("quality=90"), normal);
  EXPECT_EQ(sizeAt("quality=0"), sizeAt("quality=1"));
  for (const char* bad : {"quality=101", "quality=-1", "quality=high", "quality="}) {
    EXPECT_EQ(writeImage(dir.path("bad.jpg"), image, bad), gbm::GBM_ERR_BAD_OPTION) << bad;
  }
  EXPECT_EQ(writeImage(dir.path("wide.jpg"), blankImage(65501, 1, 24)), gbm::GBM_ERR_BAD_SIZE);
}

TEST(JpegRead, TruncatedAndDamagedFilesFail) {
  for (const char* file : {"jpeg-ycc-420.jpg", "jpeg-progressive.jpg", "jpeg-cmyk.jpg"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 1, 2, 3, 20, 200, size / 2, size - 2});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("jpeg-gray.jpg"));
  bytes[1] = 0x00;
  EXPECT_EQ(readBytesAs("jpg", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
}

namespace {

// A fixture whose frame header (`sof`, 0xC0 sequential or 0xC2 progressive) claims w x h pels.
std::vector<std::uint8_t> claiming(const char* file, std::uint8_t sof, int w, int h) {
  std::vector<std::uint8_t> bytes = fileBytes(fixture(file));
  std::uint8_t* frame = bytes.data() + markerAt(bytes, sof);
  frame[5] = static_cast<std::uint8_t>(h >> 8), frame[6] = static_cast<std::uint8_t>(h);
  frame[7] = static_cast<std::uint8_t>(w >> 8), frame[8] = static_cast<std::uint8_t>(w);
  return bytes;
}

// A fixture cut `keep` bytes into the data of its first scan, and the end marker put back.
std::vector<std::uint8_t> firstScanCut(const char* file, std::size_t keep) {
  std::vector<std::uint8_t> bytes = fileBytes(fixture(file));
  const std::size_t scan = markerAt(bytes, 0xDA);
  const std::size_t headerBytes = 2 + (bytes[scan + 2] << 8 | bytes[scan + 3]);
  bytes.resize(scan + headerBytes + keep);
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

}  // namespace

TEST(JpegWrite, ProgressiveOption) {
  Image image;
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), image), 0);
  TempDir dir;
  const std::string baseline = dir.path("baseline.jpg"), progressive = dir.path("progressive.jpg");
  const Image baselineBack = writeAndReadBack(baseline, image);
  const Image progressiveBack = writeAndReadBack(progressive, image, "progressive");
  EXPECT_GT(markerAt(fileBytes(baseline), 0xC0), 0u);
  EXPECT_GT(markerAt(fileBytes(progressive), 0xC2), 0u);
  // The same quantised coefficients, sent in several scans: the same pels.
  EXPECT_TRUE(samePels(progressiveBack, baselineBack));
  expectDecodesAlike(progressive, progressiveBack);

  ASSERT_EQ(writeImage(progressive, image, "quality=75 progressive"), 0);
  EXPECT_EQ(output("identify -format %[interlace]:%Q " + progressive), "JPEG:75");
}

TEST(JpegRead, ImageDataThatEndsEarlyFailsWithoutInventingTheRest) {
  Image image;
  // A scan that meets the end marker before its last block: the decoder would make up the rest.
  for (const char* file : {"jpeg-ycc-420.jpg", "jpeg-progressive.jpg", "jpeg-gray.jpg"}) {
    EXPECT_EQ(readBytesAs("jpg", firstScanCut(file, 10), image), gbm::GBM_ERR_READ) << file;
  }
  // Headers that claim far more than the few hundred bytes of data hold. The reader stops where
  // the data does, after the rows it wrote: no gigabytes of coefficients and pels, no seconds.
  EXPECT_EQ(readBytesAs("jpg", claiming("jpeg-progressive.jpg", 0xC2, 40000, 26000), image),
            gbm::GBM_ERR_READ);
  EXPECT_EQ(readBytesAs("jpg", claiming("jpeg-gray.jpg", 0xC0, 65000, 65000), image),
            gbm::GBM_ERR_READ);

  // Bytes after the end of the image lose no pels.
  Image whole, trailing;
  ASSERT_EQ(readImage(fixture("jpeg-ycc-420.jpg"), whole), 0);
  std::vector<std::uint8_t> bytes = fileBytes(fixture("jpeg-ycc-420.jpg"));
  bytes.insert(bytes.end(), 100, 'x');
  ASSERT_EQ(readBytesAs("jpg", bytes, trailing), 0);
  EXPECT_EQ(trailing.data, whole.data);
}

TEST(JpegRead, BytesBeforeARestartMarkerAreSteppedOver) {
  // cjpeg's file with a restart marker after every block and 7 stray bytes before the first one:
  // libjpeg-turbo warns of extraneous bytes, skips them and decodes every block.
  const std::string gap = fixture("jpeg-restart-gap.jpg");
  Image image;
  expectReads("jpeg-restart-gap.jpg", 19, 11, 24, image);
  const std::vector<std::uint8_t> got = toRgba8(image);
  EXPECT_EQ(got, pillowRgba8(gap));
  EXPECT_EQ(got, pipedRgba8("djpeg '" + gap + "'"));
  EXPECT_LE(maxDifference(got, magickRgba8(gap)), 2);

}

TEST(JpegRead, AnIntervalThatEndsEarlyAtItsRestartMarkerIsSteppedOver) {
  // Stray bytes before one restart marker, and an interval without its last byte before another
  // ("premature end of data segment"): libjpeg-turbo goes on with zero bits and resumes at the
  // marker, decoding every block, as djpeg and Pillow show the file.
  const std::string shortened = fixture("jpeg-restart-short.jpg");
  Image image;
  expectReads("jpeg-restart-short.jpg", 19, 11, 24, image);
  const std::vector<std::uint8_t> got = toRgba8(image);
  EXPECT_EQ(got, pipedRgba8("djpeg '" + shortened + "'"));
  EXPECT_EQ(got, pillowRgba8(shortened));
  Image whole;
  ASSERT_EQ(readImage(fixture("jpeg-restart-gap.jpg"), whole), 0);

  // The first interval of jpeg-restart-gap.jpg without its last 3 bytes: the same, pels as djpeg's.
  TempDir dir;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("jpeg-restart-gap.jpg"));
  const std::size_t stray = markerAt(bytes, 0xD0) - 7;
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(stray - 3),
              bytes.begin() + static_cast<std::ptrdiff_t>(stray + 7));
  writeBytes(dir.path("short.jpg"), bytes);
  ASSERT_EQ(readImage(dir.path("short.jpg"), image), 0);
  EXPECT_EQ(toRgba8(image), pipedRgba8("djpeg '" + dir.path("short.jpg") + "'"));
  EXPECT_NE(toRgba8(image), toRgba8(whole));

  // The last interval without its last byte, before the end marker: the image data ends early.
  bytes = fileBytes(shortened);
  const std::size_t end = markerAt(bytes, 0xD9);
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(end - 1));
  EXPECT_EQ(readBytesAs("jpg", bytes, image), gbm::GBM_ERR_READ);
}

TEST(JpegRead, DecoderMemoryBeyondTheBoundIsRefusedBeforeDecoding) {
  // A progressive CMYK image of 40000 x 35000 pels: its 24-bit pels fit the 4 GiB of pixel data,
  // but the coefficients of its four components take 11 GB, beyond the decoder's 8 GiB.
  std::vector<std::uint8_t> bytes = claiming("jpeg-cmyk.jpg", 0xC0, 40000, 35000);
  bytes[markerAt(bytes, 0xC0) + 1] = 0xC2;
  Image image;
  EXPECT_EQ(readBytesAs("jpg", bytes, image), gbm::GBM_ERR_MEM);
  EXPECT_EQ(image.gbm.w, 40000);  // the header reads: only the data needs the memory
}
