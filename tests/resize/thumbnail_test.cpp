// Thumbnails through the reduced decode of JPEG and lossy WebP: photos scaled with a filter stay
// close to the full-decode result, nearest neighbour keeps the pels of the full image, and a
// gigapixel JPEG becomes a thumbnail in bounded memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "resize/resize.h"
#include "tests/gbm/codec_checks.h"

namespace vesmarin {
namespace {

using gbmtest::Image;

const std::string kPhotos = "/usr/share/backgrounds/mate/";

// tiloReSize(source, target, width, , options) through the real platform: its result string.
std::string resizeToWidth(const std::string& source, const std::string& target, int width,
                          const std::string& options) {
  const std::string w = std::to_string(width);
  const std::vector<const char*> texts = {source.c_str(), target.c_str(), w.c_str(), nullptr,
                                          options.c_str()};
  var result;
  reSize(rexxapi::Arguments(texts), result);
  return std::string(static_cast<char*>(result));
}

// Peak signal-to-noise ratio of two 8-bit images of the same size, in dB (infinite when equal).
double psnr(const Image& a, const Image& b) {
  const std::vector<std::uint8_t> pa = gbmtest::toRgba8(a);
  const std::vector<std::uint8_t> pb = gbmtest::toRgba8(b);
  double squares = 0.0;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    const double d = static_cast<double>(pa[i]) - pb[i];
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(pa.size() / 4 * 3);  // alpha is always equal
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A photo made into a thumbnail with and without the reduced decode.
struct Pair {
  Image reduced, full;
};

Pair thumbnails(const gbmtest::TempDir& dir, const std::string& photo, int width,
                const std::string& options) {
  Pair pair;
  const std::string reduced = dir.path("reduced.ppm"), full = dir.path("full.ppm");
  EXPECT_EQ(resizeToWidth(photo, reduced, width, options), "0");
  EXPECT_EQ(resizeToWidth(photo, full, width, options + " fulldecode"), "0");
  EXPECT_EQ(gbmtest::readImage(reduced, pair.reduced), 0);
  EXPECT_EQ(gbmtest::readImage(full, pair.full), 0);
  return pair;
}

struct Photo {
  const char* name;
  int width;
};
// Baseline 4:2:0 and 4:2:2, progressive 4:2:0 and 4:4:4.
const Photo kPhotoSet[] = {
    {"nature/Garden.jpg", 2560},
    {"nature/Blinds.jpg", 1920},
    {"nature/GreenMeadow.jpg", 1280},
    {"abstract/Elephants.jpg", 1920},
};

TEST(Thumbnail, ReducedDecodeStaysWithin40DecibelsOfTheFullDecodeWithTheSameFilter) {
  gbmtest::TempDir dir;
  for (const Photo& photo : kPhotoSet) {
    struct Target {
      int width;
      const char* filter;
      bool reduces;  // twice the width fits in 7/8 of the photo's
    };
    // From 64 pels to just under half the source, where the decoder works at full size again.
    const Target targets[] = {{64, "lanczos", true},
                              {200, "bilinear", true},
                              {500, "mitchell", true},
                              {photo.width * 7 / 16, "lanczos", true},
                              {photo.width / 2 - 1, "catmullrom", false}};
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(photo.name) + " to " + std::to_string(t.width) + " with " +
                   t.filter);
      const Pair pair = thumbnails(dir, kPhotos + photo.name, t.width, t.filter);
      ASSERT_TRUE(pair.reduced.gbm.w == t.width && pair.full.gbm.w == t.width);
      ASSERT_EQ(pair.reduced.gbm.h, pair.full.gbm.h);
      EXPECT_EQ(pair.reduced.data != pair.full.data, t.reduces);
      EXPECT_GE(psnr(pair.reduced, pair.full), 40.0);
    }
  }
}

TEST(Thumbnail, LossyWebpScaledByLibwebpStaysWithin3LevelsOfTheFullDecode) {
  gbmtest::TempDir dir;
  const std::string webp = dir.path("photo.webp");
  for (const Photo& photo : kPhotoSet) {
    ASSERT_EQ(gbmtest::run("cwebp -quiet -q 80 '" + kPhotos + photo.name + "' -o '" + webp + "'"), 0);
    struct Target {
      int width;
      const char* filter;
      bool reduces;  // eight times the width (four times the least size asked) fits in half
    };
    const Target targets[] = {{64, "lanczos", true},
                              {photo.width / 20, "mitchell", true},
                              {photo.width / 12, "lanczos", false}};
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(photo.name) + " to " + std::to_string(t.width));
      const Pair pair = thumbnails(dir, webp, t.width, t.filter);
      ASSERT_TRUE(pair.reduced.gbm.w == t.width && pair.full.gbm.w == t.width);
      ASSERT_EQ(pair.reduced.gbm.h, pair.full.gbm.h);
      EXPECT_EQ(pair.reduced.data != pair.full.data, t.reduces);
      EXPECT_LE(gbmtest::maxDifference(gbmtest::toRgba8(pair.reduced), gbmtest::toRgba8(pair.full)), 3);
    }
  }
}

