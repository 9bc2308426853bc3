// tiloReSize with a reader that hands its rows over in bands, against the same reader giving the
// image whole: the same target pels for every method and depth, from the top and from the
// bottom, and the answers of a read that fails half-way or gives the image whole after all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "resize/resize.h"
#include "resize/services.h"

namespace vesmarin {
namespace {

// The image the stand-in reader holds, how it hands it over, and what was written.
struct Source {
  int w = 0, h = 0, bpp = 24;
  GBMRGB palette[256]{};
  std::vector<std::uint8_t> pels;
  bool topDown = true;
  int bandRows = 5;
  int failAfterRows = -1;  // the read fails with GBM_ERR_READ after this many rows; -1: never
  bool whole = false;      // readRows answers GBM_ERR_NOT_SUPP
  int wholeReads = 0;      // calls of readData
  std::vector<std::uint8_t> written;
  int writtenBpp = 0;
};
Source source;

std::size_t strideOf(int w, int bpp) { return gbmRowStride(w, bpp); }

int readRows(int, int, GBM* gbm, const GbmRowSink* sink) {
  if (source.whole) return GBM_ERR_NOT_SUPP;
  if (const int begun = sink->begin(sink->context, source.topDown, source.bandRows)) return begun;
  const std::size_t stride = strideOf(gbm->w, gbm->bpp);
  for (int done = 0; done < gbm->h; done += source.bandRows) {
    const int count = std::min(source.bandRows, gbm->h - done);
    const int first = source.topDown ? gbm->h - done - count : done;
    for (int i = 0; i < count; ++i) {
      if (done + i == source.failAfterRows) return GBM_ERR_READ;
      const int y = source.topDown ? first + count - 1 - i : first + i;
      std::memcpy(sink->row(sink->context, y), &source.pels[y * stride], stride);
    }
    sink->ready(sink->context, first, count);
  }
  return GBM_ERR_OK;
}

ResizeServices servicesWithRows(bool bands) {
  ResizeServices s = platformServices();
  s.read.guessFiletype = [](const char*, int* ft) { return *ft = 1, 0; };  // PNG
  s.read.ioOpen = [](const char*, int) { return 7; };
  s.read.ioClose = [](int) { return 0; };
  s.read.readHeader = [](const char*, int, int, GBM* g, const char*) {
    g->w = source.w, g->h = source.h, g->bpp = source.bpp;
    return 0;
  };
  s.read.readReduced = [](int, int, GBM*, std::int32_t, std::int32_t) { return 0; };
  s.read.readPalette = [](int, int, GBM*, GBMRGB* p) {
    std::memcpy(p, source.palette, sizeof source.palette);
    return 0;
  };
  s.read.readData = [](int, int, GBM*, std::uint8_t* data) {
    ++source.wholeReads;
    std::memcpy(data, source.pels.data(), source.pels.size());
    return 0;
  };
  s.read.readRows = bands ? readRows : nullptr;
  s.read.readStoredRows = nullptr;  // no quarter turns
  s.write = [](const char*, int fd, int, const GBM* g, const GBMRGB*, const std::uint8_t* data,
               const char*) {
    source.written.assign(data, data + strideOf(g->w, g->bpp) * g->h);
    source.writtenBpp = g->bpp;
    return ::write(fd, "x", 1) == 1 ? 0 : 1;
  };
  return s;
}

class StreamedResize : public ::testing::Test {
 protected:
  void SetUp() override {
    source = Source{};
    dir_ = std::filesystem::temp_directory_path() /
           ("vesmarin-streamed-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    source_ = (dir_ / "source.png").string();
    target_ = (dir_ / "target.png").string();
    std::ofstream(source_) << "source";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void makeSource(int w, int h, int bpp, bool grayPalette) {
    source.w = w, source.h = h, source.bpp = bpp;
    source.pels.resize(strideOf(w, bpp) * h);
    std::mt19937 random(static_cast<unsigned>(w * 31 + h + bpp));
    for (auto& byte : source.pels) byte = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(255 - i);
      const auto i8 = static_cast<std::uint8_t>(i);
      source.palette[i] = grayPalette ? GBMRGB{v, v, v} : GBMRGB{v, i8, 9};
    }
  }

  std::string run(bool bands, const char* width, const char* height, const char* options) {
    const ResizeServices services = servicesWithRows(bands);
    std::vector<const char*> args = {source_.c_str(), target_.c_str(), width, height, options};
    var result;
    reSizeWith(services, rexxapi::Arguments(args), result);
    return std::string(static_cast<char*>(result));
  }

  std::filesystem::path dir_;
  std::string source_, target_;
};

TEST_F(StreamedResize, BandsGiveTheTargetOfTheWholeImage) {
  struct Case {
    int bpp;
    bool grayPalette;
    const char* width;
    const char* height;
    const char* options;
  };
  const Case cases[] = {
      {24, false, "37", nullptr, ""},
      {24, false, "37", nullptr, "lanczos"},
      {32, false, "150", nullptr, "mitchell"},
      {48, false, "40", "40", "catmullrom cover"},
      {64, false, "33", nullptr, "gaussian linear"},
      {8, true, "30", nullptr, "bilinear"},
      {4, false, "30", nullptr, "lanczos linear"},
      {1, false, "45", nullptr, ""},
  };
  for (const Case& c : cases) {
    makeSource(97, 301, c.bpp, c.grayPalette);
    ASSERT_EQ(run(false, c.width, c.height, c.options), "0");
    const std::vector<std::uint8_t> whole = source.written;
    const int wholeBpp = source.writtenBpp;
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(std::to_string(c.bpp) + " bpp, " + c.options + (topDown ? ", top down" : ""));
      source.topDown = topDown;
      source.written.clear();
      source.wholeReads = 0;
      ASSERT_EQ(run(true, c.width, c.height, c.options), "0");
      EXPECT_EQ(source.wholeReads, 0);
      EXPECT_EQ(source.writtenBpp, wholeBpp);
      EXPECT_EQ(source.written, whole);
    }
  }
}

TEST_F(StreamedResize, ReadFailingHalfWayAnswersUnreadablePelsAndWritesNothing) {
  makeSource(50, 200, 24, false);
  source.failAfterRows = 120;
  EXPECT_EQ(run(true, "20", nullptr, "lanczos"), "30");
  EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(StreamedResize, ImageGivenWholeIsReadWhole) {
  makeSource(50, 40, 24, false);
  ASSERT_EQ(run(false, "20", nullptr, "lanczos"), "0");
  const std::vector<std::uint8_t> whole = source.written;
  source.whole = true;
  source.written.clear();
  EXPECT_EQ(run(true, "20", nullptr, "lanczos"), "0");
  EXPECT_EQ(source.wholeReads, 2);
  EXPECT_EQ(source.written, whole);
}

// The library's own reading, with the whole reads counted and the target's pels kept.
ResizeServices libraryServices(bool storedRows) {
  ResizeServices s = platformServices();
  s.read.readData = [](int fd, int ft, GBM* gbm, std::uint8_t* data) {
    ++source.wholeReads;
    return Gbm_read_data(fd, ft, gbm, data);
  };
  if (!storedRows) s.read.readStoredRows = nullptr;
  s.write = servicesWithRows(true).write;
  return s;
}

// The largest difference between two targets of the same size, in levels of their samples.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int bpp) {
  int largest = 0;
  const bool deep = bpp == 48 || bpp == 64;
  for (std::size_t i = 0; i + (deep ? 1 : 0) < a.size(); i += deep ? 2 : 1) {
    int x = a[i], y = b[i];
    if (deep) {
      std::uint16_t u, v;
      std::memcpy(&u, &a[i], 2);
      std::memcpy(&v, &b[i], 2);
      x = u, y = v;
    }
    largest = std::max(largest, std::abs(x - y));
  }
  return largest;
}

// A photo shown a quarter turn away streams: its stored rows are scaled towards the swapped size
// and the small image is turned, within one level of the upright source scaled whole (two of the
// 65536 of 16-bit samples in linear light). Nearest neighbour reads it whole and picks the same
// pels, also where every target pel's centre falls between two source pels (a reduction by 2).
TEST_F(StreamedResize, QuarterTurnsStreamWithinALevelOfTheWholeImage) {
  const std::string plain = (dir_ / "plain.tif").string();
  const std::string turned = (dir_ / "turned.tif").string();
  ASSERT_EQ(std::system(("convert -size 158x94 -seed 5 plasma:fractal -depth 8 -compress none " +
                         plain).c_str()), 0);
  struct Case {
    const char* depth;
    const char* width;
    const char* height;
    const char* options;
    int within;
    bool streams;
  };
  const Case cases[] = {
      {"8", "61", "50", "", 0, false},
      {"8", "47", "79", "", 0, false},
      {"8", "61", "50", "lanczos", 1, true},
      {"8", "300", "211", "mitchell", 1, true},
      {"8", "40", "40", "catmullrom cover", 1, true},
      {"16", "70", nullptr, "lanczos linear", 2, true},
      {"16", "61", "50", "bilinear", 1, true},
  };
  for (const char* orient : {"LeftTop", "RightTop", "RightBottom", "LeftBottom"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(orient) + " " + c.depth + " bits, " + c.options);
      ASSERT_EQ(std::system(("convert " + plain + " -depth " + c.depth + " -orient " + orient +
                             " " + turned).c_str()), 0);
      std::vector<const char*> args = {turned.c_str(), target_.c_str(), c.width, c.height,
                                       c.options};
      var result;
      source.wholeReads = 0;
      reSizeWith(libraryServices(false), rexxapi::Arguments(args), result);
      ASSERT_STREQ(static_cast<char*>(result), "0");
      ASSERT_EQ(source.wholeReads, 1);
      const std::vector<std::uint8_t> whole = source.written;
      source.wholeReads = 0;
      reSizeWith(libraryServices(true), rexxapi::Arguments(args), result);
      ASSERT_STREQ(static_cast<char*>(result), "0");
      EXPECT_EQ(source.wholeReads, c.streams ? 0 : 1);
      ASSERT_EQ(source.written.size(), whole.size());
      EXPECT_LE(largestDifference(source.written, whole, source.writtenBpp), c.within);
    }
  }
}

}  // namespace
}  // namespace vesmarin
