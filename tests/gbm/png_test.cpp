// PNG: files other programs wrote, transparency and resolution, round trips, hostile files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/gbm/codecs/png/png_raw_profile.h"
#include "platform/gbm/codecs/png/png_testing.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// A PNG file from chunks; each chunk gets its length and CRC.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> pngFile(const std::vector<Chunk>& chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : chunks) {
    putBe32(out, static_cast<std::uint32_t>(c.data.size()));
    std::vector<std::uint8_t> body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBe32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  }
  return out;
}

Chunk ihdr(std::uint32_t w, std::uint32_t h, int bitDepth, int colourType) {
  Chunk c{"IHDR", {}};
  putBe32(c.data, w);
  putBe32(c.data, h);
  c.data.insert(c.data.end(), {static_cast<std::uint8_t>(bitDepth),
                               static_cast<std::uint8_t>(colourType), 0, 0, 0});
  return c;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// An 8-bit gray image of w by h pels, every row filter 0 and pel value `v`.
Chunk grayIdat(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), w, v);
  }
  return {"IDAT", deflated(raw)};
}

// The PngSuite files (fixtures/pngsuite/README.md): valid ones, or the corrupt kinds (x-*).
std::vector<std::string> pngSuite(bool corrupt) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(fixture("pngsuite"))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".png" && (name.rfind("x-", 0) == 0) == corrupt) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A copy of the PNG file without its gAMA, cHRM, sRGB and iCCP chunks, which ImageMagick applies
// to the samples that it decodes (we keep them as stored).
std::string withoutColourChunks(const std::string& path, const TempDir& dir) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  std::vector<std::uint8_t> kept(bytes.begin(), bytes.begin() + 8);
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::size_t length = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                               std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
    if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP") {
      kept.insert(kept.end(), bytes.begin() + at, bytes.begin() + at + 12 + length);
    }
    at += 12 + length;
  }
  const std::string copy = dir.path("plain.png");
  writeBytes(copy, kept);
  return copy;
}

// Reads through libpng's rows alone while it lives.
class LibpngRowsOnly {
 public:
  LibpngRowsOnly() { gbm::testing::setPngWholeReads(false); }
  ~LibpngRowsOnly() { gbm::testing::setPngWholeReads(true); }
  LibpngRowsOnly(const LibpngRowsOnly&) = delete;
  LibpngRowsOnly& operator=(const LibpngRowsOnly&) = delete;
};

// The chunks of a PNG file, in their order.
std::vector<Chunk> chunksOf(const std::vector<std::uint8_t>& file) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                               std::size_t{file[at + 2]} << 8 | file[at + 3];
    const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
    chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                      std::vector<std::uint8_t>(data, data + static_cast<std::ptrdiff_t>(length))});
    at += 12 + length;
  }
  return chunks;
}

using Damage = std::vector<std::uint8_t> (*)(const std::vector<std::uint8_t>& rows);

// The file with its image data inflated, turned into a new stream by `damage` and stored as one
// IDAT chunk.
std::vector<std::uint8_t> withImageData(const std::string& path, Damage damage) {
  std::vector<Chunk> chunks = chunksOf(fileBytes(path));
  std::vector<std::uint8_t> stream;
  for (const Chunk& c : chunks) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  std::vector<std::uint8_t> rows(1 << 24);
  uLongf size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  rows.resize(size);
  std::vector<Chunk> out;
  for (Chunk& c : chunks) {
    if (c.type != "IDAT") {
      out.push_back(std::move(c));
    } else if (out.back().type != "IDAT") {
      out.push_back({"IDAT", damage(rows)});
    }
  }
  return pngFile(out);
}

