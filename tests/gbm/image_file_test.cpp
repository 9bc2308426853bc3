// The read helper beside writeImageFile: a whole image read as other programs read it, and the code
// of the step that failed, with the file closed on every way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gbmhelp/gbmfile.h"
#include "tests/gbm/image_support.h"

namespace {

using gbmtest::fileBytes;
using gbmtest::TempDir;
using gbmtest::writeBytes;

std::size_t openHandles() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

gbmtest::Image asTestImage(const gbmhelp::ImageFile& file) {
  gbmtest::Image image;
  image.gbm = file.header;
  image.palette.assign(file.palette, file.palette + 256);
  const std::size_t bytes = gbmImageBytes(file.header.w, file.header.h, file.header.bpp);
  image.data.assign(file.data.data(), file.data.data() + bytes);
  return image;
}

TEST(ImageFileRead, ReadsTheWholeImageAsImageMagickDoes) {
  for (const char* name : {"fixtures/png-palette-4.png", "fixtures/bmp-24.bmp",
                           "fixtures/gif-frames.gif"}) {
    SCOPED_TRACE(name);
    gbmhelp::ImageFile file;
    ASSERT_EQ(gbmhelp::readImageFile(name, "", file), GBM_ERR_OK);
    EXPECT_EQ(gbmtest::toRgba8(asTestImage(file)), gbmtest::magickRgba8(std::string(name) + "[0]"));
  }
}

TEST(ImageFileRead, AnswersTheCodeOfTheStepThatFailedAndClosesTheFile) {
  TempDir dir;
  std::vector<std::uint8_t> bmp = fileBytes("fixtures/bmp-24.bmp");
  writeBytes(dir.path("garbage.bmp"), std::vector<std::uint8_t>(100, 'x'));
  bmp.resize(bmp.size() - 40);
  writeBytes(dir.path("cut.bmp"), bmp);
  struct Case {
    std::string file;
    const char* options;
    std::uint64_t maxDataBytes;
    int code;
  };
  const Case cases[] = {
      {"fixtures/bmp-24.bmp", "", GBM_MAX_IMAGE_BYTES, GBM_ERR_OK},
      {dir.path("no-type.xyz"), "", GBM_MAX_IMAGE_BYTES, GBM_ERR_NOT_FOUND},
      {dir.path("missing.bmp"), "", GBM_MAX_IMAGE_BYTES, GBM_ERR_READ},
      {dir.path("garbage.bmp"), "", GBM_MAX_IMAGE_BYTES, GBM_ERR_BAD_MAGIC},
      {"fixtures/bmp-24.bmp", "index=1", GBM_MAX_IMAGE_BYTES, GBM_ERR_NOT_FOUND},
      {"fixtures/bmp-24.bmp", "", 16, GBM_ERR_BAD_SIZE},
      {dir.path("cut.bmp"), "", GBM_MAX_IMAGE_BYTES, GBM_ERR_READ},
  };
  const std::size_t before = openHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.options);
    gbmhelp::ImageFile file;
    EXPECT_EQ(gbmhelp::readImageFile(c.file.c_str(), c.options, file, c.maxDataBytes), c.code);
    EXPECT_EQ(openHandles(), before);
  }
}

}  // namespace
