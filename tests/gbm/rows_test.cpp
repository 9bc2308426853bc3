// Gbm_read_rows: the readers that hand their rows over band by band give the rows of
// Gbm_read_data, in one direction, each row once, in bands no taller than they announced; the
// others answer GBM_ERR_NOT_SUPP and leave the handle to Gbm_read_data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// Collects the rows a reader hands over, checking the order it promised.
struct Collector {
  std::vector<std::uint8_t> data;
  std::uint64_t stride = 0;
  std::int32_t h = 0;
  bool begun = false;
  bool topDown = false;
  std::int32_t bandRows = 0;
  std::int32_t next = 0;      // rows handed over so far
  std::int32_t asked = 0;     // rows asked for since the last band
  std::string fault;          // the first broken promise

  static Collector& of(void* context) { return *static_cast<Collector*>(context); }

  std::int32_t expectedRow(std::int32_t i) const { return topDown ? h - 1 - i : i; }

  // Room for the rows of an image of w x h pels.
  void hold(std::int32_t w, std::int32_t rowCount, std::int32_t bpp) {
    stride = gbmRowStride(w, bpp);
    h = rowCount;
    data.assign(stride * static_cast<std::uint64_t>(rowCount), 0);
  }

  GbmRowSink sink() {
    return {this,
            [](void* c, int topDown, std::int32_t bandRows) {
              Collector& self = of(c);
              self.begun = true;
              self.topDown = topDown != 0;
              self.bandRows = bandRows;
              return bandRows >= 1 ? 0 : 1;
            },
            [](void* c, std::int32_t y) -> std::uint8_t* {
              Collector& self = of(c);
              if (y != self.expectedRow(self.next + self.asked) && self.fault.empty()) {
                self.fault = "row " + std::to_string(y) + " asked out of order";
              }
              ++self.asked;
              return self.data.data() + self.stride * static_cast<std::uint64_t>(y);
            },
            [](void* c, std::int32_t first, std::int32_t count) {
              Collector& self = of(c);
              const std::int32_t lowest = self.topDown ? self.h - self.next - count : self.next;
              if ((first != lowest || count != self.asked || count > self.bandRows) &&
                  self.fault.empty()) {
                self.fault = "band " + std::to_string(first) + "+" + std::to_string(count);
              }
              self.next += count;
              self.asked = 0;
            }};
  }
};

