// HEIF and AVIF: files heif-enc and avifenc wrote, AVIF writing read back by avifdec, damaged files.
#include <gtest/gtest.h>

#include "platform/gbm/heif_canvas.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

struct Fixture {
  const char* file;
  int w, h, bpp;
  int bits;  // per sample in the file
};

// Every fixture, as heif-enc or avifenc wrote it from the 19 by 11 sources.
const Fixture kFixtures[] = {
    {"heif-rgb-8.heic", 19, 11, 24, 8},        {"heif-rgba-8.heic", 19, 11, 32, 8},
    {"heif-rgb-10.heic", 19, 11, 48, 10},      {"avif-rgb-8.avif", 19, 11, 24, 8},
    {"avif-rgba-8.avif", 19, 11, 32, 8},       {"avif-rgba-10.avif", 19, 11, 64, 10},
    {"avif-rgb-12.avif", 19, 11, 48, 12},      {"avif-gray.avif", 19, 11, 24, 8},
    {"avif-rotated-mirrored.avif", 11, 19, 24, 8},
};

bool isAvif(const Fixture& f) { return std::string(f.file).find(".avif") != std::string::npos; }

}  // namespace

TEST(HeifRead, FilesTheEncodersWroteGiveTheDecodersPels) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    Image image;
    expectReads(f.file, f.w, f.h, f.bpp, image);
    // heif-convert decodes through libheif as we do, transformations included: the same pels.
    // Deep samples it widens by a shift (10-bit 1023 becomes 65472), we by scaling (65535, so
    // that white stays white): the top `bits` bits agree.
    const int below = f.bits > 8 ? (1 << (16 - f.bits)) - 1 : 0;
    EXPECT_LE(pelDifference(toolPels("heif-convert --quiet", fixture(f.file), image), image), below);
  }
}

TEST(HeifRead, AvifFilesAgreeWithAvifdec) {
  // avifdec converts YUV to RGB through libyuv, rounding its own way: within a step or two.
  // avifdec 0.11 writes the stored orientation, leaving out the file's rotation and mirroring.
  for (const Fixture& f : kFixtures) {
    if (!isAvif(f) || f.h > f.w) continue;
    SCOPED_TRACE(f.file);
    Image image;
    ASSERT_EQ(readImage(fixture(f.file), image), 0);
    const int tolerance = image.gbm.bpp >= 48 ? 2 * 257 : 2;
    const int difference = pelDifference(toolPels("avifdec", fixture(f.file), image), image);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, tolerance);
  }
}

TEST(HeifRead, TruncatedAndDamagedFilesFail) {
  for (const char* file : {"heif-rgb-8.heic", "avif-rgba-8.avif", "avif-rgb-12.avif"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 8, 12, 40, 200, size / 2, size - 1});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("avif-rgb-8.avif"));
  bytes[4] = 'x';  // "ftyp"
  EXPECT_EQ(readBytesAs("avif", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
  EXPECT_NE(readBytesAs("heic", fileBytes(fixture("png-rgb-8.png")), image), 0);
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

namespace {

// A 'meta' box whose item 1 (a grid, or an overlay) has the description `description`, stored in
// 'idat' (iloc version 1, construction method 1).
std::vector<std::uint8_t> metaWithDerivedItem(const char* type,
                                              const std::vector<std::uint8_t>& description) {
  auto box = [](const char* name, std::vector<std::uint8_t> payload) {
    const std::size_t size = payload.size() + 8;
    std::vector<std::uint8_t> out = {std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                                     std::uint8_t(size >> 8), std::uint8_t(size)};
    out.insert(out.end(), name, name + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  std::vector<std::uint8_t> infe = {2, 0, 0, 0, 0, 1, 0, 0};  // version 2, item 1
  infe.insert(infe.end(), type, type + 4);
  std::vector<std::uint8_t> iinf = {0, 0, 0, 0, 0, 1};
  const std::vector<std::uint8_t> entry = box("infe", infe);
  iinf.insert(iinf.end(), entry.begin(), entry.end());
  const auto length = static_cast<std::uint8_t>(description.size());
  // Offsets and lengths of 4 bytes, no base offset; item 1: method 1, one extent at 0.
  const std::vector<std::uint8_t> iloc = {1, 0, 0, 0, 0x44, 0x00, 0, 1, 0, 1, 0, 1, 0, 0,
                                          0, 1, 0, 0, 0, 0, 0, 0, 0, length};
  std::vector<std::uint8_t> children;
  for (const auto& child : {box("iinf", iinf), box("iloc", iloc), box("idat", description)}) {
    children.insert(children.end(), child.begin(), child.end());
  }
  std::vector<std::uint8_t> meta = {0, 0, 0, 0};
  meta.insert(meta.end(), children.begin(), children.end());
  return box("meta", meta);
}

}  // namespace

TEST(HeifRead, DerivedImagesLargerThanTheirStatedSizeAreRefused) {
  // Grid: version, flags (1: 32-bit sizes), rows - 1, columns - 1, width, height.
  const gbm::Canvas grid = gbm::largestDerivedCanvas(
      metaWithDerivedItem("grid", {0, 0, 1, 2, 0x0F, 0xC0, 0x0B, 0xD0}));
  EXPECT_EQ(grid.w, 4032u);
  EXPECT_EQ(grid.h, 3024u);
  const gbm::Canvas wide = gbm::largestDerivedCanvas(
      metaWithDerivedItem("grid", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0}));
  EXPECT_EQ(wide.w, 65536u);
  EXPECT_EQ(wide.h, 32768u);
  // Overlay: version, flags, four 16-bit fill values, width, height.
  const gbm::Canvas overlay = gbm::largestDerivedCanvas(
      metaWithDerivedItem("iovl", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 50}));
  EXPECT_EQ(overlay.w, 100u);
  EXPECT_EQ(overlay.h, 50u);
  std::vector<std::uint8_t> cut = metaWithDerivedItem("grid", {0, 0, 0, 0, 0, 9, 0, 9});
  cut.resize(cut.size() - 3);
  EXPECT_EQ(gbm::largestDerivedCanvas(cut).w, 0u);
  // heif-enc stores an image of odd size as a grid of one larger tile, whose canvas is the
  // image's size.
  const gbm::Canvas encoded = gbm::largestDerivedCanvas(fileBytes(fixture("heif-rgb-8.heic")));
  EXPECT_EQ(encoded.w, 19u);
  EXPECT_EQ(encoded.h, 11u);
  EXPECT_EQ(gbm::largestDerivedCanvas(fileBytes(fixture("avif-rgb-8.avif"))).w, 0u);

  // A damaged file whose grid says 19 by 11 in its 'ispe' but far more in its description, which
  // libheif 1.15 would allocate (about 3 GB) before finding the tiles wanting.
  Image image;
  EXPECT_EQ(readImage(fixture("heif-grid-canvas-too-large.heic"), image), gbm::GBM_ERR_BAD_DATA);
}

TEST(HeifRead, KeepOrientationGivesTheStoredPelsAsAvifdecDoes) {
  // avifdec writes the pels as stored: neither the rotation nor the mirror is applied.
  Image image;
  ASSERT_EQ(readImage(fixture("avif-rotated-mirrored.avif"), image, "keeporientation"), 0);
  EXPECT_EQ(image.gbm.w, 19);
  EXPECT_EQ(image.gbm.h, 11);
  const int difference =
      pelDifference(toolPels("avifdec", fixture("avif-rotated-mirrored.avif"), image), image);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, 2);
}
