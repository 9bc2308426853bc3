// Windows and OS/2 bitmaps: files other programs wrote, round trips, and malformed files.
#include <gtest/gtest.h>

#include "platform/gbm/codec.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// A bitmap with a 40-byte info header, the given palette entries and pixel bytes.
std::vector<std::uint8_t> makeBmp(std::int32_t w, std::int32_t h, int bpp, int compression,
                                  int paletteEntries, const std::vector<std::uint8_t>& pixels) {
  // The vector holds only the headers and the palette until the pixels are appended at the end. So
  // b.size() serves both as the data offset and, with pixels.size() added, as the file size. With
  // 4 palette entries the data starts at 14 + 40 + 16 = 70. Fields that are not set below stay 0.
  std::vector<std::uint8_t> b(14 + 40 + 4 * paletteEntries, 0);
  // Stores the low byte first whatever the host's byte order: 70 becomes 46 00 00 00 in hex. A
  // negative height passes through its unsigned form unchanged.
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le32(2, static_cast<std::uint32_t>(b.size() + pixels.size()));
  le32(10, static_cast<std::uint32_t>(b.size()));
  le32(14, 40);
  le32(18, static_cast<std::uint32_t>(w));
  le32(22, static_cast<std::uint32_t>(h));
  // Planes and depth are 16-bit fields and compression is a 32-bit one, but the values used are
  // below 256, so setting the low byte is enough.
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(bpp);
  b[30] = static_cast<std::uint8_t>(compression);
  le32(46, static_cast<std::uint32_t>(paletteEntries));
  // Only the blue byte of each entry is set, which keeps the entries distinct: entry 3, at offset
  // 66, gets blue 30.
  for (int i = 0; i < paletteEntries; ++i) b[54 + 4 * i] = static_cast<std::uint8_t>(i * 10);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

int readBytes(const std::vector<std::uint8_t>& bytes, Image& image) {
  return readBytesAs("bmp", bytes, image);
}

}  // namespace