// A file opened with its header read (`rc` the code of that), closed at the end of the scope.
struct OpenFile {
  int ft = 0;
  int fd = -1;
  int rc = -1;
  GBM gbm{};
  OpenFile(const std::string& path, const char* options) {
    if (Gbm_guess_filetype(path.c_str(), &ft) != 0) return;
    fd = Gbm_io_open(path.c_str(), GBM_O_RDONLY);
    rc = Gbm_read_header(path.c_str(), fd, ft, &gbm, options);
  }
  ~OpenFile() {
    if (fd >= 0) Gbm_io_close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

// The code of Gbm_read_rows for the file, the rows it handed over in `rows`; where it answers
// GBM_ERR_NOT_SUPP, Gbm_read_data's code on the same handle in `whole`.
int readRows(const std::string& path, Collector& rows, const char* options = "",
             int* whole = nullptr) {
  OpenFile file(path, options);
  if (file.rc != 0) return file.rc;
  rows.hold(file.gbm.w, file.gbm.h, file.gbm.bpp);
  const GbmRowSink sink = rows.sink();
  const int rc = Gbm_read_rows(file.fd, file.ft, &file.gbm, &sink);
  if (rc == GBM_ERR_NOT_SUPP && whole != nullptr) {
    std::vector<std::uint8_t> pels(rows.data.size());
    *whole = Gbm_read_data(file.fd, file.ft, &file.gbm, pels.data());
  }
  return rc;
}

// True when `row` holds the pels of the whole read's row y; the bits that pad a row (of a depth
// below 8 bits also those after the last pel in its byte) are the reader's to leave.
bool samePels(const std::uint8_t* row, const Image& whole, std::int32_t y) {
  const std::int64_t bits = static_cast<std::int64_t>(whole.gbm.w) * whole.gbm.bpp;
  const auto full = static_cast<std::size_t>(bits / 8);
  if (std::memcmp(row, whole.row(y), full) != 0) return false;
  const int rest = static_cast<int>(bits % 8);
  const auto mask = static_cast<std::uint8_t>(0xFF00 >> rest);
  return rest == 0 || ((row[full] ^ whole.row(y)[full]) & mask) == 0;
}

}  // namespace

TEST(ReadRows, BandsHoldTheRowsOfTheWholeRead) {
  struct Case {
    const char* file;
    bool inBands;
  };
  const Case cases[] = {
      {"png-rgb-8.png", true},
      {"png-palette-2.png", true},
      {"png-gray-transparent.png", true},  // libpng's rows
      {"png-rgba-16.png", true},
      {"png-interlaced-rgb-8.png", false},
      {"tiff-rgb-8.tif", true},
      {"tiff-rgb-tiled.tif", true},
      {"tiff-rgb-planar.tif", true},
      {"tiff-ycbcr-jpeg.tif", true},  // libtiff's rendering
      {"bmp-24.bmp", true},
      {"bmp-top-down-24.bmp", true},
      {"bmp-16-565.bmp", true},
      {"bmp-rle8.bmp", false},
      {"bmp-32-bi-rgb-alpha.bmp", false},
      {"pnm-p6.ppm", true},
      {"pnm-p3.ppm", true},
      {"pnm-p4.pbm", true},
      {"tga-24.tga", true},
      {"tga-32-top-left.tga", true},
      {"tga-rle-24.tga", true},
      {"jpeg-ycc-420.jpg", true},  // at its full size
      {"jpeg-progressive.jpg", false},  // its coefficients are held whole anyway
      {"jpeg-cmyk.jpg", true},
      {"gif-colours-16.gif", true},
      {"gif-colours-2.gif", true},
      {"gif-frame-inset.gif", true},  // rows above, beside and below the frame filled
      {"gif-transparent.gif", true},
      {"gif-frames.gif", true},  // its first frame
      {"gif-interlaced.gif", true},  // four passes over the rows, gathered first
      {"gif-frame-inset-interlaced.gif", true},
      {"webp-lossy.webp", true},
      {"webp-lossy-alpha.webp", true},
      {"webp-lossless.webp", true},
      {"webp-lossless-alpha.webp", true},
      {"webp-animated.webp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Image whole;
    ASSERT_EQ(readImage(fixture(c.file), whole), 0);
    Collector rows;
    int wholeRead = -1;
    const int rc = readRows(fixture(c.file), rows, "", &wholeRead);
    if (!c.inBands) {
      // Nothing was read: the handle still reads the image whole.
      EXPECT_EQ(rc, GBM_ERR_NOT_SUPP);
      EXPECT_FALSE(rows.begun);
      EXPECT_EQ(wholeRead, 0);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rows.fault, "");
    EXPECT_EQ(rows.next, whole.gbm.h);
    for (std::int32_t y = 0; y < whole.gbm.h; ++y) {
      ASSERT_TRUE(samePels(rows.data.data() + rows.stride * y, whole, y)) << y;
    }
  }
}

// A JPEG decoded at a reduced size is made whole, by the workers; at its full size it streams.
TEST(ReadRows, ReducedJpegIsMadeWhole) {
  const std::string path = fixture("jpeg-ycc-444.jpg");
  const int fd = Gbm_io_open(path.c_str(), GBM_O_RDONLY);
  GBM gbm{};
  ASSERT_EQ(Gbm_read_header(path.c_str(), fd, 2, &gbm, ""), 0);
  ASSERT_EQ(Gbm_read_reduced(fd, 2, &gbm, gbm.w / 4, gbm.h / 4), 0);
  Collector rows;
  const GbmRowSink sink = rows.sink();
  EXPECT_EQ(Gbm_read_rows(fd, 2, &gbm, &sink), GBM_ERR_NOT_SUPP);
  EXPECT_FALSE(rows.begun);
  std::vector<std::uint8_t> pels(gbmImageBytes(gbm.w, gbm.h, gbm.bpp));
  EXPECT_EQ(Gbm_read_data(fd, 2, &gbm, pels.data()), 0);
  Gbm_io_close(fd);
}

namespace {

// The rows of the stored image of a file shown a quarter turn away (Gbm_read_stored_rows), and
// those rows turned upright by Gbm_turn_stored: the code of the read, `stored` the rows, `turned`
// the upright image.
int readStoredRows(const std::string& path, Collector& stored, std::vector<std::uint8_t>& turned) {
  OpenFile file(path, "");
  if (file.rc != 0) return file.rc;
  GBM& gbm = file.gbm;
  stored.hold(gbm.h, gbm.w, gbm.bpp);
  const GbmRowSink sink = stored.sink();
  const int rc = Gbm_read_stored_rows(file.fd, file.ft, &gbm, &sink);
  if (rc != 0) return rc;
  turned.assign(gbmImageBytes(gbm.w, gbm.h, gbm.bpp), 0);
  return Gbm_turn_stored(file.fd, file.ft, &gbm, stored.data.data(), gbm.h, gbm.w, gbm.bpp,
                         turned.data());
}

}  // namespace

// An image shown mirrored or turned half a turn streams upright, the rows of the whole read; one
// shown a quarter turn away is turned whole by Gbm_read_rows, while Gbm_read_stored_rows hands its
// stored rows (those of `keeporientation`) and Gbm_turn_stored turns them into the whole read.
TEST(ReadRows, OrientationsStreamUprightOrAsStored) {
  TempDir dir;
  struct Case {
    const char* orient;
    bool quarterTurn;
  };
  const Case cases[] = {{"TopRight", false}, {"BottomRight", false}, {"BottomLeft", false},
                        {"LeftTop", true},   {"RightTop", true},     {"RightBottom", true},
                        {"LeftBottom", true}};
  for (const char* file : {"tiff-rgb-8.tif", "tiff-palette-4.tif"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.orient);
      const std::string shown = dir.path("shown.tif");
      ASSERT_EQ(std::system(("convert " + fixture(file) + " -orient " + c.orient + " " + shown)
                                .c_str()),
                0);
      Image whole;
      ASSERT_EQ(readImage(shown, whole), 0);
      Collector rows;
      const int rc = readRows(shown, rows);
      Collector kept;
      EXPECT_EQ(readRows(shown, kept, "keeporientation"), 0);
      Collector stored;
      std::vector<std::uint8_t> turned;
      const int storedRc = readStoredRows(shown, stored, turned);
      if (c.quarterTurn) {
        EXPECT_EQ(rc, GBM_ERR_NOT_SUPP);
        ASSERT_EQ(storedRc, 0);
        EXPECT_EQ(stored.fault, "");
        EXPECT_EQ(stored.data, kept.data);
        const std::uint64_t stride = gbmRowStride(whole.gbm.w, whole.gbm.bpp);
        for (std::int32_t y = 0; y < whole.gbm.h; ++y) {
          ASSERT_TRUE(samePels(turned.data() + stride * y, whole, y)) << y;
        }
        continue;
      }
      EXPECT_EQ(storedRc, GBM_ERR_NOT_SUPP);
      EXPECT_FALSE(stored.begun);
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(rows.fault, "");
      for (std::int32_t y = 0; y < whole.gbm.h; ++y) {
        ASSERT_TRUE(samePels(rows.data.data() + rows.stride * y, whole, y)) << y;
      }
    }
  }
}

// Image data that ends early fails where it ends, after the rows it held.
TEST(ReadRows, DataEndingEarlyFailsAfterTheRowsItHeld) {
  for (const char* file : {"png-rgb-8.png", "png-gray-transparent.png", "bmp-24.bmp", "pnm-p6.ppm",
                           "tga-rle-24.tga", "gif-frame-inset.gif",
                           "gif-frame-inset-interlaced.gif", "webp-lossy.webp",
                           "webp-lossless.webp"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    std::vector<std::uint8_t> bytes = fileBytes(fixture(file));
    const std::string cut = dir.path(std::string("cut.") + (std::strrchr(file, '.') + 1));
    bytes.resize(bytes.size() * 2 / 3);
    writeBytes(cut, bytes);
    Collector rows;
    const int rc = readRows(cut, rows);
    EXPECT_TRUE(rc == GBM_ERR_READ || rc == GBM_ERR_BAD_DATA) << rc;
    EXPECT_LT(rows.next, rows.h);
  }
}

// A WebP image larger than a piece of its file streams through libwebp's incremental decoder with
// the pels of the whole read: lossy, with alpha, lossless. One that libwebp reduces is made whole.
TEST(ReadRows, WebpStreamsAcrossPiecesOfItsFile) {
  TempDir dir;
  const std::string noise = "convert -size 600x400 xc:gray +noise Random ";
  const std::string lossy = dir.path("lossy.webp"), alpha = dir.path("alpha.webp"),
                    lossless = dir.path("lossless.webp");
  ASSERT_EQ(std::system((noise + "-quality 90 " + lossy).c_str()), 0);
  ASSERT_EQ(std::system((noise + "-alpha set -channel A -fx i/w -quality 90 " + alpha).c_str()), 0);
  ASSERT_EQ(std::system((noise + "-define webp:lossless=true " + lossless).c_str()), 0);
  for (const std::string& path : {lossy, alpha, lossless}) {
    SCOPED_TRACE(path);
    Image whole;
    ASSERT_EQ(readImage(path, whole), 0);
    Collector rows;
    ASSERT_EQ(readRows(path, rows), 0);
    EXPECT_EQ(rows.fault, "");
    EXPECT_EQ(rows.next, whole.gbm.h);
    EXPECT_EQ(rows.data, std::vector<std::uint8_t>(whole.data.begin(), whole.data.end()));
  }
  int ft = 0;
  ASSERT_EQ(Gbm_guess_filetype(lossy.c_str(), &ft), 0);
  const int fd = Gbm_io_open(lossy.c_str(), GBM_O_RDONLY);
  GBM gbm{};
  ASSERT_EQ(Gbm_read_header(lossy.c_str(), fd, ft, &gbm, ""), 0);
  ASSERT_EQ(Gbm_read_reduced(fd, ft, &gbm, 60, 40), 0);
  ASSERT_LT(gbm.w, 600);
  Collector rows;
  const GbmRowSink sink = rows.sink();
  EXPECT_EQ(Gbm_read_rows(fd, ft, &gbm, &sink), GBM_ERR_NOT_SUPP);
  EXPECT_FALSE(rows.begun);
  std::vector<std::uint8_t> pels(gbmImageBytes(gbm.w, gbm.h, gbm.bpp));
  EXPECT_EQ(Gbm_read_data(fd, ft, &gbm, pels.data()), 0);
  Gbm_io_close(fd);
}
