// WebP: files cwebp wrote, lossless and lossy writing, options, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/gbm/codecs/webp/webp_animation.h"
#include "platform/gbm/io/byte_order.h"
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

  // A still file holds image 0 alone.
  EXPECT_EQ(readImage(fixture("webp-lossy.webp"), png, "index=1"), gbm::GBM_ERR_NOT_FOUND);
}

TEST(WebpRead, ReducedDecodeScalesStillLossyImagesWithoutAlphaOnly) {
  // A lossy 640 x 400 photo is scaled by libwebp to four times the size asked for where that is at
  // most half of it on each axis; otherwise it keeps its full size.
  TempDir dir;
  const std::string photo = dir.path("photo.webp");
  ASSERT_EQ(run("cwebp -quiet -q 80 -resize 640 400 /usr/share/backgrounds/mate/nature/Garden.jpg -o '" +
                photo + "'"),
            0);
  for (const ReducedSize& size :
       {ReducedSize{20, 12, 80, 48}, {80, 50, 320, 200}, {81, 50, 640, 400}, {80, 51, 640, 400}}) {
    Image reduced;
    expectReducedTo(photo, size, 24, reduced);
  }
  // Lossless images, alpha and animations are read whole.
  for (const char* file : {"webp-lossless.webp", "webp-lossy-alpha.webp", "webp-lossless-alpha.webp",
                           "webp-animated.webp"}) {
    SCOPED_TRACE(file);
    Image full, asked;
    ASSERT_EQ(readImage(fixture(file), full), 0);
    ASSERT_EQ(readImageReduced(fixture(file), 1, 1, asked), 0);
    EXPECT_TRUE(samePels(asked, full));
  }
}

namespace {

// Frame `frame` of ImageMagick's coalesced frames of an animation, 8-bit R, G, B, A.
std::vector<std::uint8_t> magickCoalescedFrame(const std::string& path, int frame) {
  return pipedRgba8("convert '" + path + "' -coalesce miff:- | convert 'miff:-[" +
                    std::to_string(frame) + "]' miff:-");
}

// The largest difference in the pels that are not fully transparent in both: ImageMagick keeps
// another colour under a disposed frame than libwebp does.
int visibleDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    if (a[i + 3] == 0 && b[i + 3] == 0) continue;
    for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(a[i + c] - b[i + c]));
  }
  return most;
}

}  // namespace

TEST(WebpRead, AnimatedFramesAsPillowAndImageMagickComposeThem) {
  // img2webp's two lossy frames; and four frames put together by webpmux: a full lossless one,
  // a smaller one blended at an offset and then disposed to the background, one at another
  // offset without blending, and a lossy one blended over all of them.
  // ImageMagick 6.9.11 blends a frame that the file marks not to be blended (img2webp's second
  // frame, with alpha), so it is compared only where it composes as the format says.
  const struct {
    const char* file;
    int frames;
    bool magickComposes;
  } cases[] = {{"webp-animated.webp", 2, false}, {"webp-animated-composed.webp", 4, true}};
  for (const auto& [file, frames, magickComposes] : cases) {
    SCOPED_TRACE(file);
    const std::string path = fixture(file);
    for (int frame = 0; frame < frames; ++frame) {
      SCOPED_TRACE(frame);
      Image image;
      const std::string option = "index=" + std::to_string(frame);
      ASSERT_EQ(readImage(path, image, option.c_str()), 0);
      EXPECT_EQ(image.gbm.w, 19);
      EXPECT_EQ(image.gbm.h, 11);
      EXPECT_EQ(image.gbm.bpp, 32);
      const std::vector<std::uint8_t> got = toRgba8(image);
      EXPECT_EQ(got, pillowRgba8(path, frame));
      if (magickComposes) {
        EXPECT_LE(visibleDifference(got, magickCoalescedFrame(path, frame)), 2);
      }
    }
    Image first, image;
    ASSERT_EQ(readImage(path, first), 0);
    ASSERT_EQ(readImage(path, image, "index=0"), 0);
    EXPECT_TRUE(samePels(first, image)) << "frame 0 by default";
    const std::string past = "index=" + std::to_string(frames);
    EXPECT_EQ(readImage(path, image, past.c_str()), gbm::GBM_ERR_NOT_FOUND);
  }
}

