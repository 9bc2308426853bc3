// WebP: files cwebp wrote, lossless and lossy writing, options, damaged files.
#include <gtest/gtest.h>

#include "platform/gbm/io.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// The pels of a WebP file as libwebp's own dwebp decodes them: R, G, B, A, top row first.
std::vector<std::uint8_t> dwebpRgba(const std::string& path) {
  const std::string pam = output("dwebp -quiet -pam '" + path + "' -o - 2>/dev/null");
  const std::size_t end = pam.find("ENDHDR\n");
  if (end == std::string::npos) return {};
  return {pam.begin() + static_cast<std::ptrdiff_t>(end + 7), pam.end()};
}

}  // namespace

TEST(WebpRead, FilesCwebpWrote) {
  expectForeignFilesRead({{"webp-lossy.webp", 24},
                          {"webp-lossless.webp", 24},
                          {"webp-lossy-alpha.webp", 32},
                          {"webp-lossless-alpha.webp", 32}},
                         dwebpRgba);
  // The lossless files hold the source exactly, the colour under transparent pels included.
  Image lossless, png;
  ASSERT_EQ(readImage(fixture("webp-lossless-alpha.webp"), lossless), 0);
  ASSERT_EQ(readImage(fixture("png-rgba-8.png"), png), 0);
  EXPECT_TRUE(samePels(lossless, png));

  Image animated;
  EXPECT_EQ(readImage(fixture("webp-animated.webp"), animated), gbm::GBM_ERR_NOT_SUPP);
}

TEST(WebpWrite, LosslessRoundTripsExactly) {
  TempDir dir;
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    const Image image = patternImage(23, 7, bpp, 5);  // noise, and alpha 0 under some colours
    const std::string path = dir.path("out.webp");
    expectSameImage(writeAndReadBack(path, image, "lossless"), image);
    expectDecodesAlike(path, image, 0, dwebpRgba);
  }
}

TEST(WebpWrite, LossyWithQualityOption) {
  TempDir dir;
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    const Image image = smoothRamps(bpp);
    const std::vector<std::size_t> sizes =
        writtenSizes(image, "webp", {"quality=10", "", "quality=100"});
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    ASSERT_EQ(writeImage(dir.path("q.webp"), image), 0);
    Image back;
    ASSERT_EQ(readImage(dir.path("q.webp"), back), 0);
    EXPECT_EQ(back.gbm.bpp, bpp);
    EXPECT_LE(maxDifference(toRgba8(back), toRgba8(image)), 16);
    EXPECT_EQ(dwebpRgba(dir.path("q.webp")), toRgba8(back));
  }
  expectOptionsRefused(smoothRamps(24), "webp", {"quality=101", "quality=-1", "quality=fine"});
  EXPECT_EQ(writeImage(dir.path("wide.webp"), blankImage(16384, 1, 24)), gbm::GBM_ERR_BAD_SIZE);
}

TEST(WebpRead, TruncatedAndDamagedFilesFail) {
  for (const char* file : {"webp-lossy.webp", "webp-lossless-alpha.webp", "webp-lossy-alpha.webp"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 4, 12, 20, 30, size / 2, size - 1});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("webp-lossy.webp"));
  bytes[8] = 'X';  // "WEBP" of the RIFF header
  EXPECT_EQ(readBytesAs("webp", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
}

TEST(WebpRead, ImageDataThatEndsEarlyFails) {
  // Cut to two thirds, with the RIFF and chunk sizes made to agree with the cut: the file is well
  // formed, but the compressed data ends before the last pel. libwebp's lossless decoder does not
  // tell data that ends from damaged data.
  const struct {
    const char* file;
    int rc;
  } cases[] = {{"webp-lossy.webp", gbm::GBM_ERR_READ},
               {"webp-lossless.webp", gbm::GBM_ERR_BAD_DATA}};
  for (const auto& [file, rc] : cases) {
    std::vector<std::uint8_t> bytes = fileBytes(fixture(file));
    const std::size_t size = bytes.size() * 2 / 3 / 2 * 2;
    bytes.resize(size);
    gbm::storeLe32(bytes.data() + 4, static_cast<std::uint32_t>(size - 8));    // RIFF
    gbm::storeLe32(bytes.data() + 16, static_cast<std::uint32_t>(size - 20));  // VP8 or VP8L
    Image image;
    EXPECT_EQ(readBytesAs("webp", bytes, image), rc) << file;
  }
}