TEST(BmpRead, FilesOtherProgramsWrote) {
  struct Case {
    const char* file;
    // The size and depth that the reader must report, not the depth in the file: 2-bit pels are
    // widened to 4 bpp and 16-bit pels to 24 bpp.
    int w, h, bpp;
    const char* reference;  // decoded by ImageMagick for comparison; null: the file itself
  };
  const Case cases[] = {
      {"bmp-1bpp.bmp", 13, 7, 1, nullptr},
      {"bmp-2bpp.bmp", 21, 9, 4, "runs.ppm"},
      {"bmp-4bpp.bmp", 13, 7, 4, nullptr},
      {"bmp-8bpp.bmp", 13, 7, 8, nullptr},
      {"bmp-24.bmp", 13, 7, 24, nullptr},
      {"bmp-32-v5-alpha.bmp", 13, 7, 32, nullptr},
      {"bmp-32-bi-rgb-alpha.bmp", 13, 7, 32, nullptr},
      {"bmp-rle4.bmp", 21, 9, 4, nullptr},
      {"bmp-rle8.bmp", 21, 9, 8, nullptr},
      {"bmp-16-565.bmp", 13, 7, 24, nullptr},
      {"bmp-16-555.bmp", 13, 7, 24, nullptr},
      {"bmp-os2-v1-8bpp.bmp", 13, 7, 8, nullptr},
      {"bmp-core-24.bmp", 13, 7, 24, nullptr},
      {"bmp-os2-v2-8bpp.bmp", 13, 7, 8, "bmp-8bpp.bmp"},  // ImageMagick misreads the OS/2 form
      {"bmp-os2-v2-rle24.bmp", 21, 9, 24, "runs.ppm"},
      {"bmp-top-down-24.bmp", 13, 7, 24, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string("fixtures/") + c.file;
    Image image;
    // A failed read ends the whole test here, so the files after it in the table are not tried.
    ASSERT_EQ(readImage(path, image), 0);
    EXPECT_EQ(image.gbm.w, c.w);
    EXPECT_EQ(image.gbm.h, c.h);
    EXPECT_EQ(image.gbm.bpp, c.bpp);
    std::vector<std::uint8_t> expected =
        magickRgba8(c.reference ? std::string("fixtures/") + c.reference : path);
    // Without a reference decoding the comparison below would say nothing about our reader, so the
    // test stops here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(toRgba8(image), expected);
  }
}

TEST(BmpRead, PackedDibWithoutItsFileHeader) {
  // Pillow's DIB files, which ImageMagick reads alike.
  for (const char* file : {"bmp-dib-24.dib", "bmp-dib-8.dib"}) {
    SCOPED_TRACE(file);
    Image image;
    expectReads(file, 13, 7, std::string(file) == "bmp-dib-8.dib" ? 8 : 24, image);
    EXPECT_EQ(toRgba8(image), pillowRgba8(fixture(file)));
    EXPECT_EQ(toRgba8(image), magickRgba8(fixture(file)));
  }
  // Files whose pels follow their headers, masks and palette: without the file header they read
  // alike, colour masks (v5 and 40-byte headers), palettes, core headers and run-length data too.
  for (const char* file : {"bmp-16-565.bmp", "bmp-32-v5-alpha.bmp", "bmp-4bpp.bmp", "bmp-core-24.bmp",
                           "bmp-rle8.bmp", "bmp-top-down-24.bmp"}) {
    SCOPED_TRACE(file);
    Image whole, packed;
    ASSERT_EQ(readImage(fixture(file), whole), 0);
    const std::vector<std::uint8_t> bytes = fileBytes(fixture(file));
    ASSERT_EQ(readBytes(std::vector<std::uint8_t>(bytes.begin() + 14, bytes.end()), packed), 0);
    expectSameImage(packed, whole);
  }
  Image image;
  EXPECT_EQ(readBytes({40, 0, 0, 0, 1, 0, 0, 0}, image), gbm::GBM_ERR_READ) << "header cut short";
  EXPECT_NE(readBytes({41, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0}, image), 0) << "unknown size";
}

TEST(BmpRead, IndexSelectsTheBitmapOfAnOs2Array) {
  const char* const members[] = {"fixtures/bmp-os2-v1-8bpp.bmp", "fixtures/bmp-core-24.bmp"};
  for (int i = 0; i < 2; ++i) {
    Image image;
    const std::string options = "index=" + std::to_string(i);
    ASSERT_EQ(readImage("fixtures/bmp-os2-array.bmp", image, options.c_str()), 0) << i;
    EXPECT_EQ(toRgba8(image), magickRgba8(members[i])) << i;
  }
  Image image;
  // The array has two members, so 2 is the first index past its end. A plain bitmap counts as an
  // array of one, where index 0 is the only valid one.
  EXPECT_EQ(readImage("fixtures/bmp-os2-array.bmp", image, "index=2"), gbm::GBM_ERR_NOT_FOUND);
  EXPECT_EQ(readImage("fixtures/bmp-24.bmp", image, "index=1"), gbm::GBM_ERR_NOT_FOUND);
}

TEST(BmpRead, KeepsTheResolution) {
  Image image;
  ASSERT_EQ(readImage("fixtures/bmp-rle4.bmp", image), 0);  // 2835 pels per metre
  // 2835 pels per metre times 0.0254 metres per inch is 72.009 dpi, which just fits the tolerance
  // of 0.01.
  gbm::ImageFacts facts = gbm::readFacts(image.gbm);
  EXPECT_NEAR(facts.xDpi, 72.0, 0.01);
  EXPECT_NEAR(facts.yDpi, 72.0, 0.01);

  TempDir dir;
  ASSERT_EQ(writeImage(dir.path("copy.bmp"), image), 0);
  std::vector<std::uint8_t> bytes = fileBytes(dir.path("copy.bmp"));
  // The vertical resolution is the 4-byte field at offset 42, so 46 bytes must be there before the
  // bytes below are indexed.
  ASSERT_GE(bytes.size(), 46u);
  // The metric value must survive the way through dpi and back. 2835 fits in two bytes, so the
  // upper half of each field is not looked at.
  EXPECT_EQ(bytes[38] | bytes[39] << 8, 2835);
  EXPECT_EQ(bytes[42] | bytes[43] << 8, 2835);
}

TEST(BmpWrite, EveryDepthRoundTripsAndImageMagickReadsIt) {
  TempDir dir;
  for (int bpp : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bpp);
    // At 13 pels most depths need row padding: 1 bpp fills 2 of 4 bytes, 4 bpp 7 of 8, 8 bpp 13 of
    // 16 and 24 bpp 39 of 40. Only the 52 bytes of 32 bpp come out even.
    Image image = patternImage(13, 5, bpp, bpp);
    const std::string path = dir.path("out" + std::to_string(bpp) + ".bmp");
    // Our own reader could undo a mistake that the writer shares with it, so ImageMagick decodes
    // the same file as a second opinion.
    expectSameImage(writeAndReadBack(path, image), image);
    expectMagickReadsTheSamePels(path, image);
  }
}