// `rows` deflated, the stream ended by `flush`: Z_FINISH gives its last block and Adler-32.
std::vector<std::uint8_t> deflatedWith(const std::vector<std::uint8_t>& rows, int flush) {
  z_stream z{};
  deflateInit(&z, 6);
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(rows.size())) + 64);
  z.next_in = const_cast<Bytef*>(rows.data());
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Reads through the reader's own inflating of the image data in bands while it lives.
class InflatedInBands {
 public:
  InflatedInBands() { gbm::testing::setPngWholeInflateBytes(0); }
  ~InflatedInBands() { gbm::testing::setPngWholeInflateBytes(gbm::testing::kPngWholeInflateBytes); }
  InflatedInBands(const InflatedInBands&) = delete;
  InflatedInBands& operator=(const InflatedInBands&) = delete;
};

}  // namespace

TEST(PngSuite, EveryValidFileReadsAsLibpngAndImageMagickReadIt) {
  const std::vector<std::string> files = pngSuite(false);
  ASSERT_EQ(files.size(), 100u);
  TempDir dir;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Image image;
    ASSERT_EQ(readImage(path, image), 0);
    Image rows;
    {
      const LibpngRowsOnly libpng;
      ASSERT_EQ(readImage(path, rows), 0);
    }
    EXPECT_EQ(image.gbm.bpp, rows.gbm.bpp);
    expectSameImage(image, rows);
    EXPECT_EQ(factsOf(image).transparentIndex, factsOf(rows).transparentIndex);
    expectDecodesAlike(withoutColourChunks(path, dir), image);
  }
}

TEST(PngSuite, EveryCorruptFileIsRefused) {
  const std::vector<std::string> files = pngSuite(true);
  ASSERT_EQ(files.size(), 14u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Image image;
    EXPECT_NE(readImage(path, image), 0);
    const LibpngRowsOnly libpng;
    EXPECT_NE(readImage(path, image), 0);
  }
}

TEST(PngRead, FilesOtherProgramsWrote) {
  expectForeignFilesRead({
      {"png-palette-1.png", 1},        {"png-palette-2.png", 4},
      {"png-palette-4.png", 4},        {"png-palette-8.png", 8},
      {"png-gray-1.png", 1},           {"png-gray-2.png", 4},
      {"png-gray-4.png", 4},           {"png-gray-8.png", 8},
      {"png-gray-16.png", 48},         {"png-gray-alpha-8.png", 32},
      {"png-gray-alpha-16.png", 64},   {"png-rgb-8.png", 24},
      {"png-rgb-16.png", 48},          {"png-rgba-8.png", 32},
      {"png-rgba-16.png", 64},         {"png-interlaced-rgb-8.png", 24},
      {"png-interlaced-palette-2.png", 4},
      // tRNS: one fully transparent entry or gray level is the transparent index; anything else
      // becomes alpha.
      {"png-palette-transparent.png", 4}, {"png-gray-transparent.png", 8},
      {"png-palette-partial-alpha.png", 32}, {"png-rgb-transparent.png", 32},
  });
}

TEST(PngRead, GrayReadsWithARampOfItsLevelsAndPalettesAsStored) {
  Image gray2, gray8, palette4;
  ASSERT_EQ(readImage(fixture("png-gray-2.png"), gray2), 0);
  ASSERT_EQ(readImage(fixture("png-gray-8.png"), gray8), 0);
  ASSERT_EQ(readImage(fixture("png-palette-4.png"), palette4), 0);
  const std::uint8_t levels[] = {0, 85, 170, 255};
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t v = i < 4 ? levels[i] : 0;
    EXPECT_EQ(gray2.palette[i].r, v);
    EXPECT_EQ(gray2.palette[i].b, v);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(gray8.palette[i].g, i);
  const std::string stored = output(
      "/usr/bin/python3 -c \"from PIL import Image; print(*Image.open('" +
      fixture("png-palette-4.png") + "').getpalette())\"");
  std::string ours;
  for (int i = 0; i < 16; ++i) {
    const GBMRGB& c = palette4.palette[i];
    ours += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) +
            (i < 15 ? " " : "\n");
  }
  EXPECT_EQ(ours, stored);
}

