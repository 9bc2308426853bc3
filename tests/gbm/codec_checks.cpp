#include "tests/gbm/codec_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/gbm/pels/rows.h"

namespace gbmtest {

std::size_t markerAt(const std::vector<std::uint8_t>& bytes, std::uint8_t code) {
  // Comparing i + 1 with the size, rather than i with size() - 1, keeps an empty vector from
  // wrapping around to a huge bound.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == code) return i;
  }
  ADD_FAILURE() << "no marker " << int{code};
  return 0;
}

gbm::ImageFacts factsOf(const Image& image) { return gbm::readFacts(image.gbm); }

std::vector<std::uint8_t> rgbaWithTransparency(const Image& image) {
  std::vector<std::uint8_t> rgba = toRgba8(image);
  const int transparent = factsOf(image).transparentIndex;
  const int bpp = image.gbm.bpp;
  if (transparent < 0 || bpp > 8) return rgba;
  std::size_t i = 0;
  // Row 0 of an Image is the bottom one while toRgba8 starts at the top, so the rows run downwards
  // in y to keep i in step with rgba.
  for (int y = image.gbm.h - 1; y >= 0; --y) {
    const std::uint8_t* r = image.row(y);
    for (int x = 0; x < image.gbm.w; ++x, ++i) {
      const int perByte = 8 / bpp;
      // The leftmost pel sits in the highest bits. At 4 bpp, x = 2 reads byte 1 shifted right by 4
      // and x = 3 the same byte shifted by 0, both masked with 15.
      const int index = r[x / perByte] >> (8 - bpp * (1 + x % perByte)) & ((1 << bpp) - 1);
      if (index == transparent) rgba[4 * i + 3] = 0;
    }
  }
  return rgba;
}

int maxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return INT_MAX;
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

void expectDecodesAlike(const std::string& path, const Image& image, int tolerance,
                        Rgba8Decoder decoder) {
  // Deep images are compared exactly and through ImageMagick; tolerance and decoder apply to the
  // 8-bit path only.
  if (image.gbm.bpp == 48 || image.gbm.bpp == 64) {
    EXPECT_EQ(magickRgb16(path, image.gbm.bpp == 64), toRgb16(image));
  } else if (tolerance == 0) {
    EXPECT_EQ(decoder(path), rgbaWithTransparency(image));
  } else {
    EXPECT_LE(maxDifference(decoder(path), rgbaWithTransparency(image)), tolerance);
  }
}

void expectForeignFilesRead(const std::vector<ForeignFile>& files, Rgba8Decoder decoder) {
  for (const ForeignFile& f : files) {
    SCOPED_TRACE(f.file);
    const std::string path = fixture(f.file);
    Image image;
    // ASSERT leaves this helper, not the calling test: the remaining files are skipped and the
    // caller continues.
    ASSERT_EQ(readImage(path, image), 0);
    EXPECT_EQ(image.gbm.w, 19);
    EXPECT_EQ(image.gbm.h, 11);
    EXPECT_EQ(image.gbm.bpp, f.bpp);
    expectDecodesAlike(path, image, f.tolerance, decoder);
  }
}

Image writeAndReadBack(const std::string& path, const Image& image, const char* options) {
  Image back;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
  // failed write the read is still attempted, and the caller gets whatever `back` then holds.
  EXPECT_EQ(writeImage(path, image, options), 0);
  EXPECT_EQ(readImage(path, back), 0);
  return back;
}

void expectSameImage(const Image& got, const Image& expected) {
  EXPECT_TRUE(samePels(got, expected));
  // The depth test in the condition makes the loop run zero times for images without a palette; at
  // 4 bpp it covers 16 entries.
  for (int i = 0; expected.gbm.bpp <= 8 && i < (1 << expected.gbm.bpp); ++i) {
    SCOPED_TRACE("palette entry " + std::to_string(i));
    EXPECT_EQ(got.palette[i].r, expected.palette[i].r);
    EXPECT_EQ(got.palette[i].g, expected.palette[i].g);
    EXPECT_EQ(got.palette[i].b, expected.palette[i].b);
  }
}

