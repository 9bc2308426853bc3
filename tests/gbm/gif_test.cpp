// GIF: files other programs wrote, frames, transparency, round trips, hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// The palette index at column x of row y, counted from the top.
int indexAt(const Image& image, int x, int yFromTop) {
  return gbmPackedIndex(image.row(image.gbm.h - 1 - yFromTop), x, image.gbm.bpp);
}

// A GIF of `pels` on one row with a 2-entry global table, coded with 3-bit LZW codes: a clear
// code before every two pels keeps the code width from growing.
std::vector<std::uint8_t> oneRowGif(const std::vector<int>& pels) {
  const auto w = static_cast<std::uint8_t>(pels.size());
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a', w, 0, 1, 0, 0x80, 0, 0,
                                   0,   0,   0,   255, 255, 255, ',', 0, 0, 0, 0, w, 0, 1, 0, 0, 2};
  std::vector<int> codes;
  for (std::size_t i = 0; i < pels.size(); ++i) {
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(pels[i]);
  }
  codes.push_back(5);
  std::vector<std::uint8_t> packed((codes.size() * 3 + 7) / 8, 0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (int bit = 0; bit < 3; ++bit) {
      if (codes[i] >> bit & 1) packed[(i * 3 + bit) / 8] |= static_cast<std::uint8_t>(1 << ((i * 3 + bit) % 8));
    }
  }
  out.push_back(static_cast<std::uint8_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  out.insert(out.end(), {0, ';'});
  return out;
}

// Bytes 6 to 9 of a GIF hold its screen's width and height, 20 to 27 its first frame's left, top,
// width and height, each 16 bits, low byte first.
void put16(std::vector<std::uint8_t>& gif, std::size_t at, int value) {
  gif[at] = static_cast<std::uint8_t>(value);
  gif[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TEST(GifRead, FilesOtherProgramsWrote) {
  expectForeignFilesRead({
      {"gif-colours-2.gif", 1},  {"gif-colours-4.gif", 4},   {"gif-colours-16.gif", 4},
      {"gif-colours-200.gif", 8}, {"gif-interlaced.gif", 8}, {"gif-transparent.gif", 8},
  });
  Image transparent;
  ASSERT_EQ(readImage(fixture("gif-transparent.gif"), transparent), 0);
  EXPECT_EQ(factsOf(transparent).transparentIndex, 125);  // as giflib's gifbuild -d reports
}

// gif-frames.txt describes the file: a 12 by 9 screen with background index 2 of a 4-entry table.
TEST(GifRead, IndexSelectsAFramePlacedOnTheScreen) {
  Image frame0, frame1, frame2, none;
  const std::string path = fixture("gif-frames.gif");
  ASSERT_EQ(readImage(path, frame0, "index=0"), 0);
  ASSERT_EQ(readImage(path, frame1, "index=1"), 0);
  ASSERT_EQ(readImage(path, frame2, "index=2"), 0);
  EXPECT_EQ(readImage(path, none, "index=3"), gbm::GBM_ERR_NOT_FOUND);

  EXPECT_EQ(frame0.gbm.bpp, 4);  // 4 entries
  EXPECT_EQ(frame0.gbm.w, 12);
  EXPECT_EQ(frame0.gbm.h, 9);
  EXPECT_EQ(frame0.palette[2].b, 255);
  const char* rows0[] = {"aabbccddaabb", "abcdabcdabcd", "dcbadcbadcba"};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 12; ++x) EXPECT_EQ(indexAt(frame0, x, y), rows0[y][x] - 'a');
  }

  // Its own 2-entry table, index 1 transparent: the rest of the screen is transparent.
  EXPECT_EQ(frame1.gbm.bpp, 1);
  EXPECT_EQ(frame1.gbm.w, 12);
  EXPECT_EQ(factsOf(frame1).transparentIndex, 1);
  EXPECT_EQ(frame1.palette[1].r, 200);
  const char* rows1[] = {"xyxyx", "yyxxy", "xxxxx", "yyyyy"};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
      EXPECT_EQ(indexAt(frame1, x, y), inside ? rows1[y - 2][x - 3] - 'x' : 1) << x << "," << y;
    }
  }

  // Interlaced and reaching past the screen: the image grows to 14 by 11, the rest is background.
  EXPECT_EQ(frame2.gbm.w, 14);
  EXPECT_EQ(frame2.gbm.h, 11);
  EXPECT_EQ(factsOf(frame2).transparentIndex, -1);
  const char* rows2[] = {"abcdab", "bcdabc", "cdabcd", "dabcda", "abcdab", "bcdabc", "cdabcd"};
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 14; ++x) {
      const bool inside = x >= 8 && y >= 4;
      EXPECT_EQ(indexAt(frame2, x, y), inside ? rows2[y - 4][x - 8] - 'a' : 2) << x << "," << y;
    }
  }
}