TEST(PngRead, FactsFromTransparencyAndResolution) {
  Image palette, gray, rgb;
  ASSERT_EQ(readImage(fixture("png-palette-transparent.png"), palette), 0);
  ASSERT_EQ(readImage(fixture("png-gray-transparent.png"), gray), 0);
  ASSERT_EQ(readImage(fixture("png-rgb-8.png"), rgb), 0);
  const gbm::ImageFacts p = factsOf(palette);
  EXPECT_EQ(p.transparentIndex, 3);
  EXPECT_EQ(p.transparentColour.r, palette.palette[3].r);
  EXPECT_EQ(p.transparentColour.b, palette.palette[3].b);
  EXPECT_EQ(factsOf(gray).transparentIndex, 105);
  EXPECT_EQ(factsOf(gray).transparentColour.g, 105);
  EXPECT_EQ(factsOf(rgb).transparentIndex, -1);
  // pHYs holds whole pels per metre.
  EXPECT_NEAR(factsOf(rgb).xDpi, 300.0, 0.02);
  EXPECT_NEAR(factsOf(rgb).yDpi, 150.0, 0.02);
}

TEST(PngWrite, EveryDepthRoundTripsAndImageMagickReadsIt) {
  struct Case {
    int bpp;
    bool gray;  // a gray ramp palette, or pels that are all gray
  };
  const Case cases[] = {{1, false}, {1, true},  {4, false}, {4, true},  {8, false},
                        {8, true},  {24, false}, {32, false}, {32, true}, {48, false},
                        {48, true}, {64, false}, {64, true}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("bpp " + std::to_string(c.bpp) + (c.gray ? " gray" : ""));
    Image image = patternImage(21, 6, c.bpp, 7);
    if (c.gray && c.bpp <= 8) useGrayRamp(image);
    if (c.gray && c.bpp > 8) makeEveryPelGray(image);
    const std::string path = dir.path("out.png");
    expectSameImage(writeAndReadBack(path, image), image);
    // Gray is stored as gray: ImageMagick reports the colour type.
    const std::string type = output("identify -format '%[png:IHDR.color-type-orig]' " + path);
    const bool storedGray = type == "0" || type == "4";
    EXPECT_EQ(storedGray, c.gray) << "colour type " << type;
    expectMagickReadsTheSamePels(path, image);
  }
}

TEST(PngWrite, CompressionOptionChangesOnlyTheSize) {
  for (int bpp : {8, 24, 64}) {
    SCOPED_TRACE(bpp);
    expectCompressionLevelsKeepPels(photoLikeImage(96, 64, bpp), "png");
  }
}

TEST(PngWrite, LargeImagesDeflatedInBandsReadAsOneStream) {
  // Megabytes of rows: the image data is deflated in several bands at once, each primed with the
  // rows before it, and must still inflate as one zlib stream with one Adler-32, at every level.
  struct Case {
    int w, h, bpp;
  };
  for (const Case& c : {Case{1400, 1000, 24}, Case{700, 900, 64}, Case{3000, 700, 8}}) {
    SCOPED_TRACE("bpp " + std::to_string(c.bpp));
    expectCompressionLevelsKeepPels(photoLikeImage(c.w, c.h, c.bpp), "png");
  }
  // On one processor the bands follow each other in one thread: 20 MB of rows. The file's bytes
  // are those that every processor together writes.
  {
    cpu_set_t all;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const Image tall = photoLikeImage(2000, 3400, 24);
    TempDir dir;
    const std::string path = dir.path("tall.png");
    const Image back = writeAndReadBack(path, tall);
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    expectSameImage(back, tall);
    expectMagickReadsTheSamePels(path, tall);
    const std::string everyProcessor = dir.path("tall-all.png");
    ASSERT_EQ(writeImage(everyProcessor, tall), 0);
    EXPECT_EQ(fileBytes(everyProcessor), fileBytes(path));
  }
  // Pillow's zlib checks the stream's Adler-32 too.
  TempDir dir;
  const Image image = photoLikeImage(1400, 1000, 24);
  const std::string path = dir.path("large.png");
  ASSERT_EQ(writeImage(path, image), 0);
  ASSERT_EQ(writeImage(dir.path("large.ppm"), image), 0);
  const std::vector<std::uint8_t> pels = pipedRgba8("cat " + dir.path("large.ppm"));
  ASSERT_FALSE(pels.empty());
  EXPECT_EQ(pipedRgba8("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                       "Image.open(sys.argv[1]).save(sys.stdout.buffer, 'PPM')\" " + path),
            pels);
}