TEST(BmpWrite, TransparentAlphaStaysTransparent) {
  // 32-bit pels whose alpha is 0 throughout are kept as written: the file declares an alpha mask.
  TempDir dir;
  Image image = patternImage(3, 2, 32);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.row(y)[4 * x + 3] = 0;
  }
  ASSERT_EQ(writeImage(dir.path("clear.bmp"), image), 0);
  Image back;
  ASSERT_EQ(readImage(dir.path("clear.bmp"), back), 0);
  EXPECT_TRUE(samePels(back, image));
}

// The counterpart of the test above: makeBmp writes a 40-byte header with compression 0, which
// declares no alpha mask, so fourth bytes that are all 0 must not make the image invisible. The
// stored order is blue, green, red, so 1, 2, 3, 0 becomes 3, 2, 1, 255.
TEST(BmpRead, AnUnusedFourthByteMeansOpaque) {
  Image image;
  std::vector<std::uint8_t> pels = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(readBytes(makeBmp(2, 1, 32, 0, 0, pels), image), 0);
  ASSERT_EQ(image.gbm.bpp, 32);
  EXPECT_EQ(toRgba8(image), (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(BmpRead, RunLengthData) {
  // 4 by 2 pels of RLE8; the palette has 4 entries.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> rle;
    int rc;
    std::vector<std::uint8_t> bottomUpIndices;  // when rc is 0
  };
  // A pair (n, i) repeats index i n times; 0,0 ends a row, 0,1 the bitmap, 0,2,dx,dy moves on, and
  // 0,n with n from 3 up starts n literal indices, padded to an even count. In the delta case one
  // pel of index 2 leaves x at 1, the move by 2,1 leads to x 3 in row 1, and index 3 lands there.
  // The truncated case ends between a count and its index.
  const Case cases[] = {
      {"runs and literal", {4, 1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 1}, 0, {1, 1, 1, 1, 3, 2, 1, 0}},
      {"delta leaves index 0", {1, 2, 0, 2, 2, 1, 1, 3, 0, 1}, 0, {2, 0, 0, 0, 0, 0, 0, 3}},
      {"end of bitmap early", {2, 3, 0, 1}, 0, {3, 3, 0, 0, 0, 0, 0, 0}},
      {"no end mark after the last row", {4, 1, 0, 0, 4, 2}, 0, {1, 1, 1, 1, 2, 2, 2, 2}},
      {"run past the row", {5, 1, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"literal past the row", {2, 1, 0, 3, 1, 1, 1, 0, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"delta past the row", {0, 2, 5, 0, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"delta past the image", {0, 2, 0, 3, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"pels after the last row", {0, 0, 0, 0, 1, 1, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"index beyond the palette", {4, 9, 0, 1}, gbm::GBM_ERR_BAD_DATA, {}},
      {"truncated", {4, 1, 0, 0, 2}, gbm::GBM_ERR_READ, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    int rc = readBytes(makeBmp(4, 2, 8, 1, 4, c.rle), image);
    EXPECT_EQ(rc, c.rc);
    // Pels are compared only when the read succeeded and was meant to; after a failure their
    // contents are not specified here.
    if (rc != 0 || c.rc != 0) continue;
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 2; ++y) indices.insert(indices.end(), image.row(y), image.row(y) + 4);
    EXPECT_EQ(indices, c.bottomUpIndices);
  }
}

TEST(BmpRead, MalformedFilesFailCleanly) {
  const std::vector<std::uint8_t> rgb24 = fileBytes("fixtures/bmp-24.bmp");
  const std::vector<std::uint8_t> pal4 = fileBytes("fixtures/bmp-4bpp.bmp");
  const std::vector<std::uint8_t> masked = fileBytes("fixtures/bmp-16-565.bmp");
  // The minimum sizes keep the edits below inside the files. They also matter to `cut`, because
  // resize would lengthen a shorter file with zeros instead of cutting it.
  ASSERT_TRUE(rgb24.size() > 200 && pal4.size() > 60 && masked.size() > 60) << "fixtures missing";
  // Takes the file by value and overwrites bytes in place, so the fixture stays intact for the
  // next case and the length does not change.
  auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  auto cut = [](std::vector<std::uint8_t> b, std::size_t size) {
    b.resize(size);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int rc;
  };
  // Offsets 18 and 22 hold width and height, 28 the depth, 30 the compression, 46 the palette
  // count and 54 the red mask. 65535 x 65535 pels of 24 bpp need about 12.9 GB, over the 4 GiB
  // limit. The mask bytes 01 F8 give 0xF801, whose bit 0 stands apart from bits 11 to 15, and 0,
  // 0, 1, 0 sets bit 16, which a 16-bit pel does not have.
  const Case cases[] = {
      {"empty", {}, gbm::GBM_ERR_READ},
      {"wrong magic", with(rgb24, 0, {'B', 'X'}), gbm::GBM_ERR_BAD_MAGIC},
      {"unknown header size", with(rgb24, 14, {100}), gbm::GBM_ERR_NOT_SUPP},
      {"7 bits per pixel", with(rgb24, 28, {7}), gbm::GBM_ERR_NOT_SUPP},
      {"embedded JPEG", with(rgb24, 30, {4}), gbm::GBM_ERR_NOT_SUPP},
      {"cut in the file header", cut(rgb24, 9), gbm::GBM_ERR_READ},
      {"cut in the info header", cut(rgb24, 30), gbm::GBM_ERR_READ},
      {"cut in the palette", cut(pal4, 60), gbm::GBM_ERR_READ},
      {"cut in the pixels", cut(rgb24, 200), gbm::GBM_ERR_READ},
      {"absurd size, small file", with(rgb24, 18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF}),
       gbm::GBM_ERR_BAD_SIZE},
      // 30000 x 30000 pels fit the size rules: the header reads, the missing rows fail.
      {"large size, small file", with(rgb24, 18, {0x30, 0x75, 0, 0, 0x30, 0x75}), gbm::GBM_ERR_READ},
      {"data offset inside the header", with(rgb24, 10, {20, 0, 0, 0}), gbm::GBM_ERR_BAD_DATA},
      {"index beyond the palette", with(pal4, 46, {2}), gbm::GBM_ERR_BAD_DATA},
      {"scattered mask bits", with(masked, 54, {0x01, 0xF8}), gbm::GBM_ERR_BAD_DATA},
      {"mask wider than the pel", with(masked, 54, {0, 0, 1, 0}), gbm::GBM_ERR_BAD_DATA},
  };
  for (const Case& c : cases) {
    Image image;
    EXPECT_EQ(readBytes(c.bytes, image), c.rc) << c.what;
  }
}
