// The library's own operations: file types, handles, options, size limits, the reader table and
// the image facts record.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "platform/gbm/codec.h"
#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmfile.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

int typeOf(const char* name) {
  // The -1 is no valid type, so a name that is refused also makes later calls with the result
  // fail.
  int ft = -1;
  EXPECT_EQ(Gbm_guess_filetype(name, &ft), 0) << name;
  return ft;
}

// A BMP header (RLE8, so the reader does not ask for the pixel data to be present) of any size.
std::vector<std::uint8_t> rle8Header(std::int32_t w, std::int32_t h) {
  // 60 bytes in all: headers, one palette entry, and two data bytes from offset 58. Byte 58 stays
  // 0 and byte 59 is set to 1, which together form the end-of-bitmap mark.
  std::vector<std::uint8_t> b(14 + 40 + 4 + 2, 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le32(10, 14 + 40 + 4);
  le32(14, 40);
  le32(18, static_cast<std::uint32_t>(w));
  le32(22, static_cast<std::uint32_t>(h));
  b[26] = 1, b[28] = 8, b[30] = 1;  // planes, bits per pixel, RLE8
  le32(46, 1);                      // one palette entry
  b[59] = 1;                        // end of bitmap
  return b;
}

int readHeaderOf(const std::string& path, GBM& gbm, const char* options = "") {
  GBMRGB palette[256];
  gbmhelp::ImageFileReader reader(gbm, palette);
  const int rc = reader.open(path.c_str());
  return rc != GBM_ERR_OK ? rc : reader.readHeader(options);
}

}  // namespace

TEST(GbmTypes, GuessesByExtensionInAnyCase) {
  struct Case {
    const char* name;
    const char* shortName;
  };
  // The guess goes by the name alone, since none of these files exists, and the last extension
  // decides: a directory called dir.tga does not make pic.dib a Targa file. A null short name
  // means that only the two calls must succeed.
  const Case cases[] = {
      {"a.bmp", "Bitmap"}, {"A.BMP", "Bitmap"}, {"x/y.Rl8", "Bitmap"},  {"dir.tga/pic.dib", "Bitmap"},
      {"p.pgm", "PNM"},    {"p.PPM", "PNM"},    {"p.pbm", "PNM"},       {"p.pnm", "PNM"},
      {"t.tga", "Targa"},  {"t.VST", "Targa"},  {"t.afi", "Targa"},     {"no/such/file.png", nullptr},
  };
  for (const Case& c : cases) {
    int ft = typeOf(c.name);
    GBMFT type{};
    ASSERT_EQ(Gbm_query_filetype(ft, &type), 0);
    if (c.shortName != nullptr) {
      EXPECT_STREQ(type.short_name, c.shortName) << c.name;
    }
  }
}

TEST(GbmTypes, RefusesNamesWithoutKnownExtension) {
  // 77 is a marker: a refused name must leave the caller's variable untouched.
  int ft = 77;
  for (const char* name : {"", "bmp", "a.", "a.bmpx", "dir.bmp/file", "a.txt", ".hidden"}) {
    EXPECT_NE(Gbm_guess_filetype(name, &ft), 0) << name;
  }
  EXPECT_EQ(ft, 77);
  EXPECT_NE(Gbm_guess_filetype(nullptr, &ft), 0);
  GBMFT type{};
  EXPECT_NE(Gbm_query_filetype(-1, &type), 0);
  EXPECT_NE(Gbm_query_filetype(1000, &type), 0);
}