TEST(Thumbnail, NearestNeighbourTakesItsPelsFromTheFullDecode) {
  gbmtest::TempDir dir;
  for (const Photo& photo : kPhotoSet) {
    SCOPED_TRACE(photo.name);
    const Pair pair = thumbnails(dir, kPhotos + photo.name, 160, "nearestneighbor");
    EXPECT_TRUE(gbmtest::samePels(pair.reduced, pair.full));
  }
}

// A baseline gray JPEG of 40000 x 25000 pels whose blocks all hold only a zero DC difference: one
// Huffman code of one bit for DC category 0 and one for the end of block, so that its entropy-coded
// data is all zero bits (mid gray) and the file is made in an instant.
std::vector<std::uint8_t> gigapixelJpeg(std::uint16_t w, std::uint16_t h) {
  std::vector<std::uint8_t> file = {0xFF, 0xD8};
  auto segment = [&](std::uint8_t marker, std::vector<std::uint8_t> body) {
    const auto length = static_cast<std::uint16_t>(body.size() + 2);
    file.insert(file.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                             static_cast<std::uint8_t>(length)});
    file.insert(file.end(), body.begin(), body.end());
  };
  std::vector<std::uint8_t> quantisation(65, 1);
  quantisation[0] = 0;  // 8-bit table 0
  segment(0xDB, quantisation);
  segment(0xC0, {8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                 static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 1, 1, 0x11, 0});
  for (std::uint8_t tableClass : {0x00, 0x10}) {  // DC table 0, AC table 0: symbol 0, code "0"
    std::vector<std::uint8_t> table(17, 0);
    table[0] = tableClass;
    table[1] = 1;
    table.push_back(0);
    segment(0xC4, table);
  }
  segment(0xDA, {1, 1, 0x00, 0, 63, 0});
  const std::uint64_t blocks = std::uint64_t{(w + 7u) / 8u} * ((h + 7u) / 8u);
  file.resize(file.size() + (2 * blocks + 7) / 8, 0);  // two bits a block
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

TEST(Thumbnail, AGigapixelJpegBecomesAThumbnailInAFewHundredMegabytes) {
  gbmtest::TempDir dir;
  const std::string source = dir.path("gigapixel.jpg"), target = dir.path("thumbnail.png");
  gbmtest::writeBytes(source, gigapixelJpeg(40000, 25000));
  // In a child process, whose peak resident memory is its own: the full decode would take 1 GB
  // for the pels alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(resizeToWidth(source, target, 160, "lanczos") == "0" ? 0 : 1);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak KiB";

  Image thumbnail;
  ASSERT_EQ(gbmtest::readImage(target, thumbnail), 0);
  EXPECT_EQ(thumbnail.gbm.w, 160);
  EXPECT_EQ(thumbnail.gbm.h, 100);
  for (std::uint8_t level : gbmtest::toRgba8(thumbnail)) ASSERT_TRUE(level == 128 || level == 255);
}

}  // namespace
}  // namespace vesmarin
