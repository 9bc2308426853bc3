// JPEG XL: files cjxl wrote, lossless and lossy writing read back by djxl, options, damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gbm/metadata/blocks.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

TEST(JxlRead, FilesCjxlWroteGiveDjxlsPels) {
  struct Case {
    const char* file;
    int w, h, bpp;
  };
  const Case cases[] = {
      {"jxl-rgb-8.jxl", 19, 11, 24},      {"jxl-lossless.jxl", 19, 11, 24},
      {"jxl-rgba-8.jxl", 19, 11, 32},     {"jxl-rgb-16.jxl", 19, 11, 48},
      {"jxl-gray.jxl", 19, 11, 8},        {"jxl-from-jpeg.jxl", 19, 11, 24},
      {"jxl-orientation-6.jxl", 11, 19, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Image image;
    expectReads(c.file, c.w, c.h, c.bpp, image);
    EXPECT_EQ(pelDifference(toolPels("djxl", fixture(c.file), image), image), 0);
  }
  // The lossless file holds its source's pels; the gray one reads with the gray ramp.
  Image lossless, png, gray;
  ASSERT_EQ(readImage(fixture("jxl-lossless.jxl"), lossless), 0);
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), png), 0);
  EXPECT_TRUE(samePels(lossless, png));
  ASSERT_EQ(readImage(fixture("jxl-gray.jxl"), gray), 0);
  EXPECT_EQ(gray.palette[0].g, 0);
  EXPECT_EQ(gray.palette[200].r, 200);
}

TEST(JxlWrite, LosslessRoundTripsExactlyAndDjxlAgrees) {
  TempDir dir;
  for (int bpp : {8, 24, 32, 48, 64}) {
    SCOPED_TRACE(bpp);
    Image image = patternImage(23, 7, bpp, 9);  // noise, alpha 0 under some colours
    if (bpp == 8) useGrayRamp(image);
    const std::string path = dir.path("out.jxl");
    ASSERT_EQ(writeImage(path, image, "lossless"), 0);
    Image back;
    ASSERT_EQ(readImage(path, back), 0);
    EXPECT_EQ(back.gbm.bpp, bpp);
    EXPECT_TRUE(samePels(back, image));
    // djxl 0.7 writes no PNG of 16-bit samples with 16-bit alpha ("alpha bit depth does not
    // match"), whoever wrote the file: cjxl's own such files fail alike.
    if (bpp != 64) {
      EXPECT_EQ(pelDifference(toolPels("djxl", path, back), back), 0);
    }
  }
  // An 8-bit image with a colour palette is stored in colour; 16-bit gray as gray.
  Image palette = patternImage(17, 5, 8, 4);
  Image back = roundTrip(palette, "jxl", "quality=100");
  EXPECT_EQ(back.gbm.bpp, 24);
  EXPECT_EQ(toRgba8(back), toRgba8(palette));
  Image gray16 = blankImage(9, 4, 48);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 9; ++x) {
      for (int s = 0; s < 3; ++s) {
        reinterpret_cast<std::uint16_t*>(gray16.row(y))[x * 3 + s] =
            static_cast<std::uint16_t>(x * 7000 + y * 11);
      }
    }
  }
  const std::string path = dir.path("gray16.jxl");
  ASSERT_EQ(writeImage(path, gray16, "lossless"), 0);
  EXPECT_NE(output("jxlinfo '" + path + "' 2>/dev/null").find("Grayscale"), std::string::npos);
  Image grayBack;
  ASSERT_EQ(readImage(path, grayBack), 0);
  EXPECT_TRUE(samePels(grayBack, gray16));
}

TEST(JxlWrite, LossyQualityOption) {
  TempDir dir;
  const Image image = smoothRamps(24);
  const std::vector<std::size_t> sizes = writtenSizes(image, "jxl", {"quality=20", "", "quality=99"});
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  ASSERT_EQ(writeImage(dir.path("q.jxl"), image), 0);
  Image back;
  ASSERT_EQ(readImage(dir.path("q.jxl"), back), 0);
  EXPECT_LE(maxDifference(toRgba8(back), toRgba8(image)), 24);  // distance 1: visually lossless
  EXPECT_EQ(pelDifference(toolPels("djxl", dir.path("q.jxl"), back), back), 0);
  expectOptionsRefused(image, "jxl", {"quality=101", "quality=-1", "quality=good"});
}

TEST(JxlRead, TruncatedAndDamagedFilesFail) {
  for (const char* file : {"jxl-rgb-8.jxl", "jxl-rgba-8.jxl", "jxl-orientation-6.jxl"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 1, 2, 12, 40, size / 2, size - 1}, true);
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("jxl-rgb-8.jxl"));
  bytes[0] = 0x00;
  bytes[1] = 0x00;
  bytes[2] = 0x00;
  bytes[3] = 0x0D;  // neither a codestream nor a container
  EXPECT_EQ(readBytesAs("jxl", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
}

TEST(JxlRead, KeepOrientationGivesTheStoredPels) {
  Image shown, stored;
  ASSERT_EQ(readImage(fixture("jxl-orientation-6.jxl"), shown), 0);
  ASSERT_EQ(readImage(fixture("jxl-orientation-6.jxl"), stored, "keeporientation"), 0);
  ASSERT_EQ(stored.gbm.w, shown.gbm.h);
  ASSERT_EQ(stored.gbm.h, shown.gbm.w);
  // Orientation 6 shows the stored image turned a quarter clockwise: stored pel (x, y), counted
  // from the top left, is shown at (h - 1 - y, x).
  const std::vector<std::uint8_t> s = toRgba8(stored), d = toRgba8(shown);
  const int w = stored.gbm.w, h = stored.gbm.h;
  int mismatches = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t from = (static_cast<std::size_t>(y) * w + x) * 4;
      const std::size_t to = (static_cast<std::size_t>(x) * h + (h - 1 - y)) * 4;
      mismatches += std::memcmp(&s[from], &d[to], 4) != 0;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(JxlWrite, AProfileThatCannotBeConvertedFromIsLeftOut) {
  // Read in a session, so that the file's profile is kept for the writer: libjxl would stop the
  // process converting from it into its lossy colour space.
  Gbm_init();
  Image image;
  TempDir dir;
  EXPECT_EQ(readImage(fixture("jxl-icc-not-convertible.jxl"), image), 0);
  EXPECT_EQ(gbm::heldBlockCount(), 1u);
  EXPECT_EQ(writeImage(dir.path("lossy.jxl"), image), 0);
  Image back;
  EXPECT_EQ(readImage(dir.path("lossy.jxl"), back), 0);
  Gbm_deinit();
}