TEST(GbmTypes, AFileUnderAnotherFormatsNameIsReadByItsFirstBytes) {
  // One fixture of every format that has a signature, under the name of another format: the same
  // header and pels as under its own name. The name that the bytes contradict is read as if the
  // file had the extension they identify.
  const struct {
    const char* file;
    const char* wrongExtension;
  } cases[] = {
      {"bmp-24.bmp", "png"},        {"png-rgba-8.png", "jpg"},     {"jpeg-ycc-420.jpg", "png"},
      {"tiff-rgb-8.tif", "jpg"},    {"gif-transparent.gif", "jpg"}, {"pnm-p6.ppm", "gif"},
      {"webp-lossless.webp", "jpg"}, {"heif-rgb-8.heic", "avif"},   {"avif-rgb-8.avif", "heic"},
      {"jxl-rgb-8.jxl", "webp"},    {"pnm-p5.pgm", "bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Image own, named;
    ASSERT_EQ(readImage(fixture(c.file), own), 0);
    ASSERT_EQ(readBytesAs(c.wrongExtension, fileBytes(fixture(c.file)), named), 0);
    expectSameImage(named, own);
  }
  // A Targa file has no signature, text none of any format: both stay refused.
  Image image;
  EXPECT_EQ(readBytesAs("jpg", fileBytes(fixture("tga-24.tga")), image), gbm::GBM_ERR_BAD_MAGIC);
  EXPECT_NE(readBytesAs("png", {'t', 'e', 'x', 't', '\n'}, image), gbm::GBM_ERR_OK);
  // The other format's own rules hold: a PNG holds one image.
  EXPECT_EQ(readImage(fixture("png-rgb-8.png"), image, "index=1"), gbm::GBM_ERR_NOT_FOUND);
}

// A type's flags are what its writer does: a depth they name is written and read back as that
// depth, any other is refused with "bad depth" (every depth, for a type that is only read). Images
// of 8 bpp and less have a gray ramp palette, which every format but AVIF stores at the image's own
// depth; AVIF stores gray in colour, so its 8 bpp images come back as 24 bpp.
TEST(GbmTypes, FlagsNameExactlyTheDepthsEachWriterStores) {
  TempDir dir;
  GBMFT type{};
  int types = 0;
  // Types are numbered from 0 without gaps, so the first refused query ends the list and a newly
  // added type is tested without a change here, apart from the count below.
  for (int ft = 0; Gbm_query_filetype(ft, &type) == 0; ++ft, ++types) {
    // The list of extensions is separated by spaces and its first word is taken.
    std::string extension(type.extensions, std::strcspn(type.extensions, " "));
    // Lower case is needed for the comparison with "avif" below. The cast to unsigned char matters
    // because tolower is undefined for negative values.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int bpp : {1, 4, 8, 24, 32, 48, 64}) {
      SCOPED_TRACE(extension + " at " + std::to_string(bpp) + " bpp");
      Image image = patternImage(9, 5, bpp, 3);
      if (bpp <= 8) useGrayRamp(image);
      const std::string path = dir.path(std::to_string(bpp) + "." + extension);
      // A depth outside the flags must be refused with this very code, and there is then no file
      // to read back.
      if ((type.flags & gbmWriteFlag(bpp)) == 0) {
        EXPECT_EQ(writeImage(path, image), gbm::GBM_ERR_BAD_DEPTH);
        continue;
      }
      const Image back = writeAndReadBack(path, image);
      EXPECT_EQ(back.gbm.w, 9);
      EXPECT_EQ(back.gbm.h, 5);
      EXPECT_EQ(back.gbm.bpp, extension == "avif" && bpp == 8 ? 24 : bpp);
    }
  }
  EXPECT_EQ(types, 11);  // as Gbm_guess_filetype numbers them
}

TEST(GbmTypes, WriteRefusesDepthsTheTypeDoesNotStore) {
  TempDir dir;
  Image image = patternImage(5, 3, 4);
  EXPECT_EQ(writeImage(dir.path("four.tga"), image), gbm::GBM_ERR_BAD_DEPTH);
  // Only the header's depth changes; the pels remain those of a 4 bpp image. The refusal therefore
  // has to come from the depth itself.
  image.gbm.bpp = 16;
  EXPECT_EQ(writeImage(dir.path("sixteen.bmp"), image), gbm::GBM_ERR_BAD_DEPTH);
}

TEST(GbmVersion, ReportsTheBuildVersion) { EXPECT_EQ(Gbm_version(), VESMARIN_GBM_VERSION); }