TEST(PngWrite, TransparentIndexSurvivesItsTrip) {
  TempDir dir;
  Image image;
  ASSERT_EQ(readImage(fixture("png-palette-transparent.png"), image), 0);
  const std::string path = dir.path("transparent.png");
  Image back = writeAndReadBack(path, image);
  EXPECT_EQ(factsOf(back).transparentIndex, 3);
  EXPECT_EQ(rgbaWithTransparency(back), rgbaWithTransparency(image));
  expectMagickReadsTheSamePels(path, image);

  // A palette whose transparent entry changed (as after filtering) is written without it.
  image.palette[3].r ^= 0x40;
  EXPECT_EQ(factsOf(roundTrip(image, "png")).transparentIndex, -1);
}

// The same answer from every way of reading the rows: inflated at once, inflated in bands, and
// through libpng, row by row or (interlaced) pass after pass.
TEST(PngRead, DamagedZlibStreamsFailOnEveryPath) {
  struct Case {
    const char* what;
    Damage damage;
    bool reads;
  };
  const Case cases[] = {
      {"whole", [](const std::vector<std::uint8_t>& r) { return deflatedWith(r, Z_FINISH); }, true},
      {"data after the rows",
       [](const std::vector<std::uint8_t>& r) {
         std::vector<std::uint8_t> more = r;
         more.insert(more.end(), 100, 0);
         return deflatedWith(more, Z_FINISH);
       },
       true},
      {"wrong Adler-32",
       [](const std::vector<std::uint8_t>& r) {
         std::vector<std::uint8_t> s = deflatedWith(r, Z_FINISH);
         s.back() ^= 0x5A;
         return s;
       },
       false},
      {"Adler-32 cut short",
       [](const std::vector<std::uint8_t>& r) {
         std::vector<std::uint8_t> s = deflatedWith(r, Z_FINISH);
         s.pop_back();
         return s;
       },
       false},
      {"no Adler-32",
       [](const std::vector<std::uint8_t>& r) {
         std::vector<std::uint8_t> s = deflatedWith(r, Z_FINISH);
         s.resize(s.size() - 4);
         return s;
       },
       false},
      {"no final block",
       [](const std::vector<std::uint8_t>& r) { return deflatedWith(r, Z_SYNC_FLUSH); }, false},
  };
  for (const Case& c : cases) {
    for (const char* file : {"png-rgb-8.png", "png-interlaced-rgb-8.png"}) {
      const std::vector<std::uint8_t> bytes = withImageData(fixture(file), c.damage);
      for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(std::string(c.what) + ", " + file + ", path " + std::to_string(path));
        std::optional<InflatedInBands> bands;
        std::optional<LibpngRowsOnly> libpng;
        if (path == 1) bands.emplace();
        if (path == 2) libpng.emplace();
        Image image;
        const int rc = readBytesAs("png", bytes, image);
        if (c.reads) {
          EXPECT_EQ(rc, gbm::GBM_ERR_OK);
        } else {  // unreadable data ("30"), whichever of the two codes tells why
          EXPECT_TRUE(rc == gbm::GBM_ERR_READ || rc == gbm::GBM_ERR_BAD_DATA) << rc;
        }
      }
    }
  }
}

