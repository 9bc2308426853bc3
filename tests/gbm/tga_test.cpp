// Targa files: files other programs wrote, round trips, and malformed files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gbm/codec.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// An 18-byte header followed by `body`.
std::vector<std::uint8_t> makeTga(int type, int w, int h, int bpp, int descriptor,
                                  const std::vector<std::uint8_t>& body, int mapType = 0,
                                  int mapFirst = 0, int mapLength = 0, int mapBits = 0) {
  // Header bytes not set below stay 0. That includes byte 0, the length of the ID field, so the
  // body starts right at offset 18.
  std::vector<std::uint8_t> b(18 + body.size(), 0);
  // Targa stores 16-bit numbers low byte first: 300 becomes 0x2C, 0x01. Bits above the low 16 are
  // dropped.
  auto le16 = [&](std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  b[1] = static_cast<std::uint8_t>(mapType);
  b[2] = static_cast<std::uint8_t>(type);
  le16(3, mapFirst);
  le16(5, mapLength);
  b[7] = static_cast<std::uint8_t>(mapBits);
  le16(12, w);
  le16(14, h);
  b[16] = static_cast<std::uint8_t>(bpp);
  b[17] = static_cast<std::uint8_t>(descriptor);
  // The body is copied as given, so for a colour-mapped image the caller puts the map entries
  // first and the pels after them.
  std::copy(body.begin(), body.end(), b.begin() + 18);
  return b;
}

// The pels as netpbm's tgatoppm decodes them. (ImageMagick 6.9.11 takes the default bottom-left
// origin for top-left, so it is no reference for Targa files.)
std::vector<std::uint8_t> netpbmRgba8(const std::string& path, bool alpha) {
  // Without alpha the plain tgatoppm output is enough. Otherwise tgatoppm writes colour and
  // opacity as two separate files, which have to be joined again.
  if (!alpha) return pipedRgba8("tgatoppm '" + path + "'");
  TempDir dir;
  const std::string colour = dir.path("c.ppm"), opacity = dir.path("a.pgm");
  // A failed decode returns an empty vector, which callers must not take for a match.
  if (run("tgatoppm -alphaout='" + opacity + "' '" + path + "' > '" + colour + "' 2>/dev/null") != 0) {
    return {};
  }
  // The gray levels of the opacity file become the alpha channel of the colour file. PNG carries
  // the result through the pipe because it can hold alpha.
  return pipedRgba8("convert '" + colour + "' '" + opacity +
                    "' -alpha off -compose copy_opacity -composite png:-");
}

int readBytes(const std::vector<std::uint8_t>& bytes, Image& image) {
  return readBytesAs("tga", bytes, image);
}

}  // namespace

TEST(TgaRead, FilesOtherProgramsWrote) {
  struct Case {
    const char* file;
    int w, h, bpp;
    const char* reference;  // decoded by ImageMagick for comparison; null: the file by tgatoppm
    // 5-bit components: we repeat their bits as ImageMagick does, netpbm scales them by 255 / 31.
    int tolerance = 0;
  };
  const Case cases[] = {
      {"tga-24.tga", 13, 7, 24, nullptr},
      {"tga-32-alpha.tga", 13, 7, 32, nullptr},
      {"tga-32-top-left.tga", 13, 7, 32, nullptr},
      {"tga-cmap.tga", 13, 7, 8, nullptr},
      {"tga-gray.tga", 13, 7, 8, nullptr},
      {"tga-rle-24.tga", 21, 9, 24, nullptr},
      {"tga-rle-24-pillow.tga", 13, 7, 24, nullptr},
      {"tga-rle-cmap.tga", 21, 9, 8, nullptr},
      {"tga-rle-cmap16.tga", 21, 9, 8, nullptr, 1},
      {"tga-rle-gray.tga", 21, 9, 8, nullptr},
      {"tga-16.tga", 21, 9, 24, nullptr, 1},
      {"tga-rle-across-rows.tga", 21, 9, 24, "runs.ppm"},
      {"tga-right-to-left.tga", 21, 9, 24, "runs.ppm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string("fixtures/") + c.file;
    Image image;
    ASSERT_EQ(readImage(path, image), 0);
    EXPECT_EQ(image.gbm.w, c.w);
    EXPECT_EQ(image.gbm.h, c.h);
    EXPECT_EQ(image.gbm.bpp, c.bpp);
    // The files with a reference are compared with a separate picture of the same content; the
    // others with what tgatoppm makes of the file itself, with alpha only at 32 bpp.
    std::vector<std::uint8_t> expected = c.reference
                                             ? magickRgba8(std::string("fixtures/") + c.reference)
                                             : netpbmRgba8(path, c.bpp == 32);
    // An empty result means the outside tool failed, and the message should say so before any pels
    // are compared.
    ASSERT_FALSE(expected.empty());
    std::vector<std::uint8_t> got = toRgba8(image);
    // The sizes must agree before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // The bytes are promoted to int, so the difference may be negative before abs. With 5-bit
      // components, level 3 gives 24 by repeating bits and 24.7 by scaling, hence a tolerance of 1
      // for those files.
      ASSERT_LE(std::abs(got[i] - expected[i]), c.tolerance) << "byte " << i;
    }
  }
}

