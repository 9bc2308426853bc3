// JPEG read at a reduced size: the scale chosen for the size asked, the order of the calls, the
// option that turns it off, formats that cannot reduce, progressive files at 1/8, turned photos.
// Its own program: the library-format tests load libheif and libjxl, and this needs neither.
#include <gtest/gtest.h>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

TEST(JpegRead, ReducedDecodeTakesTheSmallestEighthThatHoldsTheSizeAskedFor) {
  // The fixtures are 19 x 11; at M/8 libjpeg makes ceil(19M/8) x ceil(11M/8) pels.
  struct Case {
    std::int32_t minW, minH, w, h;
  };
  const Case cases[] = {
      {1, 1, 3, 2},   {3, 2, 3, 2},     {4, 2, 5, 3},     {8, 1, 8, 5},
      {1, 6, 10, 6},  {17, 10, 17, 10}, {18, 1, 19, 11},  {100, 100, 19, 11},
  };
  for (const char* file : {"jpeg-ycc-420.jpg", "jpeg-ycc-444.jpg", "jpeg-progressive.jpg",
                           "jpeg-gray.jpg", "jpeg-cmyk.jpg"}) {
    Image full;
    ASSERT_EQ(readImage(fixture(file), full), 0) << file;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " at least " + std::to_string(c.minW) + " x " +
                   std::to_string(c.minH));
      Image reduced;
      ASSERT_EQ(readImageReduced(fixture(file), c.minW, c.minH, reduced), 0);
      EXPECT_EQ(reduced.gbm.w, c.w);
      EXPECT_EQ(reduced.gbm.h, c.h);
      EXPECT_EQ(reduced.gbm.bpp, full.gbm.bpp);
    }
    Image kept;
    ASSERT_EQ(readImageReduced(fixture(file), 1, 1, kept, "index=0 FullDecode"), 0);
    EXPECT_TRUE(samePels(kept, full)) << file << ": fulldecode keeps the full size";
  }
}

TEST(JpegRead, ReducedDecodeComesBetweenHeaderAndDataAndOnlyWhereTheFormatCan) {
  const std::string jpeg = fixture("jpeg-ycc-420.jpg");
  int ft = 0;
  ASSERT_EQ(Gbm_guess_filetype(jpeg.c_str(), &ft), 0);
  const int fd = Gbm_io_open(jpeg.c_str(), GBM_O_RDONLY);
  ASSERT_GE(fd, 0);
  GBM gbm{};
  ASSERT_EQ(Gbm_read_header(jpeg.c_str(), fd, ft, &gbm, ""), 0);
  const GBM header = gbm;
  EXPECT_EQ(Gbm_read_reduced(fd, ft, &gbm, 0, 5), gbm::GBM_ERR_BAD_ARG);
  ASSERT_EQ(Gbm_read_reduced(fd, ft, &gbm, 4, 2), 0);
  EXPECT_EQ(gbm.w, 5);
  // The full-size header no longer describes what the reader fills.
  std::vector<std::uint8_t> data(4 * 19 * 11);
  GBM stale = header;
  EXPECT_EQ(Gbm_read_data(fd, ft, &stale, data.data()), gbm::GBM_ERR_BAD_ARG);
  EXPECT_EQ(Gbm_read_data(fd, ft, &gbm, data.data()), 0);
  EXPECT_EQ(Gbm_read_reduced(fd, ft, &gbm, 1, 1), gbm::GBM_ERR_BAD_ARG);  // the data is read
  Gbm_io_close(fd);

  // A format without reduced decoding keeps the full size and reads as without the call.
  Image full, asked;
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), full), 0);
  ASSERT_EQ(readImageReduced(fixture("png-rgb-8.png"), 2, 2, asked), 0);
  EXPECT_TRUE(samePels(asked, full));
}

TEST(JpegRead, AtAnEighthAProgressiveFileIsReadOnlyUpToItsFirstDcScan) {
  // The fixture cut inside its second scan: the first, the DC coefficients of every component, is
  // whole. At 1/8 that is all the decoder reads; at full size the cut shows.
  std::vector<std::uint8_t> bytes = fileBytes(fixture("jpeg-progressive.jpg"));
  const std::size_t first = markerAt(bytes, 0xDA);
  const std::vector<std::uint8_t> rest(bytes.begin() + static_cast<std::ptrdiff_t>(first) + 2,
                                       bytes.end());
  const std::size_t second = first + 2 + markerAt(rest, 0xDA);
  bytes.resize(second + 2 + (bytes[second + 2] << 8 | bytes[second + 3]) + 10);
  TempDir dir;
  writeBytes(dir.path("cut.jpg"), bytes);
  Image full, eighth, whole;
  EXPECT_EQ(readImage(dir.path("cut.jpg"), full), gbm::GBM_ERR_READ);
  ASSERT_EQ(readImageReduced(dir.path("cut.jpg"), 1, 1, eighth), 0);
  ASSERT_EQ(readImageReduced(fixture("jpeg-progressive.jpg"), 1, 1, whole), 0);
  EXPECT_EQ(eighth.gbm.w, 3);
  EXPECT_TRUE(samePels(eighth, whole));
}

TEST(JpegRead, ReducedDecodeOfATurnedPhotoAsksTheStoredImageForTheSwappedSize) {
  // Stored 19 x 11 and turned a quarter (Exif orientation 6): shown 11 x 19.
  TempDir dir;
  const std::string turned = dir.path("turned.jpg");
  writeBytes(turned, fileBytes(fixture("jpeg-ycc-420.jpg")));
  ASSERT_EQ(run("exiftool -q -overwrite_original -n -Orientation=6 '" + turned + "'"), 0);
  Image shown, stored;
  // At least 2 x 4 as shown is at least 4 x 2 as stored: 2/8 of it, 5 x 3.
  ASSERT_EQ(readImageReduced(turned, 2, 4, shown), 0);
  ASSERT_EQ(readImageReduced(turned, 4, 2, stored, "keeporientation"), 0);
  EXPECT_EQ(shown.gbm.w, 3);
  EXPECT_EQ(shown.gbm.h, 5);
  EXPECT_EQ(stored.gbm.w, 5);
  EXPECT_EQ(stored.gbm.h, 3);
  // The shown image is the stored one turned: its top row is the stored left column upwards.
  const std::vector<std::uint8_t> s = toRgba8(stored), t = toRgba8(shown);
  for (int x = 0; x < 3; ++x) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[4 * x + c], s[4 * ((2 - x) * 5) + c]) << x;
  }
}