void makeEveryPelGray(Image& image) {
  // Bytes per sample: 1 at 24 and 32 bpp, 2 at 48 and 64. Dividing by the sample's bits gives the
  // channels, so 64 / 16 = 4. Green is the middle colour sample, and a fourth channel, alpha, is
  // left alone.
  const int sample = image.gbm.bpp == 24 || image.gbm.bpp == 32 ? 1 : 2;
  const int channels = image.gbm.bpp / (8 * sample);
  for (int y = 0; y < image.gbm.h; ++y) {
    std::uint8_t* r = image.row(y);
    for (int x = 0; x < image.gbm.w; ++x) {
      std::uint8_t* pel = r + x * channels * sample;
      std::memcpy(pel, pel + sample, sample);
      std::memcpy(pel + 2 * sample, pel + sample, sample);
    }
  }
}

void expectCutsFail(const std::string& path, const std::vector<std::size_t>& cuts,
                    bool codecPrints) {
  const std::vector<std::uint8_t> whole = fileBytes(path);
  ASSERT_FALSE(whole.empty()) << path;
  const std::string extension = path.substr(path.rfind('.') + 1);
  for (std::size_t cut : cuts) {
    // A length at or past the end would hand over the whole file, which reads successfully and
    // would fail the check for a non-zero code.
    if (cut >= whole.size()) continue;
    SCOPED_TRACE(path + " cut at " + std::to_string(cut));
    // GoogleTest allows one capture per stream at a time, so both must be collected before the
    // next round; nothing between here and there may leave the loop.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Image image;
    const int rc = readBytesAs(extension, {whole.begin(), whole.begin() + cut}, image);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string printed = testing::internal::GetCapturedStderr();
    if (!codecPrints) {
      EXPECT_EQ(printed, "");
    }
    EXPECT_NE(rc, 0);
  }
}

namespace {
bool isDeep(const Image& image) { return image.gbm.bpp == 48 || image.gbm.bpp == 64; }
}  // namespace

Pels toolPels(const std::string& tool, const std::string& path, const Image& like) {
  TempDir dir;
  const std::string png = dir.path("decoded.png");
  Pels pels;
  // The quotes keep a path with spaces in one piece. When the tool fails, both vectors stay empty.
  if (run(tool + " '" + path + "' '" + png + "' >/dev/null 2>&1") != 0) return pels;
  if (isDeep(like)) {
    pels.rgb16 = magickRgb16(png, like.gbm.bpp == 64);
  } else {
    pels.rgba8 = magickRgba8(png);
  }
  return pels;
}

Pels pelsOf(const Image& image) {
  return isDeep(image) ? Pels{{}, toRgb16(image)} : Pels{toRgba8(image), {}};
}

// The scale follows the depth: a difference of 1 is one step of 255 up to 32 bpp, but one of 65535
// for deep images.
int pelDifference(const Pels& pels, const Image& image) {
  if (!isDeep(image)) return maxDifference(pels.rgba8, toRgba8(image));
  const std::vector<std::uint16_t> ours = toRgb16(image);
  if (ours.size() != pels.rgb16.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    most = std::max(most, std::abs(ours[i] - pels.rgb16[i]));
  }
  return most;
}

void expectReads(const std::string& file, int w, int h, int bpp, Image& image) {
  ASSERT_EQ(readImage(fixture(file), image), 0);
  EXPECT_EQ(image.gbm.w, w);
  EXPECT_EQ(image.gbm.h, h);
  EXPECT_EQ(image.gbm.bpp, bpp);
}

void expectReducedTo(const std::string& path, const ReducedSize& size, int bpp, Image& image) {
  SCOPED_TRACE(path + " at least " + std::to_string(size.minW) + " x " + std::to_string(size.minH));
  ASSERT_EQ(readImageReduced(path, size.minW, size.minH, image), 0);
  EXPECT_EQ(image.gbm.w, size.w);
  EXPECT_EQ(image.gbm.h, size.h);
  EXPECT_EQ(image.gbm.bpp, bpp);
}