TEST(TgaWrite, EveryDepthRoundTripsAndNetpbmReadsIt) {
  TempDir dir;
  Image gray = patternImage(13, 5, 8);
  // With entry i equal to gray level i the image needs no colour map, so type 3 is expected where
  // the other 8 bpp image gets type 1.
  for (int i = 0; i < 256; ++i) gray.palette[i] = GBMRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  struct Case {
    const char* what;
    Image image;
    int type;  // image type byte of the file
  };
  const Case cases[] = {
      {"colour palette", patternImage(13, 5, 8), 1},
      {"gray ramp", gray, 3},
      {"24 bpp", patternImage(13, 5, 24), 2},
      {"32 bpp", patternImage(13, 5, 32), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("out.tga");
    const Image back = writeAndReadBack(path, c.image);
    // Byte 2 is the image type, the same place makeTga puts it. With at() a file that is too short
    // throws instead of being read past its end.
    EXPECT_EQ(fileBytes(path).at(2), c.type);
    EXPECT_TRUE(samePels(back, c.image));
    EXPECT_EQ(toRgba8(back), toRgba8(c.image)) << "palette";
    EXPECT_EQ(netpbmRgba8(path, c.image.gbm.bpp == 32), toRgba8(c.image));
  }
}

TEST(TgaWrite, TransparentIndexTravelsInTheColourMap) {
  TempDir dir;
  Image image = patternImage(5, 3, 8);
  // The whole middle row gets index 7, so the transparent pels are known by position. The expected
  // opacity below also needs the other rows to be free of index 7.
  for (int x = 0; x < 5; ++x) image.row(1)[x] = 7;
  gbm::ImageFacts facts;
  facts.transparentIndex = 7;
  // The colour is recorded along with the index, so that a later change to the palette entry can
  // be told from the one that was marked.
  facts.transparentColour = image.palette[7];
  gbm::writeFacts(image.gbm, facts);
  const std::string path = dir.path("clear.tga");
  ASSERT_EQ(writeImage(path, image), 0);
  Image back;
  ASSERT_EQ(readImage(path, back), 0);
  EXPECT_TRUE(samePels(back, image));
  EXPECT_EQ(toRgba8(back), toRgba8(image));
  EXPECT_EQ(gbm::readFacts(back.gbm).transparentIndex, 7);

  // netpbm shows the entry's pels transparent and all others opaque.
  std::vector<std::uint8_t> expected = toRgba8(image);
  for (std::size_t i = 0; i < expected.size(); i += 4) {
    // i / 4 is the pel number and dividing by the width 5 gives its row: byte 28 belongs to pel 7,
    // in row 1.
    const bool middleRow = i / 4 / 5 == 1;
    expected[i + 3] = middleRow ? 0 : 255;
  }
  EXPECT_EQ(netpbmRgba8(path, true), expected);

  // A palette rewritten since the read has no transparent entry any more.
  image.palette[7].r ^= 1;
  ASSERT_EQ(writeImage(path, image), 0);
  ASSERT_EQ(readImage(path, back), 0);
  EXPECT_EQ(gbm::readFacts(back.gbm).transparentIndex, -1);
  // Without a transparent entry the map is written with 24-bit entries, which have no room for
  // alpha.
  EXPECT_EQ(fileBytes(path).at(7), 24) << "map entry bits";
}

TEST(TgaRead, ColourMapMayStartAboveZero) {
  // Entries 2 and 3 come from the file; pels must use them.
  const std::vector<std::uint8_t> map = {10, 20, 30, 40, 50, 60};
  std::vector<std::uint8_t> body = map;
  // The map starts at index 2, so pel 3 takes the second triple, 40, 50, 60. Entries are stored
  // blue, green, red, which makes that pel 60, 50, 40 in RGB.
  body.insert(body.end(), {3, 2});
  Image image;
  ASSERT_EQ(readBytes(makeTga(1, 2, 1, 8, 0, body, 1, 2, 2, 24), image), 0);
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{60, 50, 40, 255, 30, 20, 10, 255}));
  // The last byte is the second pel. Index 1 lies below the first entry of the map, so it has no
  // colour and the file must be refused.
  body.back() = 1;
  EXPECT_EQ(readBytes(makeTga(1, 2, 1, 8, 0, body, 1, 2, 2, 24), image), gbm::GBM_ERR_BAD_DATA);
}

