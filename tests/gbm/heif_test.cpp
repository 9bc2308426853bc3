// HEIF: files heif-enc wrote, damaged files, and the judging of derived images (grids, overlays)
// that the HEIF and AVIF readers share.
#include <gtest/gtest.h>

#include "platform/gbm/codecs/heif/heif_canvas.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

struct Fixture {
  const char* file;
  int w, h, bpp;
  int bits;  // per sample in the file
};

// Every fixture, as heif-enc wrote it from the 19 by 11 sources.
const Fixture kFixtures[] = {
    {"heif-rgb-8.heic", 19, 11, 24, 8},
    {"heif-rgba-8.heic", 19, 11, 32, 8},
    {"heif-rgb-10.heic", 19, 11, 48, 10},
};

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

TEST(HeifRead, LargeImagesDecodedOnWorkerThreadsGiveTheDecodersPels) {
  // 1024 x 576 pels of noise over a ramp, which x265 codes in rows that libde265 decodes side by
  // side: at 8 bits, with alpha (an image of its own), and at 10 bits.
  TempDir dir;
  const std::string source = dir.path("noise.png"), heic = dir.path("noise.heic");
  const std::string noise = "convert -size 1024x576 gradient:red-blue +noise Gaussian ";
  const std::string alpha = "\\( -size 1024x576 gradient:white-black \\) -alpha off -compose copy_opacity -composite ";
  struct Case {
    std::string picture, encoding;
    int bpp, bits;
  };
  for (const Case& c : {Case{noise + "-depth 8", "", 24, 8}, Case{noise + alpha + "-depth 8", "", 32, 8},
                        Case{noise + "-depth 16", "-b 10", 48, 10}}) {
    SCOPED_TRACE(c.picture);
    ASSERT_EQ(run(c.picture + " " + source), 0);
    ASSERT_EQ(run("heif-enc -q 80 " + c.encoding + " " + source + " -o " + heic + " >/dev/null"), 0);
    Image image;
    ASSERT_EQ(readImage(heic, image), 0);
    EXPECT_EQ(image.gbm.bpp, c.bpp);
    const int below = c.bits > 8 ? (1 << (16 - c.bits)) - 1 : 0;
    EXPECT_LE(pelDifference(toolPels("heif-convert --quiet", heic, image), image), below);
  }
}

TEST(HeifRead, AThumbnailAtLeastTheSizeAskedForIsReadInPlaceOfTheImage) {
  // A 160 x 96 gradient from red at the top to blue at the bottom, stored by heif-enc with a
  // thumbnail that fits 32 x 32: 32 x 18, 1.2 pels off the image's proportions (heif-enc makes
  // its sides even). It serves a request for up to two pels more on either side.
  TempDir dir;
  const std::string source = dir.path("gradient.png"), heic = dir.path("gradient.heic");
  ASSERT_EQ(run("convert -size 160x96 gradient:red-blue -depth 8 " + source), 0);
  ASSERT_EQ(run("heif-enc -q 90 -t 32 " + source + " -o " + heic + " >/dev/null"), 0);
  Image full;
  ASSERT_EQ(readImage(heic, full), 0);
  for (const ReducedSize& c :
       {ReducedSize{16, 9, 32, 18}, {34, 20, 32, 18}, {35, 18, 160, 96}, {32, 21, 160, 96}}) {
    Image reduced;
    expectReducedTo(heic, c, 24, reduced);
    if (reduced.gbm.w != c.w || reduced.gbm.h != c.h) continue;
    if (c.w == 160) {
      EXPECT_TRUE(samePels(reduced, full));
      continue;
    }
    // The thumbnail shows the image the right way up: each of its rows is the colour of the
    // image's rows there.
    const std::vector<std::uint8_t> small = toRgba8(reduced), large = toRgba8(full);
    for (std::size_t y = 0; y < 18; ++y) {
      const std::size_t s = 4 * (y * 32 + 16), l = 4 * ((y * 96 / 18 + 2) * 160 + 80);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(small[s + k], large[l + k], 24) << "row " << y;
    }
  }
  Image kept;
  ASSERT_EQ(readImageReduced(heic, 16, 9, kept, "fulldecode"), 0);
  EXPECT_TRUE(samePels(kept, full));
}