Image smoothRamps(int bpp) {
  Image image = blankImage(40, 30, bpp);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The factors keep every sample within a byte: at x = 39, y = 29 the first three reach 233,
      // 232 and 234, and alpha falls no lower than 177. A wrap from 255 to 0 would put a hard edge
      // into the ramps, which lossy codecs keep badly.
      std::uint8_t* pel = image.row(y) + x * (bpp / 8);
      pel[0] = static_cast<std::uint8_t>(x * 3 + y * 4);
      pel[1] = static_cast<std::uint8_t>(y * 8);
      pel[2] = static_cast<std::uint8_t>(x * 6);
      if (bpp == 32) pel[3] = static_cast<std::uint8_t>(255 - x * 2);
    }
  }
  return image;
}

std::vector<std::size_t> writtenSizes(const Image& image, const std::string& extension,
                                      const std::vector<const char*>& options) {
  TempDir dir;
  const std::string path = dir.path("sized." + extension);
  std::vector<std::size_t> sizes;
  for (const char* text : options) {
    // All options write to the same path, so each file must fully replace the one before. A failed
    // write still adds a size, which keeps the results in step with the options.
    EXPECT_EQ(writeImage(path, image, text), 0) << text;
    sizes.push_back(fileBytes(path).size());
  }
  return sizes;
}

void expectOptionsRefused(const Image& image, const std::string& extension,
                          const std::vector<const char*>& options) {
  TempDir dir;
  for (const char* text : options) {
    EXPECT_EQ(writeImage(dir.path("bad." + extension), image, text), gbm::GBM_ERR_BAD_OPTION)
        << text;
  }
}

Image roundTrip(const Image& image, const std::string& extension, const char* options) {
  TempDir dir;
  return writeAndReadBack(dir.path("round." + extension), image, options);
}

Image photoLikeImage(int w, int h, int bpp) {
  Image image = blankImage(w, h, bpp);
  const Image noise = patternImage(w, h, bpp, 9);
  const std::uint64_t used = gbm::packedRowBytes(w, bpp);
  for (int y = 0; y < h; ++y) {
    for (std::uint64_t i = 0; i < used; ++i) {
      // The ramp rises by 1 every 3 bytes and by 2 per row, with 0 to 3 of noise on top: byte 30
      // of row 5 lies between 20 and 23. Larger sums wrap at 256.
      image.row(y)[i] = static_cast<std::uint8_t>(i / 3 + y * 2 + noise.row(y)[i] % 4);
    }
  }
  image.palette = noise.palette;
  return image;
}

void expectCompressionLevelsKeepPels(const Image& image, const std::string& extension) {
  TempDir dir;
  const std::string path = dir.path("levels." + extension);
  auto sizeAt = [&](const std::string& options) {
    SCOPED_TRACE(options);
    expectSameImage(writeAndReadBack(path, image, options.c_str()), image);
    expectMagickReadsTheSamePels(path, image);
    return fileBytes(path).size();
  };
  const std::size_t stored = sizeAt("compression=0");
  const std::size_t fast = sizeAt("compression=1");
  // The capital letter also checks that option names ignore case.
  const std::size_t best = sizeAt("Compression=9");
  EXPECT_GT(stored, fast);
  EXPECT_LE(best, fast);
  expectOptionsRefused(image, extension,
                       {"compression=10", "compression=-1", "compression=best", "compression="});
}

void useGrayRamp(Image& image) {
  const int n = 1 << image.gbm.bpp;
  std::fill(image.palette.begin(), image.palette.end(), GBMRGB{0, 0, 0});
  for (int i = 0; i < n; ++i) {
    // Adding half the divisor rounds to the nearest level: at 4 bpp entry 1 is (255 + 7) / 15 =
    // 17, and the last entry is exactly 255. The depth must be 8 bpp or less, or the loop would
    // run past the palette.
    const auto v = static_cast<std::uint8_t>((i * 255 + (n - 1) / 2) / (n - 1));
    image.palette[i] = GBMRGB{v, v, v};
  }
}

}  // namespace gbmtest
