// AVIF: files avifenc wrote read as avifdec reads them, sequences, transformations, damaged and
// hostile files, and writing read back by avifdec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

struct Fixture {
  const char* file;
  int bpp;
};

// The fixtures that avifdec writes as we read them (avif-rotated-mirrored.avif is turned: avifdec
// 0.11 leaves the file's transformations out).
const Fixture kFixtures[] = {
    {"avif-rgb-8.avif", 24},           {"avif-rgba-8.avif", 32},
    {"avif-rgba-10.avif", 64},         {"avif-rgb-12.avif", 48},
    {"avif-gray.avif", 24},            {"avif-gray-limited.avif", 24},
    {"avif-yuv420.avif", 24},
    {"avif-alpha-limited.avif", 32},   {"avif-sequence.avif", 32},
};

// The image holds avifdec's decoding of the file at 16 bits (its 8-bit output of a monochrome file
// gives the coded samples, limited range left unexpanded): exactly for deep images, within a step
// where we convert to 8 bits and ImageMagick narrows avifdec's 16.
void expectAvifdecAgrees(const std::string& path, const Image& image,
                         const std::string& options = "") {
  const int difference = pelDifference(toolPels("avifdec -d 16 " + options, path, image), image);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, image.gbm.bpp >= 48 ? 0 : 1);
}

// An image that avifenc writes from the 19 by 11 fixture png-rgb-8.png with `options`.
std::string encoded(const TempDir& dir, const std::string& options) {
  const std::string path = dir.path("encoded.avif");
  EXPECT_EQ(run("avifenc -s 10 " + options + " " + fixture("png-rgb-8.png") + " " + path +
                " >/dev/null"),
            0);
  return path;
}

// The file with every 'ispe' of 19 x 11 pels stating `size` x `size` instead.
std::vector<std::uint8_t> withStatedSize(std::vector<std::uint8_t> bytes, std::uint16_t size) {
  const std::vector<std::uint8_t> stated = {'i', 's', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 19, 0, 0, 0, 11};
  const auto hi = static_cast<std::uint8_t>(size >> 8), lo = static_cast<std::uint8_t>(size);
  for (auto at = bytes.begin();
       (at = std::search(at, bytes.end(), stated.begin(), stated.end())) != bytes.end();) {
    at[10] = at[14] = hi;
    at[11] = at[15] = lo;
  }
  return bytes;
}
}  // namespace

TEST(AvifRead, FilesGiveAvifdecsPels) {
  // Limited-range gray and alpha are expanded to full range, 4:2:0 chroma upsampled as avifdec
  // does by default, deep samples scaled to 16 bits as avifdec writes them.
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    Image image;
    expectReads(f.file, 19, 11, f.bpp, image);
    expectAvifdecAgrees(fixture(f.file), image);
  }
  // Chroma is interpolated, not repeated as avifdec's nearest-neighbour choice repeats it.
  Image subsampled;
  ASSERT_EQ(readImage(fixture("avif-yuv420.avif"), subsampled), 0);
  EXPECT_GT(pelDifference(toolPels("avifdec -d 16 -u nearest", fixture("avif-yuv420.avif"), subsampled),
                          subsampled),
            8);
  // Black and white of the limited-range gray file are black and white.
  Image gray;
  ASSERT_EQ(readImage(fixture("avif-gray-limited.avif"), gray), 0);
  const std::vector<std::uint8_t> rgba = toRgba8(gray);
  EXPECT_LE(*std::min_element(rgba.begin(), rgba.end()), 2);
  EXPECT_GE(*std::max_element(rgba.begin(), rgba.end()), 253);
}

TEST(AvifRead, LargeImagesConvertedInBandsOnSeveralThreadsGiveAvifdecsPels) {
  // 1030 x 600 pels of 8 x 8 blocks of random colours, sharp chroma edges at every band's edge,
  // stored 4:2:0 at 8 and 12 bits: deep samples give avifdec's exactly.
  TempDir dir;
  Image blocks = blankImage(1030, 600, 24);
  std::srand(31);
  for (int by = 0; by < 600; by += 8) {
    for (int bx = 0; bx < 1030; bx += 8) {
      const int colour[3] = {std::rand() % 256, std::rand() % 256, std::rand() % 256};
      for (int y = by; y < std::min(by + 8, 600); ++y) {
        for (int x = bx; x < std::min(bx + 8, 1030); ++x) {
          for (int c = 0; c < 3; ++c) blocks.row(y)[3 * x + c] = static_cast<std::uint8_t>(colour[c]);
        }
      }
    }
  }
  const std::string png = dir.path("blocks.png"), avif = dir.path("blocks.avif");
  ASSERT_EQ(writeImage(png, blocks, ""), 0);
  for (const char* depth : {"8", "12"}) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(run(std::string("avifenc -s 10 -y 420 -d ") + depth + " " + png + " " + avif + " >/dev/null"), 0);
    Image image;
    ASSERT_EQ(readImage(avif, image), 0);
    expectAvifdecAgrees(avif, image);
  }
  // A clean aperture at an odd row (4:2:2) is cut from the bands of whole rows: the pels of the
  // uncut image there.
  ASSERT_EQ(run("avifenc -s 10 -y 422 --crop 10,51,1000,499 " + png + " " + avif + " >/dev/null"), 0);
  Image cut, whole;
  ASSERT_EQ(readImage(avif, cut), 0);
  ASSERT_EQ(readImage(avif, whole, "keeporientation"), 0);
  ASSERT_TRUE(cut.gbm.w == 1000 && cut.gbm.h == 499);
  const std::vector<std::uint8_t> c = toRgba8(cut), w = toRgba8(whole);
  for (std::size_t y = 0; y < 499; ++y) {
    ASSERT_TRUE(std::equal(c.begin() + 4 * 1000 * y, c.begin() + 4 * 1000 * (y + 1),
                           w.begin() + 4 * (1030 * (y + 51) + 10)))
        << "row " << y;
  }
}