TEST(HeifRead, TruncatedAndDamagedFilesFail) {
  const std::size_t size = fileBytes(fixture("heif-rgb-8.heic")).size();
  expectCutsFail(fixture("heif-rgb-8.heic"), {0, 8, 12, 40, 200, size / 2, size - 1});
  Image image;
  EXPECT_NE(readBytesAs("heic", fileBytes(fixture("tga-24.tga")), image), 0);  // no signature
}

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes box(const char* name, const Bytes& payload) {
  const std::size_t size = payload.size() + 8;
  Bytes out = {std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
               std::uint8_t(size)};
  out.insert(out.end(), name, name + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes be16(int v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }
Bytes be32(std::uint32_t v) { return joined({be16(int(v >> 16)), be16(int(v & 0xFFFF))}); }

// A 'meta' box whose item 1 (a grid, or an overlay) has the description `description`, stored in
// 'idat' (iloc version 1, construction method 1), followed by `more` boxes.
std::vector<std::uint8_t> metaWithDerivedItem(const char* type,
                                              const std::vector<std::uint8_t>& description,
                                              const Bytes& more = {}) {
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
  meta.insert(meta.end(), more.begin(), more.end());
  return box("meta", meta);
}

// The boxes that make item 1 of images 2 and 3 (in that order, or 2 twice), stated as
// `w2` x `h2` and `w3` x `h3` pels.
Bytes madeOf(bool repeated, int w2, int h2, int w3, int h3) {
  const Bytes iref = box("iref", joined({{0, 0, 0, 0}, box("dimg", joined({be16(1), be16(2), be16(2),
                                                                          be16(repeated ? 2 : 3)}))}));
  const Bytes ipco = box("ipco", joined({box("ispe", joined({be32(0), be32(w2), be32(h2)})),
                                         box("ispe", joined({be32(0), be32(w3), be32(h3)}))}));
  // Version 0, flags 0; two entries, each one association of 7-bit index.
  const Bytes ipma = box("ipma", joined({be32(0), be32(2), be16(2), {1, 0x81}, be16(3), {1, 0x82}}));
  return joined({iref, box("iprp", joined({ipco, ipma}))});
}

// An overlay of 100 x 50 pels placing a 60 x 50 image at (x2, 0) and a `w3` x 50 one at (x3, 0).
Bytes overlay(int x2, int x3, int w3) {
  const Bytes description = joined({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, be16(100), be16(50), be16(x2),
                                    be16(0), be16(x3), be16(0)});
  return metaWithDerivedItem("iovl", description, madeOf(false, 60, 50, w3, 50));
}

// A grid of one row of two 50 x 50 tiles on a canvas of `w` x 50.
Bytes grid(int w, bool repeated, int w3 = 50) {
  const Bytes description = joined({{0, 0, 0, 1}, be16(w), be16(50)});
  return metaWithDerivedItem("grid", description, madeOf(repeated, 50, 50, w3, 50));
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

TEST(HeifRead, DerivedImagesMustBeBuiltFromTheImagesTheFileHolds) {
  EXPECT_EQ(gbm::unsoundImage(grid(100, false)), nullptr);
  EXPECT_EQ(gbm::unsoundImage(grid(99, false)), nullptr);  // the last column cut short
  EXPECT_STREQ(gbm::unsoundImage(grid(101, false)), "the tiles of a grid do not cover its canvas");
  EXPECT_STREQ(gbm::unsoundImage(grid(100, true)), "a grid repeats a tile");
  EXPECT_STREQ(gbm::unsoundImage(grid(100, false, 60)), "the tiles of a grid differ in size");
  EXPECT_EQ(gbm::unsoundImage(overlay(0, 60, 40)), nullptr);
  EXPECT_EQ(gbm::unsoundImage(overlay(0, 50, 50)), nullptr);    // overlapping
  EXPECT_EQ(gbm::unsoundImage(overlay(-10, 50, 60)), nullptr);  // partly off the canvas
  EXPECT_STREQ(gbm::unsoundImage(overlay(0, 61, 40)), "the images of an overlay do not cover its canvas");
  EXPECT_NE(gbm::unsoundImage(overlay(40, 60, 40)), nullptr);  // the left edge bare
  EXPECT_NE(gbm::unsoundImage(metaWithDerivedItem("grid", {0, 0, 0, 1, 0, 100, 0, 50})),
            nullptr);  // no images named
  EXPECT_EQ(gbm::unsoundImage(fileBytes(fixture("heif-rgb-8.heic"))), nullptr);

  // avifenc's grid of four tiles reads through libheif as well; its canvas claimed far larger than
  // its tiles, or its cells all naming one tile, it is refused before anything is decoded.
  Image image;
  EXPECT_EQ(readBytesAs("heic", fileBytes(fixture("avif-grid.avif")), image), 0);
  EXPECT_EQ(image.gbm.w, 256);
  for (const char* file : {"avif-grid-uncovered.avif", "avif-grid-repeated-tile.avif"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(readBytesAs("heic", fileBytes(fixture(file)), image), gbm::GBM_ERR_BAD_DATA);
  }
}