TEST(GifWrite, RoundTripsWithTheTransparentIndex) {
  TempDir dir;
  for (int bpp : {1, 4, 8}) {
    SCOPED_TRACE(bpp);
    const Image image = patternImage(23, 5, bpp, 11);
    const std::string path = dir.path("out.gif");
    expectSameImage(writeAndReadBack(path, image), image);
    expectMagickReadsTheSamePels(path, image);
  }

  Image png;
  ASSERT_EQ(readImage(fixture("png-palette-transparent.png"), png), 0);
  const std::string path = dir.path("transparent.gif");
  EXPECT_EQ(factsOf(writeAndReadBack(path, png)).transparentIndex, 3);
  expectMagickReadsTheSamePels(path, png);

  png.palette[3].g ^= 1;  // the entry no longer holds the transparent colour
  EXPECT_EQ(factsOf(roundTrip(png, "gif")).transparentIndex, -1);

  Image wide = blankImage(70000, 1, 8);
  EXPECT_EQ(writeImage(dir.path("wide.gif"), wide), gbm::GBM_ERR_BAD_SIZE);
}

TEST(GifRead, TruncatedAndHostileFilesFail) {
  for (const char* file : {"gif-colours-200.gif", "gif-interlaced.gif", "gif-colours-2.gif"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 3, 6, 12, 13, 40, size / 2, size - 2});
  }
  Image image;
  EXPECT_EQ(readBytesAs("gif", oneRowGif({0, 1, 1, 0}), image), 0);
  EXPECT_EQ(indexAt(image, 1, 0), 1);
  // Index 2 of a 2-entry table.
  EXPECT_EQ(readBytesAs("gif", oneRowGif({0, 1, 2, 0}), image), gbm::GBM_ERR_BAD_DATA);

  std::vector<std::uint8_t> bytes = fileBytes(fixture("gif-colours-4.gif"));
  bytes[0] = 'J';
  EXPECT_EQ(readBytesAs("gif", bytes, image), gbm::GBM_ERR_BAD_MAGIC);
}

TEST(GifRead, AFrameWithNoPelOnItsScreenIsRefused) {
  struct Case {
    const char* what;
    int screenW, screenH, left, top, frameW, frameH;
    int code;
  };
  const Case cases[] = {
      {"right of the screen", 4, 1, 4, 0, 4, 1, gbm::GBM_ERR_BAD_DATA},
      {"below the screen", 4, 1, 0, 1, 4, 1, gbm::GBM_ERR_BAD_DATA},
      {"a 35-byte claim of 131070 x 131070 pels", 65535, 65535, 65535, 65535, 65535, 65535,
       gbm::GBM_ERR_BAD_DATA},
      {"on the screen's last pel", 4, 2, 3, 1, 4, 1, 0},
      {"a screen of no pels: the frame's extent", 0, 0, 2, 0, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> gif = oneRowGif({0, 1, 1, 0});
    for (const auto& [at, value] : {std::pair{6, c.screenW}, {8, c.screenH}, {20, c.left},
                                    {22, c.top}, {24, c.frameW}, {26, c.frameH}}) {
      put16(gif, at, value);
    }
    Image image;
    ASSERT_EQ(readBytesAs("gif", gif, image), c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(image.gbm.w, std::max(c.screenW, c.left + c.frameW));
    EXPECT_EQ(image.gbm.h, std::max(c.screenH, c.top + c.frameH));
    EXPECT_EQ(indexAt(image, c.left + 1, c.top), 1);
  }
}

TEST(GifRead, ImageDataThatEndsEarlyFailsAMissingTrailerDoesNot) {
  // The screen and the frame claim two rows; the codes end (end-of-information) after the first.
  std::vector<std::uint8_t> twoRows = oneRowGif({0, 1, 1, 0});
  twoRows[8] = 2;   // screen height
  twoRows[26] = 2;  // frame height
  Image image;
  EXPECT_EQ(readBytesAs("gif", twoRows, image), gbm::GBM_ERR_READ);
  // The trailer after the last frame loses no pels.
  const std::vector<std::uint8_t> whole = fileBytes(fixture("gif-colours-200.gif"));
  Image complete, untrailed;
  ASSERT_EQ(readBytesAs("gif", whole, complete), 0);
  ASSERT_EQ(readBytesAs("gif", {whole.begin(), whole.end() - 1}, untrailed), 0);
  EXPECT_EQ(untrailed.data, complete.data);
}
