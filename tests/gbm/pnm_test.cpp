// Portable bitmaps, graymaps and pixmaps: files netpbm and ImageMagick wrote, round trips, the kind
// of file chosen for each image, and malformed files.
#include <gtest/gtest.h>

#include <string>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// The text goes to disk byte for byte and comes back through readImage by path, so the result is
// that call's error code, 0 on success.
int readText(const std::string& text, Image& image) {
  TempDir dir;
  writeBytes(dir.path("f.pnm"), std::vector<std::uint8_t>(text.begin(), text.end()));
  return readImage(dir.path("f.pnm"), image);
}

// A file shorter than two bytes gives an empty string, so it shows up as a mismatch with the
// expected magic and not as a read past the end.
std::string magicOf(const std::string& path) {
  std::vector<std::uint8_t> bytes = fileBytes(path);
  return bytes.size() < 2 ? "" : std::string(bytes.begin(), bytes.begin() + 2);
}

// Checks only as many leading entries as the list has: {0, 1, 2, 3} looks at the start of a
// 256-entry ramp and leaves the rest unchecked.
void expectPalette(const Image& image, std::initializer_list<int> grays) {
  int i = 0;
  for (int v : grays) {
    EXPECT_EQ(image.palette[i].r, v) << i;
    EXPECT_EQ(image.palette[i].g, v) << i;
    EXPECT_EQ(image.palette[i].b, v) << i;
    ++i;
  }
}

}  // namespace

TEST(PnmRead, FilesOtherProgramsWrote) {
  struct Case {
    const char* file;
    int bpp;
    bool viaPamdepth = false;  // ImageMagick rounds maxval 100 twice; netpbm scales once, as we do
  };
  const Case cases[] = {
      {"pnm-p1.pbm", 1},  {"pnm-p4.pbm", 1},  {"pnm-p2.pgm", 8},
      {"pnm-p5.pgm", 8},  {"pnm-p3.ppm", 24}, {"pnm-p6.ppm", 24},
      {"pnm-p6-maxval100.ppm", 24, true},     {"pnm-comment.ppm", 24},
      {"pnm-p6-16bit.ppm", 48}, {"pnm-p3-16bit.ppm", 48}, {"pnm-p5-16bit.pgm", 48},
      {"pnm-p5-maxval1023.pgm", 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string("fixtures/") + c.file;
    Image image;
    // An ASSERT ends the whole test, so a file that can't be read also keeps the files after it
    // from being tried.
    ASSERT_EQ(readImage(path, image), 0);
    EXPECT_EQ(image.gbm.w, 13);
    EXPECT_EQ(image.gbm.h, 7);
    ASSERT_EQ(image.gbm.bpp, c.bpp);
    // 48 bpp pels are compared at 16 bits a component, since an 8-bit comparison would miss errors
    // in the low byte.
    if (c.bpp == 48) {
      EXPECT_EQ(toRgb16(image), magickRgb16(path));
    } else if (c.viaPamdepth) {
      EXPECT_EQ(toRgba8(image), pipedRgba8("pamdepth 255 " + path));
    } else {
      EXPECT_EQ(toRgba8(image), magickRgba8(path));
    }
    // Index 0 is black here, while a set bit in a PBM file means black, so pel indices are the
    // inverse of the stored bits.
    if (c.bpp == 1) {
      expectPalette(image, {0, 255});
    } else if (c.bpp == 8) {
      expectPalette(image, {0, 1, 2, 3});
    }
  }
}

TEST(PnmWrite, EveryDepthRoundTripsInTheKindThatKeepsIt) {
  TempDir dir;
  struct Case {
    const char* what;
    Image image;
    const char* magic;
  };
  Image bilevel = patternImage(13, 5, 1);
  bilevel.palette[0] = GBMRGB{0, 0, 0};
  bilevel.palette[1] = GBMRGB{255, 255, 255};
  Image gray = patternImage(13, 5, 8);
  // Entry i is gray level i, so index and sample are the same number and the pels can come back
  // unchanged from a P5 file.
  for (int i = 0; i < 256; ++i) gray.palette[i] = GBMRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  Image gray48 = patternImage(13, 5, 48);
  for (int y = 0; y < 5; ++y) {
    auto* p = reinterpret_cast<std::uint16_t*>(gray48.row(y));
    // A pel is three 16-bit components, and the first is copied over the other two: pel 2 gets
    // p[6] = p[7] = p[8]. The P5 expected below depends on every pel being gray.
    for (int x = 0; x < 13; ++x) p[3 * x + 1] = p[3 * x + 2] = p[3 * x];
  }
  const Case cases[] = {
      {"black and white", bilevel, "P4"},
      {"gray ramp", gray, "P5"},
      {"colour", patternImage(13, 5, 24), "P6"},
      {"16-bit colour", patternImage(13, 5, 48), "P6"},
      {"16-bit gray", gray48, "P5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("out.pnm");
    const Image back = writeAndReadBack(path, c.image);
    EXPECT_EQ(magicOf(path), c.magic);
    EXPECT_TRUE(samePels(back, c.image));
    expectMagickReadsTheSamePels(path, c.image);
  }
}

TEST(PnmWrite, PaletteImagesKeepTheirColours) {
  TempDir dir;
  Image inverted = patternImage(9, 4, 1);
  inverted.palette[0] = GBMRGB{255, 255, 255};
  inverted.palette[1] = GBMRGB{0, 0, 0};
  Image twoGrays = patternImage(9, 4, 1);
  // Two grays other than black and white don't fit a bitmap, so this image is expected as a
  // graymap and comes back with 8 bpp.
  twoGrays.palette[0] = GBMRGB{40, 40, 40};
  twoGrays.palette[1] = GBMRGB{200, 200, 200};
  Image oddGrays = patternImage(9, 4, 8);
  // Index 10 stands for level 245 here, so the writer has to store the entry's level and not the
  // index.
  for (int i = 0; i < 256; ++i) oddGrays.palette[i] = GBMRGB{std::uint8_t(255 - i), std::uint8_t(255 - i), std::uint8_t(255 - i)};
  struct Case {
    const char* what;
    Image image;
    const char* magic;
    int bppBack;
  };
  const Case cases[] = {
      {"white and black", inverted, "P4", 1},
      {"two grays", twoGrays, "P5", 8},
      {"inverted gray ramp", oddGrays, "P5", 8},
      {"colour palette, 1 bpp", patternImage(9, 4, 1), "P6", 24},
      {"colour palette, 8 bpp", patternImage(9, 4, 8), "P6", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("out.ppm");
    const Image back = writeAndReadBack(path, c.image);
    EXPECT_EQ(magicOf(path), c.magic);
    EXPECT_EQ(back.gbm.bpp, c.bppBack);
    // Colours are compared instead of pels because the indices or the depth may change on the way:
    // a 1 bpp colour palette returns as 24 bpp.
    EXPECT_EQ(toRgba8(back), toRgba8(c.image));
  }
}

TEST(PnmRead, HeaderDetails) {
  Image image;
  // Comments follow the magic, the width and the maxval directly, without a blank. What remains is
  // width 2, height 1, maxval 4 and the samples 0 and 4, which scale to 0 and 255.
  ASSERT_EQ(readText("P2#c\n2#c\n#c\n 1 4#c\n0 4\n", image), 0);
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
  ASSERT_EQ(readText("P1 3 1 101", image), 0) << "plain bits need no blanks";
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255}));
  // Only one blank ends the header, so the second newline is the pel itself, with value 10. A
  // reader that skipped all blanks would find no raster.
  ASSERT_EQ(readText("P5 1 1 255\n\n", image), 0) << "the raster may start with a blank";
  EXPECT_EQ(image.row(0)[0], '\n');
}