TEST(PngRead, TruncatedAndDamagedFilesFail) {
  for (const char* file : {"png-rgb-8.png", "png-interlaced-palette-2.png", "png-rgba-16.png"}) {
    const std::size_t size = fileBytes(fixture(file)).size();
    expectCutsFail(fixture(file), {0, 4, 8, 20, 33, 40, size / 2, size - 13});
  }
  Image image;
  std::vector<std::uint8_t> bytes = fileBytes(fixture("png-rgb-8.png"));
  bytes[0] = 'X';
  EXPECT_EQ(readBytesAs("png", bytes, image), gbm::GBM_ERR_BAD_MAGIC);

  const Chunk iend{"IEND", {}};
  EXPECT_NE(readBytesAs("png", pngFile({ihdr(0, 5, 8, 0), grayIdat(0, 5, 1), iend}), image), 0);
  // An image whose data would need more than 4 GiB is refused before anything is allocated when
  // it is read whole.
  EXPECT_EQ(readBytesAs("png", pngFile({ihdr(70000, 70000, 8, 6), grayIdat(4, 4, 1), iend}), image),
            gbm::GBM_ERR_BAD_SIZE);
  // A damaged CRC in the image data.
  std::vector<std::uint8_t> damaged = pngFile({ihdr(4, 4, 8, 0), grayIdat(4, 4, 9), iend});
  damaged[damaged.size() - 13] ^= 0xFF;
  EXPECT_NE(readBytesAs("png", damaged, image), 0);
  // Fewer rows of data than the header promises.
  EXPECT_EQ(readBytesAs("png", pngFile({ihdr(4, 8, 8, 0), grayIdat(4, 3, 9), iend}), image),
            gbm::GBM_ERR_READ);
}

TEST(PngRead, AHeaderCostsTheSameWhateverItClaims) {
  // 2^31 - 1 pels wide and a few bytes of data: the header answers the claim without allocating
  // a row (libpng's two rows would take 4 GB), and the data fails before any row is allocated,
  // since no deflate stream of that length inflates to 2 GB.
  const std::vector<std::uint8_t> wide =
      pngFile({ihdr(0x7FFFFFFF, 1, 8, 0), grayIdat(4, 1, 0), {"IEND", {}}});
  TempDir dir;
  writeBytes(dir.path("wide.png"), wide);
  const int fd = Gbm_io_open(dir.path("wide.png").c_str(), GBM_O_RDONLY);
  GBM gbm{};
  ASSERT_EQ(Gbm_read_header("wide.png", fd, 1, &gbm, ""), 0);
  EXPECT_EQ(gbm.w, 0x7FFFFFFF);
  EXPECT_EQ(gbm.h, 1);
  EXPECT_EQ(gbm.bpp, 8);
  Gbm_io_close(fd);
  Image image;
  EXPECT_EQ(readBytesAs("png", wide, image), gbm::GBM_ERR_READ);
}

// Pels beyond the 4 GiB of one buffer are read band by band (Gbm_read_rows) only: their header is
// accepted, Gbm_read_data refuses them, and an interlaced file, whose rows come whole, is
// refused at its header.
TEST(PngRead, PelsBeyondOneBufferAreReadOnlyInBands) {
  TempDir dir;
  for (int interlace : {0, 1}) {
    Chunk header = ihdr(70000, 70000, 8, 6);
    header.data[12] = static_cast<std::uint8_t>(interlace);
    writeBytes(dir.path("large.png"), pngFile({header, grayIdat(4, 4, 1), {"IEND", {}}}));
    const int fd = Gbm_io_open(dir.path("large.png").c_str(), GBM_O_RDONLY);
    GBM gbm{};
    const int headerRead = Gbm_read_header("large.png", fd, 1, &gbm, "");
    if (interlace == 1) {
      EXPECT_EQ(headerRead, gbm::GBM_ERR_BAD_SIZE);
    } else {
      ASSERT_EQ(headerRead, 0);
      EXPECT_EQ(gbm.w, 70000);
      std::uint8_t pel[4];
      EXPECT_EQ(Gbm_read_data(fd, 1, &gbm, pel), gbm::GBM_ERR_BAD_SIZE);
    }
    Gbm_io_close(fd);
  }
}