TEST(GbmHandles, CreateReplacesAnExistingFileAndOpenNeedsOne) {
  TempDir dir;
  const std::string path = dir.path("old.bmp");
  writeBytes(path, std::vector<std::uint8_t>(5000, 'x'));
  ASSERT_EQ(writeImage(path, patternImage(2, 2, 24)), 0);
  // Two rows of 2 pels take 6 bytes each, padded to 8, hence the 16. If the old file were
  // overwritten without being emptied, its size would still be 5000.
  EXPECT_EQ(fileBytes(path).size(), 14u + 40 + 16);

  // Opening needs an existing file, creating an existing directory. Open also refuses the
  // write-only mode and create the read-only one, even though the path is good.
  EXPECT_EQ(Gbm_io_open(dir.path("missing.bmp").c_str(), GBM_O_RDONLY), -1);
  EXPECT_EQ(Gbm_io_create(dir.path("no/such/dir.bmp").c_str(), GBM_O_WRONLY), -1);
  EXPECT_EQ(Gbm_io_open(path.c_str(), GBM_O_WRONLY), -1);
  EXPECT_EQ(Gbm_io_create(path.c_str(), GBM_O_RDONLY), -1);
}

TEST(GbmOptions, IndexSelectsAnImageAndOtherWordsAreIgnored) {
  TempDir dir;
  const std::string path = dir.path("one.bmp");
  ASSERT_EQ(writeImage(path, patternImage(3, 2, 8)), 0);
  GBM gbm{};
  struct Case {
    const char* options;
    int rc;
  };
  // The file holds one image. A well-formed index past it is "not found", while an empty,
  // negative, trailing-junk or overflowing number is a bad option. Spaces and tabs separate words,
  // and a word the reader does not know, such as quality=5, does no harm.
  const Case cases[] = {
      {nullptr, 0},
      {"", 0},
      {"index=0", 0},
      {"  INDEX=0\tfoo=bar  quality=5 ", 0},
      {"whatever", 0},
      {"index=1", gbm::GBM_ERR_NOT_FOUND},
      {"a index=3 b", gbm::GBM_ERR_NOT_FOUND},
      {"index=", gbm::GBM_ERR_BAD_OPTION},
      {"index=-1", gbm::GBM_ERR_BAD_OPTION},
      {"index=1x", gbm::GBM_ERR_BAD_OPTION},
      {"index=99999999999", gbm::GBM_ERR_BAD_OPTION},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readHeaderOf(path, gbm, c.options), c.rc) << (c.options ? c.options : "null");
  }
}