TEST(AvifRead, SequenceFramesByIndex) {
  // The sequence holds the primary image too: index 0 reads it, index=N frame N of the sequence.
  const std::string path = fixture("avif-sequence.avif");
  Image first;
  ASSERT_EQ(readImage(path, first), 0);
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    Image frame;
    const std::string option = "index=" + std::to_string(index);
    ASSERT_EQ(readImage(path, frame, option.c_str()), 0);
    expectAvifdecAgrees(path, frame, "--index " + std::to_string(index));
    EXPECT_GT(pelDifference(pelsOf(first), frame), 50);  // mirrored
  }
  Image image;
  EXPECT_EQ(readImage(path, image, "index=3"), gbm::GBM_ERR_NOT_FOUND);
  EXPECT_EQ(readImage(fixture("avif-rgb-8.avif"), image, "index=1"), gbm::GBM_ERR_NOT_FOUND);
}

TEST(AvifRead, RotationMirrorAndCropAreAppliedAsHeifConvertApplies) {
  // heif-convert applies the transformations (crop, then rotation, then mirror); it converts
  // 4:4:4 YUV to RGB rounding its own way, within a step.
  TempDir dir;
  const std::vector<std::string> transforms = {
      "--irot 1",          "--irot 2",          "--irot 3",          "--imir 0",
      "--imir 1",          "--irot 1 --imir 0", "--irot 1 --imir 1", "--irot 2 --imir 0",
      "--irot 3 --imir 0", "--irot 3 --imir 1", "--clap 13,1,5,1,-2,1,1,1",
      "--clap 13,1,5,1,-2,1,1,1 --irot 1 --imir 1",
  };
  for (const std::string& transform : transforms) {
    SCOPED_TRACE(transform);
    const std::string path = encoded(dir, "--yuv 444 " + transform);
    Image shown;
    ASSERT_EQ(readImage(path, shown), 0);
    const int difference = pelDifference(toolPels("heif-convert --quiet", path, shown), shown);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 2);
    // The stored pels, uncut and unturned, are avifdec's.
    Image stored;
    ASSERT_EQ(readImage(path, stored, "keeporientation"), 0);
    EXPECT_EQ(stored.gbm.w, 19);
    expectAvifdecAgrees(path, stored);
  }
}

TEST(AvifRead, ACleanApertureOffTheChromaGridIsCutFromTheConvertedPels) {
  // 17 x 9 pels from (1, 1) of 19 x 11 with 4:2:0 chroma: avifdec decodes the whole image, and
  // its pels cut there are the image, chroma interpolated with its neighbours outside the cut.
  const std::string path = fixture("avif-clap-odd.avif");
  Image shown;
  expectReads("avif-clap-odd.avif", 17, 9, 24, shown);
  const std::string decodeAndCut =
      "sh -c 'avifdec -d 16 --no-strict \"$0\" \"$1.png\" && convert \"$1.png\" -crop 17x9+1+1 "
      "+repage \"$1\"'";
  const int difference = pelDifference(toolPels(decodeAndCut, path, shown), shown);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, 1);
  Image stored;
  ASSERT_EQ(readImage(path, stored, "keeporientation"), 0);
  EXPECT_EQ(stored.gbm.w, 19);
  expectAvifdecAgrees(path, stored, "--no-strict");
}