TEST(PnmRead, MalformedFilesFailCleanly) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"wrong magic", "P7 1 1 255\n\x01"},
      {"not netpbm", "Q6 1 1 255\n\x01\x02\x03"},
      {"header cut short", "P6 1 1"},
      {"header ends without a blank", std::string("P5 1 1 255x\x01", 12)},
      {"width 0", "P5 0 1 255\n"},
      {"absurd width", "P5 99999999999 1 255\n\x01"},
      {"huge image, small file", "P5 60000 60000 255\n\x01"},
      {"maxval 0", "P5 1 1 0\n\x00"},
      {"maxval 65536", "P5 1 1 65536\n\x00\x00"},
      {"raw sample above maxval", "P5 2 1 100\n\x05\xC8"},
      {"plain sample above maxval", "P2 2 1 100\n5 101\n"},
      {"raw raster cut short", "P6 2 1 255\n\x01\x02\x03\x04"},
      {"plain raster cut short", "P3 2 1 255\n1 2 3 4 5\n"},
      {"plain bit other than 0 or 1", "P1 2 1\n0 2\n"},
      {"text in a plain raster", "P2 2 1 255\n1 x\n"},
  };
  for (const Case& c : cases) {
    Image image;
    // Any nonzero code passes, so the cases fix that a file is refused but not with which error.
    // EXPECT lets the remaining cases run after a failure.
    EXPECT_NE(readText(c.text, image), 0) << c.what;
  }
}