TEST(WebpRead, AnimationTellsItsTiming) {
  std::vector<std::uint8_t> file = fileBytes(fixture("webp-animated-composed.webp"));
  const std::unique_ptr<gbm::WebpAnimation> animation = gbm::WebpAnimation::parse(file);
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->complete());
  EXPECT_EQ(animation->frameCount(), 4u);
  EXPECT_EQ(animation->loopCount(), 3u);
  const int durations[] = {100, 150, 200, 50};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(animation->frameDuration(i), durations[i]) << i;
  EXPECT_EQ(animation->frameDuration(4), -1);
  // Frames may be asked for in any order.
  const std::uint8_t* canvas = nullptr;
  ASSERT_TRUE(animation->composedFrame(3, canvas));
  const std::vector<std::uint8_t> last(canvas, canvas + 19 * 11 * 4);
  ASSERT_TRUE(animation->composedFrame(1, canvas));
  ASSERT_TRUE(animation->composedFrame(3, canvas));
  EXPECT_TRUE(std::equal(last.begin(), last.end(), canvas));
  EXPECT_FALSE(animation->composedFrame(4, canvas));
}

TEST(WebpRead, ACanvasBeyondTheFramesIsTransparentUpToABound) {
  // The canvas of the extended header (24-bit width - 1 and height - 1) made larger than its
  // frames: 40 by 30 reads, the pels no frame paints fully transparent, as Pillow shows them.
  TempDir dir;
  auto withCanvas = [](std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> bytes = fileBytes(fixture("webp-animated-composed.webp"));
    for (int i = 0; i < 3; ++i) {
      bytes[24 + i] = static_cast<std::uint8_t>((w - 1) >> (8 * i));
      bytes[27 + i] = static_cast<std::uint8_t>((h - 1) >> (8 * i));
    }
    return bytes;
  };
  const std::string larger = dir.path("larger.webp");
  writeBytes(larger, withCanvas(40, 30));
  Image image;
  ASSERT_EQ(readImage(larger, image, "index=2"), 0);
  EXPECT_EQ(image.gbm.w, 40);
  EXPECT_EQ(image.gbm.h, 30);
  EXPECT_EQ(toRgba8(image), pillowRgba8(larger, 2));
  // 16383 by 16383 pels for frames of 19 by 11: a claim of a few bytes, refused at the header
  // instead of costing two canvases of 1 GiB.
  EXPECT_EQ(readBytesAs("webp", withCanvas(16383, 16383), image), gbm::GBM_ERR_BAD_DATA);
}

TEST(WebpRead, DamagedAnimationsFail) {
  const std::string path = fixture("webp-animated-composed.webp");
  const std::size_t size = fileBytes(path).size();
  expectCutsFail(path, {0, 12, 30, 60, size / 2, size - 1});
  // Cut inside a frame, the RIFF size made to agree: the frames before the cut still count, and
  // the read fails.
  std::vector<std::uint8_t> bytes = fileBytes(path);
  bytes.resize(size / 2 / 2 * 2);
  gbm::storeLe32(bytes.data() + 4, static_cast<std::uint32_t>(bytes.size() - 8));
  Image image;
  EXPECT_NE(readBytesAs("webp", bytes, image), 0);
  // The lossless image data of the second frame damaged: it and the frames after it fail.
  bytes = fileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t second = text.find("VP8L", text.find("VP8L") + 4);
  ASSERT_NE(second, std::string::npos);
  for (std::size_t i = second + 13; i < second + 21; ++i) bytes[i] ^= 0x5A;  // inside its 15 bytes
  EXPECT_EQ(readBytesAs("webp", bytes, image, "index=0"), 0);
  EXPECT_EQ(readBytesAs("webp", bytes, image, "index=1"), gbm::GBM_ERR_BAD_DATA);
  EXPECT_EQ(readBytesAs("webp", bytes, image, "index=3"), gbm::GBM_ERR_BAD_DATA);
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