TEST(TgaRead, MalformedFilesFailCleanly) {
  // One complete 24-bit pel. Cases that alter only a header field use it, so that missing data is
  // not what makes them fail.
  const std::vector<std::uint8_t> pel = {1, 2, 3};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // In the run-length cases the low seven bits of a packet byte are the count less one, and the
  // high bit marks a run. 0x82 therefore repeats a pel three times in an image of two, and 0x01
  // announces two literal pels for an image of one. The map case starts at 255 with two entries,
  // so it would reach index 256.
  const Case cases[] = {
      {"empty", {}},
      {"header cut short", {0, 0, 2, 0, 0}},
      {"no image data type", makeTga(0, 1, 1, 24, 0, pel)},
      {"unknown image type", makeTga(4, 1, 1, 24, 0, pel)},
      {"unknown colour map type", makeTga(2, 1, 1, 24, 0, pel, 2)},
      {"7-bit pels", makeTga(2, 1, 1, 7, 0, pel)},
      {"16-bit indices", makeTga(1, 1, 1, 16, 0, {1, 2, 3, 0, 0}, 1, 0, 1, 24)},
      {"colour-mapped without a map", makeTga(1, 1, 1, 8, 0, {0})},
      {"empty colour map", makeTga(1, 1, 1, 8, 0, {0}, 1, 0, 0, 24)},
      {"map beyond 256 entries", makeTga(1, 1, 1, 8, 0, {1, 2, 3, 0}, 1, 255, 2, 24)},
      {"odd map entry size", makeTga(1, 1, 1, 8, 0, {1, 2, 3, 0}, 1, 0, 1, 20)},
      {"width 0", makeTga(2, 0, 1, 24, 0, pel)},
      {"pels cut short", makeTga(2, 2, 2, 24, 0, pel)},
      {"absurd size, small file", makeTga(2, 65535, 65535, 32, 8, pel)},
      {"run cut short", makeTga(10, 2, 1, 24, 0, {0x81, 1, 2})},
      {"run past the last pel", makeTga(10, 2, 1, 24, 0, {0x82, 1, 2, 3})},
      {"literal past the last pel", makeTga(10, 1, 1, 24, 0, {0x01, 1, 2, 3, 4, 5, 6})},
  };
  for (const Case& c : cases) {
    Image image;
    EXPECT_NE(readBytes(c.bytes, image), 0) << c.what;
  }
}

TEST(TgaRead, GrayWithAlphaAsPillowReadsIt) {
  // 16-bit gray pels, gray then alpha, as Pillow writes them from png-gray-alpha-8.png, and a
  // handmade file of the same pels top row first, right to left, in packets across rows.
  // (ImageMagick 6.9.11 reads such pels as 15-bit colour: no reference here.)
  const char* files[] = {"tga-gray-alpha.tga", "tga-gray-alpha-top-left.tga",
                         "tga-rle-gray-alpha.tga", "tga-rle-gray-alpha-top-left.tga",
                         "tga-rle-gray-alpha-right-to-left.tga"};
  const std::vector<std::uint8_t> source = pillowRgba8(fixture("png-gray-alpha-8.png"));
  ASSERT_FALSE(source.empty());
  for (const char* file : files) {
    SCOPED_TRACE(file);
    Image image;
    expectReads(file, 19, 11, 32, image);
    EXPECT_EQ(toRgba8(image), source);
    if (std::string(file).find("right-to-left") == std::string::npos) {
      EXPECT_EQ(toRgba8(image), pillowRgba8(fixture(file)));
    }
  }
}

TEST(TgaRead, GrayPelsOfSixteenBitsWithoutAlphaBitsKeepTheirGray) {
  // The descriptor declares no alpha bits: the second byte of each pel is not alpha.
  Image image;
  ASSERT_EQ(readBytes(makeTga(3, 2, 1, 16, 0, {10, 99, 200, 0}), image), 0);
  EXPECT_EQ(image.gbm.bpp, 8);
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{10, 10, 10, 255, 200, 200, 200, 255}));
  ASSERT_EQ(readBytes(makeTga(11, 2, 1, 16, 8, {0x81, 10, 99}), image), 0);
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{10, 10, 10, 99, 10, 10, 10, 99}));
  EXPECT_NE(readBytes(makeTga(3, 2, 1, 24, 8, {1, 2, 3, 4, 5, 6}), image), 0) << "24-bit gray";
  EXPECT_NE(readBytes(makeTga(11, 2, 1, 16, 8, {0x82, 10, 99}), image), 0) << "run past the end";
}