// The one reader of the readers' and the writers' option text.
TEST(GbmOptions, FlagsAndIntegersFollowOneSyntax) {
  const gbm::OptionText text(" Lossless\tquality=7 size=x  QUALITY=42 level= ");
  EXPECT_TRUE(text.flag("lossless"));
  EXPECT_FALSE(text.flag("quality"));  // a `name=value` word is not the flag
  EXPECT_FALSE(text.flag("loss"));
  EXPECT_FALSE(gbm::OptionText(nullptr).flag("lossless"));

  struct Case {
    const char* name;
    int lo, hi;
    int rc, value;
  };
  const Case cases[] = {
      {"quality", 0, 100, 0, 42},                        // the last occurrence counts
      {"quality", 10, 100, gbm::GBM_ERR_BAD_OPTION, -1},  // every occurrence must be valid
      {"absent", 0, 100, 0, -1},                          // absent: the default stays
      {"size", 0, 100, gbm::GBM_ERR_BAD_OPTION, -1},
      {"level", 0, 100, gbm::GBM_ERR_BAD_OPTION, -1},
      {"lossless", 0, 100, 0, -1},                        // a flag is no `name=value`
  };
  for (const Case& c : cases) {
    int value = -1;
    EXPECT_EQ(text.integer(c.name, c.lo, c.hi, value), c.rc) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }

  std::string_view value = "untouched";
  EXPECT_TRUE(text.text("QUALITY", value));
  EXPECT_EQ(value, "42");  // the last occurrence counts
  EXPECT_TRUE(text.text("level", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(text.text("lossless", value));
  EXPECT_EQ(value, "");
}

TEST(GbmLimits, HeadersBeyondTheSizeLimitsAreRefused) {
  TempDir dir;
  struct Case {
    std::int32_t w, h;
    int rc;
  };
  // 65536 x 65536 bytes are 2^32, the largest size accepted; one more row adds 65536 bytes. A
  // negative height means rows stored from the top, but a negative width has no meaning. INT32_MIN
  // is a case of its own because its positive counterpart does not fit in 32 bits.
  const Case cases[] = {
      {0, 5, gbm::GBM_ERR_BAD_SIZE},
      {5, 0, gbm::GBM_ERR_BAD_SIZE},
      {-4, 5, gbm::GBM_ERR_BAD_SIZE},
      {INT32_MIN, 5, gbm::GBM_ERR_BAD_SIZE},
      {5, INT32_MIN, gbm::GBM_ERR_BAD_SIZE},
      {65536, 65536, 0},                   // exactly 4 GiB of 8-bit pels
      {65536, 65537, gbm::GBM_ERR_BAD_SIZE},  // one row more
      {INT32_MAX, INT32_MAX, gbm::GBM_ERR_BAD_SIZE},
      {65536, -65536, 0},                  // top-down
  };
  for (const Case& c : cases) {
    const std::string path = dir.path("size.bmp");
    writeBytes(path, rle8Header(c.w, c.h));
    GBM gbm{};
    EXPECT_EQ(readHeaderOf(path, gbm), c.rc) << c.w << "x" << c.h;
  }
}

// Follows one handle through its life: reading data works only between a successful header read
// and the close, with the same file type and a header that fits.
TEST(GbmReaders, ReadsNeedTheHeaderTheyWereOpenedWith) {
  TempDir dir;
  const std::string path = dir.path("a.bmp");
  Image image = patternImage(4, 3, 24);
  ASSERT_EQ(writeImage(path, image), 0);
  const int ft = typeOf("a.bmp");
  std::vector<std::uint8_t> data(image.data.size());
  GBMRGB palette[256];

  int fd = Gbm_io_open(path.c_str(), GBM_O_RDONLY);
  GBM gbm{};
  EXPECT_NE(Gbm_read_data(fd, ft, &gbm, data.data()), 0) << "no header read yet";
  ASSERT_EQ(Gbm_read_header(path.c_str(), fd, ft, &gbm, ""), 0);
  EXPECT_NE(Gbm_read_data(fd, typeOf("a.tga"), &gbm, data.data()), 0) << "another file type";
  // The buffer is sized for 4 by 3 pels, while a single row of 400 pels takes 1200 bytes. The call
  // must be refused before it writes anything into the buffer.
  GBM changed = gbm;
  changed.w = 400;
  EXPECT_NE(Gbm_read_data(fd, ft, &changed, data.data()), 0) << "a header that needs more room";
  EXPECT_EQ(Gbm_read_palette(fd, ft, &gbm, palette), 0);
  EXPECT_EQ(Gbm_read_data(fd, ft, &gbm, data.data()), 0);
  // A second read must find its way back to the start of the pixel data, since the first one has
  // moved through the file.
  EXPECT_EQ(Gbm_read_data(fd, ft, &gbm, data.data()), 0) << "the data may be read again";
  Gbm_io_close(fd);
  EXPECT_NE(Gbm_read_data(fd, ft, &gbm, data.data()), 0) << "closed";

  // A handle number that comes back for another file starts without a reader.
  int again = Gbm_io_open(path.c_str(), GBM_O_RDONLY);
  EXPECT_NE(Gbm_read_data(again, ft, &gbm, data.data()), 0);
  Gbm_io_close(again);
}

TEST(GbmReaders, SeveralThreadsReadAtOnce) {
  TempDir dir;
  constexpr int kThreads = 8;
  // All images are made and written before the first thread starts and do not change afterwards,
  // so the threads can read the vector without a lock.
  std::vector<Image> images;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread gets its own size, and neighbours differ in depth: thread 0 reads 40 by 30 at 24
    // bpp, thread 1 41 by 29 at 8 bpp. State mixed up between threads would thus show in the pels.
    images.push_back(patternImage(40 + i, 30 - i, i % 2 ? 8 : 24, i));
    ASSERT_EQ(writeImage(dir.path(std::to_string(i) + ".bmp"), images[i]), 0);
  }
  // Each thread counts in its own element, so no lock is needed, and the counts are checked only
  // after the joins.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop variable moves on while the thread runs. The
    // rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        Image back;
        if (readImage(dir.path(std::to_string(i) + ".bmp"), back) != 0 || !samePels(back, images[i])) {
          ++failures[i];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}

TEST(GbmFacts, RecordsTravelInThePrivateAreaAndOthersReadAsDefaults) {
  GBM gbm{};
  gbm::ImageFacts facts;
  facts.transparentIndex = 7;
  facts.transparentColour = GBMRGB{1, 2, 3};
  facts.xDpi = 300.0;
  facts.yDpi = 150.5;
  gbm::writeFacts(gbm, facts);
  // A plain struct copy must be enough to carry the record along.
  GBM copy = gbm;
  gbm::ImageFacts back = gbm::readFacts(copy);
  EXPECT_EQ(back.transparentIndex, 7);
  // GBMRGB lists blue first, so the 3 of {1, 2, 3} is the red value.
  EXPECT_EQ(back.transparentColour.r, 3);
  EXPECT_EQ(back.xDpi, 300.0);
  EXPECT_EQ(back.yDpi, 150.5);

  GBM zeroed{};
  EXPECT_EQ(gbm::readFacts(zeroed).transparentIndex, -1);
  // Only the private area is filled, the other members stay uninitialized, so the reading must
  // rest on that area alone.
  GBM garbage;
  std::memset(garbage.priv, 0xA5, sizeof garbage.priv);
  EXPECT_EQ(gbm::readFacts(garbage).xDpi, 0.0);
  // A single flipped bit must discard the whole record: the index falls back to -1 instead of
  // coming out as a slightly different number.
  GBM tampered = gbm;
  tampered.priv[9] ^= 1;  // inside the recorded index
  EXPECT_EQ(gbm::readFacts(tampered).transparentIndex, -1);
}

TEST(GbmFacts, TransparentIndexAppliesOnlyWhileItsEntryKeepsItsColour) {
  GBM gbm{};
  gbm.bpp = 4;
  gbm::ImageFacts facts;
  facts.transparentIndex = 9;
  facts.transparentColour = GBMRGB{10, 20, 30};
  gbm::writeFacts(gbm, facts);
  GBMRGB palette[256] = {};
  palette[9] = GBMRGB{10, 20, 30};
  EXPECT_EQ(gbm::applicableTransparentIndex(gbm, palette), 9);
  palette[9].g = 21;
  EXPECT_EQ(gbm::applicableTransparentIndex(gbm, palette), -1) << "palette rewritten";
  // The colour is put back so that the next check can fail only because of the depth: at 1 bpp the
  // indices are 0 and 1, and 9 is out of reach.
  palette[9].g = 20;
  gbm.bpp = 1;
  EXPECT_EQ(gbm::applicableTransparentIndex(gbm, palette), -1) << "index beyond the depth";
  gbm.bpp = 24;
  EXPECT_EQ(gbm::applicableTransparentIndex(gbm, palette), -1) << "no palette image";
  // 8 bpp has room for index 9 again, which leaves the missing palette as the only reason for -1.
  gbm.bpp = 8;
  EXPECT_EQ(gbm::applicableTransparentIndex(gbm, nullptr), -1);
}

TEST(GbmFacts, ReadersStartFromDefaults) {
  TempDir dir;
  Image image = patternImage(3, 3, 24);
  gbm::ImageFacts facts;
  facts.transparentIndex = 3;
  // The image goes to the writer with an index in its record, but the reader of the .ppm file has
  // to report none.
  gbm::writeFacts(image.gbm, facts);
  ASSERT_EQ(writeImage(dir.path("a.ppm"), image), 0);
  Image back;
  ASSERT_EQ(readImage(dir.path("a.ppm"), back), 0);
  EXPECT_EQ(gbm::readFacts(back.gbm).transparentIndex, -1);
}

TEST(GbmStreams, ImagesLargerThanTheStreamBufferRoundTrip) {
  // 301 by 97 pels of 24 bpp are about 88 KB: bulk reads, and rows that straddle buffer refills.
  TempDir dir;
  // A row holds 903 bytes. The bitmap pads it to 904 while PPM and Targa store it as it is, so the
  // formats reach the ends of the buffer at different places within a row.
  const Image image = patternImage(301, 97, 24);
  for (const char* name : {"big.bmp", "big.ppm", "big.tga"}) {
    ASSERT_EQ(writeImage(dir.path(name), image), 0) << name;
    Image back;
    ASSERT_EQ(readImage(dir.path(name), back), 0) << name;
    EXPECT_TRUE(samePels(back, image)) << name;
  }
}