TEST(PngRead, MetadataChunksAreSkippedUnread) {
  // A text chunk and an ICC profile that inflate to 64 MiB each: read, they would cost that memory
  // and time; skipped, the image reads at once.
  const std::vector<std::uint8_t> bomb = deflated(std::vector<std::uint8_t>(64 << 20, 'a'));
  Chunk text{"zTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}};
  text.data.insert(text.data.end(), bomb.begin(), bomb.end());
  Chunk icc{"iCCP", {'i', 'c', 'c', 0, 0}};
  icc.data.insert(icc.data.end(), bomb.begin(), bomb.end());
  Image image;
  ASSERT_EQ(readBytesAs("png", pngFile({ihdr(3, 2, 8, 0), icc, text, grayIdat(3, 2, 77), {"IEND", {}}}),
                        image),
            0);
  EXPECT_EQ(image.gbm.bpp, 8);
  EXPECT_EQ(image.row(0)[2], 77);

  // The same bomb under the keyword of ImageMagick's raw profile is inflated only as far as the
  // largest raw profile goes; it declares no Exif data, so the image is as stored.
  Chunk raw{"zTXt", {}};
  const std::string keyword = "Raw profile type exif";
  raw.data.assign(keyword.begin(), keyword.end());
  raw.data.insert(raw.data.end(), {0, 0});
  raw.data.insert(raw.data.end(), bomb.begin(), bomb.end());
  ASSERT_EQ(readBytesAs("png", pngFile({ihdr(3, 2, 8, 0), raw, grayIdat(3, 2, 77), {"IEND", {}}}),
                        image),
            0);
  EXPECT_EQ(image.gbm.w, 3);
  // Passing the chunks by does not make an unknown critical one acceptable.
  EXPECT_EQ(readBytesAs("png", pngFile({ihdr(3, 2, 8, 0), {"QQQQ", {1}}, grayIdat(3, 2, 77),
                                        {"IEND", {}}}),
                        image),
            gbm::GBM_ERR_BAD_DATA);
}

TEST(PngRead, RawProfileOrientationCountsBeforeTheImageDataAndBelowEXif) {
  // Orientation 8 (a quarter turn anticlockwise) as tEXt raw profile; orientation 3 in eXIf.
  const std::string rawText = "Raw profile type exif";
  Chunk raw{"tEXt", std::vector<std::uint8_t>(rawText.begin(), rawText.end())};
  const std::string profile = "\nexif\n      32\n"
                              "457869660000" "4d4d002a00000008000101120003000000010008000000000000\n";
  raw.data.push_back(0);
  raw.data.insert(raw.data.end(), profile.begin(), profile.end());
  const Chunk exif{"eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 3,
                            0, 0, 0, 0, 0, 0}};
  const Chunk iend{"IEND", {}};
  const struct {
    const char* what;
    std::vector<Chunk> chunks;
    int w;  // 2 when turned a quarter, 3 as stored
  } cases[] = {
      {"raw profile before the data", {ihdr(3, 2, 8, 0), raw, grayIdat(3, 2, 7), iend}, 2},
      {"raw profile after the data", {ihdr(3, 2, 8, 0), grayIdat(3, 2, 7), raw, iend}, 3},
      {"eXIf beside it", {ihdr(3, 2, 8, 0), raw, exif, grayIdat(3, 2, 7), iend}, 3},
  };
  for (const auto& [what, chunks, w] : cases) {
    Image image;
    ASSERT_EQ(readBytesAs("png", pngFile(chunks), image), 0) << what;
    EXPECT_EQ(image.gbm.w, w) << what;
  }
}

