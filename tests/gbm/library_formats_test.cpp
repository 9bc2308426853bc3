// What travels between the library-backed formats, the frame index of every format, the codecs
// on several threads at once, and the codec libraries' own words for a damaged file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <thread>

#include "platform/os/failure.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

TEST(LibraryFormats, TransparentIndexTravelsBetweenGifAndPng) {
  TempDir dir;
  Image gif;
  ASSERT_EQ(readImage(fixture("gif-transparent.gif"), gif), 0);
  // The index must survive two conversions: the GIF is written as PNG, and the GIF below is made
  // from what that PNG read back as, not from the first image.
  const Image png = writeAndReadBack(dir.path("a.png"), gif);
  EXPECT_EQ(factsOf(png).transparentIndex, 125);
  EXPECT_EQ(factsOf(writeAndReadBack(dir.path("b.gif"), png)).transparentIndex, 125);
  EXPECT_EQ(magickRgba8(dir.path("b.gif")), magickRgba8(fixture("gif-transparent.gif")));
}

// Each pass writes the image that the previous pass read back, so rounding in one format is
// carried into the next. PNG, for one, stores whole pixels per metre: 150 dpi is 5905.5, and 5906
// reads back as 150.012, which is why the check allows 0.02.
TEST(LibraryFormats, ResolutionTravelsThroughPngTiffAndJpeg) {
  TempDir dir;
  Image image;
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), image), 0);  // 300 by 150 dpi
  for (const char* name : {"a.tif", "b.jpg", "c.png", "d.tif"}) {
    SCOPED_TRACE(name);
    const Image next = writeAndReadBack(dir.path(name), image);
    EXPECT_NEAR(factsOf(next).xDpi, 300.0, 0.02);
    EXPECT_NEAR(factsOf(next).yDpi, 150.0, 0.02);
    image = next;
  }
}

// `index=N` selects image N of the formats whose files hold several, and finds no image past the
// last one in any format.
TEST(LibraryFormats, IndexPastTheLastImageIsNotFound) {
  struct Case {
    const char* file;
    // How many images the file holds, so the valid indices run from 0 to one less.
    int images;
  };
  const Case cases[] = {
      {"bmp-24.bmp", 1},         {"bmp-os2-array.bmp", 2}, {"png-rgb-8.png", 1},
      {"jpeg-ycc-420.jpg", 1},   {"tiff-rgb-8.tif", 1},    {"tiff-multipage.tif", 3},
      {"gif-colours-16.gif", 1}, {"gif-frames.gif", 3},    {"pnm-p6.ppm", 1},
      {"tga-24.tga", 1},         {"webp-lossy.webp", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Image first, last, none;
    EXPECT_EQ(readImage(fixture(c.file), first, "index=0"), 0);
    const std::string lastIndex = "index=" + std::to_string(c.images - 1);
    EXPECT_EQ(readImage(fixture(c.file), last, lastIndex.c_str()), 0);
    // Tries the first index past the end and one well beyond it: 3 and 7 for a file of three
    // images, 1 and 5 for a file of one.
    for (int past : {c.images, c.images + 4}) {
      const std::string option = "index=" + std::to_string(past);
      EXPECT_EQ(readImage(fixture(c.file), none, option.c_str()), gbm::GBM_ERR_NOT_FOUND) << past;
    }
  }
}

TEST(LibraryFormats, CodecsWorkOnSeveralThreadsAtOnce) {
  const char* files[] = {"png-interlaced-palette-2.png", "png-rgba-16.png", "jpeg-progressive.jpg",
                         "jpeg-cmyk.jpg", "tiff-rgb-tiled.tif", "tiff-ycbcr-jpeg.tif",
                         "gif-interlaced.gif", "webp-lossy-alpha.webp"};
  constexpr int kFiles = sizeof files / sizeof files[0];
  std::vector<Image> expected(kFiles);
  // The reference decodings are finished before a thread starts, and the threads only read them. A
  // failed assertion here returns while there is still nothing to join.
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(readImage(fixture(files[i]), expected[i]), 0);

  TempDir dir;
  // One slot per thread, so the counts need no lock.
  std::vector<int> failures(kFiles, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kFiles; ++i) {
    // `i` is captured by value because the loop goes on changing it; the rest is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      const std::string name = files[i];
      const std::string extension = name.substr(name.rfind('.'));
      const bool lossless = extension != ".jpg" && extension != ".webp";
      // The number keeps files with the same extension apart: the two PNG fixtures become 0.png
      // and 1.png, and each thread overwrites only its own copy.
      const std::string copy = dir.path(std::to_string(i) + extension);
      for (int round = 0; round < 20; ++round) {
        Image back, again;
        bool ok = readImage(fixture(name), back) == 0 && samePels(back, expected[i]);
        // Lossless formats come back as they were written; the others at least keep their size.
        ok = ok && writeImage(copy, back) == 0 && readImage(copy, again) == 0 &&
             again.gbm.w == back.gbm.w && again.gbm.h == back.gbm.h &&
             (!lossless || samePels(again, back));
        if (!ok) ++failures[i];
      }
    });
  }
  // Joining comes before the counts are read and before `dir` removes the folder the threads write
  // to.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(failures[i], 0) << files[i];
}

// A damaged file's failure is noted in the codec library's own words, before the library's own
// conclusion: what VESMARIN_TRACE=1 shows.
TEST(LibraryFormats, FailuresAreNotedInTheCodecLibrarysWords) {
  using Damage = void (*)(std::vector<std::uint8_t>&);
  struct Case {
    const char* fixture;
    Damage damage;
    const char* note;  // how the library's message begins
  };
  const Case cases[] = {
      {"png-rgb-8.png",
       [](std::vector<std::uint8_t>& png) {
         png[24] = 3;  // the bit depth in IHDR, whose CRC is made to match
         const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &png[12], 17));
         for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
       },
       "PNG: Invalid bit depth in IHDR"},
      {"jpeg-ycc-444.jpg", [](std::vector<std::uint8_t>& jpeg) { jpeg.resize(300); },
       "JPEG: Premature end of JPEG file"},
      {"tiff-gray-8.tif", [](std::vector<std::uint8_t>& tiff) { tiff[4] = 0xF0; },
       "TIFF: TIFFReadDirectory: "},
      {"gif-colours-200.gif", [](std::vector<std::uint8_t>& gif) { gif.resize(800); },
       "GIF: Failed to read from given file"},
      {"webp-lossy.webp", [](std::vector<std::uint8_t>& webp) { webp.resize(120); },
       "WebP: not enough data"},
      {"heif-rgb-8.heic", [](std::vector<std::uint8_t>& heif) { heif.resize(400); }, "HEIF: "},
      {"avif-rgba-8.avif", [](std::vector<std::uint8_t>& avif) { avif.resize(400); },
       "AVIF: reading the header: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::vector<std::uint8_t> bytes = fileBytes(fixture(c.fixture));
    c.damage(bytes);
    os::beginCall();
    Image image;
    const std::string name = c.fixture;
    EXPECT_NE(readBytesAs(name.substr(name.rfind('.') + 1), bytes, image), 0);
    const std::vector<std::string> notes = os::failureNotes();
    ASSERT_GE(notes.size(), 2u);
    const bool noted = std::any_of(notes.begin(), notes.end() - 1, [&c](const std::string& note) {
      return note.rfind(c.note, 0) == 0;
    });
    EXPECT_TRUE(noted) << notes.front();
  }
}