TEST(AvifRead, FilesThatOnlyAvifdecsStrictChecksRefuseAreRead) {
  // libheif before 1.12 wrote no 'pixi' property: here it is renamed into a property no reader
  // knows.
  std::vector<std::uint8_t> bytes = fileBytes(fixture("avif-rgba-8.avif"));
  const std::string pixi = "pixi";
  const auto at = std::search(bytes.begin(), bytes.end(), pixi.begin(), pixi.end());
  ASSERT_NE(at, bytes.end());
  std::copy_n("zzzz", 4, at);
  TempDir dir;
  const std::string path = dir.path("no-pixi.avif");
  writeBytes(path, bytes);
  Image image;
  EXPECT_NE(run("avifdec '" + path + "' " + dir.path("strict.png") + " >/dev/null 2>&1"), 0);
  ASSERT_EQ(readImage(path, image), 0);
  expectAvifdecAgrees(path, image, "--no-strict");
}

TEST(AvifRead, TruncatedDamagedAndHostileFilesFail) {
  for (const char* file : {"avif-rgba-8.avif", "avif-rgb-12.avif"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 8, 12, 40, 200, size / 2, size - 1});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("avif-rgb-8.avif"));
  bytes[4] = 'x';  // "ftyp"
  EXPECT_EQ(readBytesAs("avif", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
  // A grid reads whole; its canvas claimed at 20000 x 20000 pels, or its cells all naming one
  // tile, it is refused before anything is decoded.
  ASSERT_EQ(readImage(fixture("avif-grid.avif"), image), 0);
  expectAvifdecAgrees(fixture("avif-grid.avif"), image);
  for (const char* file : {"avif-grid-uncovered.avif", "avif-grid-repeated-tile.avif"}) {
    SCOPED_TRACE(file);
    EXPECT_NE(readImage(fixture(file), image), 0);
  }
  // A 19 x 11 picture whose images state 16000 x 16000 pels in their 'ispe' (libavif would
  // stretch it to that size): a still image's short sequence header and a sequence's full one.
  for (const char* file : {"avif-rgb-8.avif", "avif-sequence.avif"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(readBytesAs("avif", withStatedSize(fileBytes(fixture(file)), 16000), image),
              gbm::GBM_ERR_BAD_DATA);
  }
}

TEST(AvifWrite, EveryDepthIsReadBackByAvifdec) {
  TempDir dir;
  struct Case {
    int bpp;
    bool grayPalette;
    int readBpp;
  };
  const Case cases[] = {{8, true, 24}, {8, false, 24}, {24, false, 24},
                        {32, false, 32}, {48, false, 48}, {64, false, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    Image image = blankImage(23, 9, c.bpp);
    // Smooth ramps that a lossy codec keeps closely; alpha is stored without loss in practice.
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 23; ++x) {
        if (c.bpp == 8) {
          image.row(y)[x] = static_cast<std::uint8_t>(x * 10 + y * 2);
          continue;
        }
        const int samples = c.bpp == 24 || c.bpp == 48 ? 3 : 4;
        for (int s = 0; s < samples; ++s) {
          const int v = s == 3 ? 255 - x * 8 : 30 + x * 6 + y * 4 + s * 20;
          if (c.bpp >= 48) {
            reinterpret_cast<std::uint16_t*>(image.row(y))[x * samples + s] =
                static_cast<std::uint16_t>(v * 257);
          } else {
            image.row(y)[x * samples + s] = static_cast<std::uint8_t>(v);
          }
        }
      }
    }
    if (c.bpp == 8) {
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        image.palette[i] = c.grayPalette ? GBMRGB{v, v, v}
                                         : GBMRGB{v, static_cast<std::uint8_t>(255 - v), 128};
      }
    }
    const std::string path = dir.path("out.avif");
    ASSERT_EQ(writeImage(path, image, "quality=90"), 0);
    Image back;
    ASSERT_EQ(readImage(path, back), 0);
    EXPECT_EQ(back.gbm.bpp, c.readBpp);
    // avifdec reads the file, and both decodings are close to what was written.
    const int tolerance = c.readBpp >= 48 ? 12 * 257 : 12;
    EXPECT_LE(pelDifference(pelsOf(image), back), tolerance);
    EXPECT_LE(pelDifference(toolPels("avifdec", path, back), image), tolerance);
  }
}

TEST(AvifWrite, QualityOptionTradesSizeAndHeicIsNotWritten) {
  TempDir dir;
  const Image image = smoothRamps(32);
  const std::vector<std::size_t> sizes =
      writtenSizes(image, "avif", {"quality=10", "", "quality=100"});
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  expectOptionsRefused(image, "avif", {"quality=101", "quality=-1", "quality=best"});

  int ft = 0;
  ASSERT_EQ(Gbm_guess_filetype("photo.HEIC", &ft), 0);
  GBMFT type{};
  ASSERT_EQ(Gbm_query_filetype(ft, &type), 0);
  EXPECT_STREQ(type.extensions, "HEIC HEIF");
  EXPECT_EQ(type.flags, 0);
  EXPECT_EQ(writeImage(dir.path("out.heic"), image), gbm::GBM_ERR_BAD_DEPTH);
}