namespace {


// The data of the first chunk of `type` before the image data; nullopt for none.
std::optional<std::vector<std::uint8_t>> headerChunk(const std::vector<Chunk>& chunks,
                                                     const std::string& type) {
  for (const Chunk& chunk : chunks) {
    if (chunk.type == "IDAT") break;
    if (chunk.type == type) return chunk.data;
  }
  return std::nullopt;
}

// An iTXt chunk of XMP, its text deflated when `compressed`.
Chunk xmpChunk(const std::string& packet, bool compressed) {
  const std::string keyword = "XML:com.adobe.xmp";
  Chunk chunk{"iTXt", std::vector<std::uint8_t>(keyword.begin(), keyword.end())};
  chunk.data.insert(chunk.data.end(), {0, static_cast<std::uint8_t>(compressed), 0, 0, 0});
  const std::vector<std::uint8_t> text(packet.begin(), packet.end());
  const std::vector<std::uint8_t> stored = compressed ? deflated(text) : text;
  chunk.data.insert(chunk.data.end(), stored.begin(), stored.end());
  return chunk;
}

}  // namespace

// The Exif of eXIf and the XMP of the first iTXt chunk "XML:com.adobe.xmp" before the image data
// go into the header chunks of a PNG copy with the words, edited (orientation 1) and uncompressed;
// without them the copy is as before.
TEST(PngMetadata, ExifAndXmpBeforeTheImageDataTravelIntoAPngCopy) {
  const Session session;
  // Orientation 3 (a half turn) in IFD0.
  const std::vector<std::uint8_t> exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                          0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> upright = exif;
  upright[19] = 1;
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>rights</x:xmpmeta>";
  const std::string tooLong(gbm::kMaxXmpPacketBytes + 1, ' ');
  const Chunk iend{"IEND", {}};
  const struct {
    const char* what;
    std::vector<Chunk> chunks;
    bool exifKept;
    std::string xmpKept;  // empty for none
  } cases[] = {
      {"both, the XMP compressed; a second packet is not read",
       {ihdr(3, 2, 8, 0), {"eXIf", exif}, xmpChunk(packet, true), xmpChunk("second", false),
        grayIdat(3, 2, 7), iend},
       true, packet},
      {"XMP after the image data is not read",
       {ihdr(3, 2, 8, 0), grayIdat(3, 2, 7), xmpChunk(packet, false), iend}, false, ""},
      {"a packet longer than the bound is dropped",
       {ihdr(3, 2, 8, 0), {"eXIf", exif}, xmpChunk(tooLong, true), grayIdat(3, 2, 7), iend},
       true, ""},
      {"a packet holding a NUL is not written",
       {ihdr(3, 2, 8, 0), xmpChunk(std::string("a\0b", 3), false), grayIdat(3, 2, 7), iend},
       false, ""},
  };
  TempDir dir;
  for (const auto& [what, chunks, exifKept, xmpKept] : cases) {
    SCOPED_TRACE(what);
    Image image;
    ASSERT_EQ(readBytesAs("png", pngFile(chunks), image), 0);
    ASSERT_EQ(writeImage(dir.path("meta.png"), image, "keepmeta"), 0);
    const std::vector<Chunk> written = chunksOf(fileBytes(dir.path("meta.png")));
    EXPECT_EQ(headerChunk(written, "eXIf"),
              exifKept ? std::optional(upright) : std::nullopt);
    std::optional<std::vector<std::uint8_t>> xmp;
    if (!xmpKept.empty()) xmp = xmpChunk(xmpKept, false).data;
    EXPECT_EQ(headerChunk(written, "iTXt"), xmp);
    ASSERT_EQ(writeImage(dir.path("plain.png"), image), 0);
    const std::vector<Chunk> plain = chunksOf(fileBytes(dir.path("plain.png")));
    EXPECT_EQ(headerChunk(plain, "eXIf"), std::nullopt);
    EXPECT_EQ(headerChunk(plain, "iTXt"), std::nullopt);
  }
}
