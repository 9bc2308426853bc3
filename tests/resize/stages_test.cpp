// The stages of tiloReSize driven through stand-in platform services: the paths that no real file
// reaches (odd depths, failing reads, no memory, a failing scaler or writer), and the release of
// everything taken on every path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/failure.h"
#include "resize/resize.h"

namespace vesmarin {
namespace {

// What the stand-in image library reports and where it fails.
struct Fake {
  int w = 64, h = 48, bpp = 24;
  GBMRGB palette[256]{};
  bool guessSourceFails = false, guessTargetFails = false, openFails = false;
  bool headerFails = false, paletteFails = false;
  int dataResult = GBM_ERR_OK;
  int reduceResult = GBM_ERR_OK;
  int reducedW = 0, reducedH = 0;  // the size the reader decodes to when asked to reduce; 0: full
  bool scalerFails = false;
  int writeResult = GBM_ERR_OK;
  int failAllocation = 0;  // the n-th allocation (1-based) fails; 0: none
  int transparentIndex = -1;  // of the palette image read, -1 for none
  std::int32_t flags = GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24 | GBM_FT_W32 |
                       GBM_FT_W48 | GBM_FT_W64;
  // Counters of what was taken and given back.
  int inits = 0, deinits = 0, opens = 0, closes = 0, allocations = 0, frees = 0;
  std::vector<std::string> scalers;
  int reduceCalls = 0, reduceMinW = 0, reduceMinH = 0;
  int scaledFromW = 0, scaledFromH = 0;  // the source size the scaler got
  int writtenW = 0, writtenH = 0, writtenBpp = 0;
  std::string writerOptions = "(not written)";
  GBMRGB writtenEntry{};  // the written palette's transparent entry
};
Fake fake;

std::string nameOf(const char* fn) { return fn; }

const ResizeServices fakeServices = {
    [] { return ++fake.inits, 0; },
    [] { return ++fake.deinits, 0; },
    {
        [](const char* fn, int* ft) {
          const bool source = nameOf(fn).find("source") != std::string::npos;
          *ft = 0;
          return (source ? fake.guessSourceFails : fake.guessTargetFails) ? 1 : 0;
        },
        [](const char*, int) { return fake.openFails ? -1 : (++fake.opens, 42); },
        [](int) { return ++fake.closes, 0; },
        [](const char*, int, int, GBM* g, const char*) {
          g->w = fake.w, g->h = fake.h, g->bpp = fake.bpp;
          return fake.headerFails ? 1 : 0;
        },
        [](int, int, GBM* g, std::int32_t minW, std::int32_t minH) {
          ++fake.reduceCalls, fake.reduceMinW = minW, fake.reduceMinH = minH;
          if (fake.reducedW > 0) g->w = fake.reducedW, g->h = fake.reducedH;
          return fake.reduceResult;
        },
        [](int, int, GBM*, GBMRGB* p) {
          std::memcpy(p, fake.palette, sizeof fake.palette);
          return fake.paletteFails ? 1 : 0;
        },
        [](int, int, GBM*, std::uint8_t*) { return fake.dataResult; },
        Gbm_read_frames,
        Gbm_read_next_frame,
        nullptr,  // the image is read whole
    },
    [](int, GBMFT* t) { return t->flags = fake.flags, 0; },
    [](const char*, int fd, int, const GBM* g, const GBMRGB* p, const std::uint8_t*, const char* opt) {
      fake.writtenW = g->w, fake.writtenH = g->h, fake.writtenBpp = g->bpp;
      fake.writtenEntry = p[3];
      fake.writerOptions = opt;
      if (fake.writeResult != GBM_ERR_OK) return fake.writeResult;
      // Real bytes go to the descriptor the caller passed, which lets the tests see in the file
      // system which file received the result.
      return ::write(fd, "image", 5) == 5 ? 0 : 1;
    },
    [](GBM*, GBMRGB* p, GBMRGB colour) {
      if (fake.transparentIndex < 0) return 0;
      p[fake.transparentIndex] = colour;
      fake.transparentIndex = -1;
      return 1;
    },
    [](std::size_t bytes) -> std::uint8_t* {
      // The counter goes up before the comparison, so a failed request is counted as well. A
      // failAllocation of 0 never matches, because the first count is 1.
      if (++fake.allocations == fake.failAllocation) return nullptr;
      return static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    },
    [](void* p) {
      // Freeing null is allowed and is not counted, so the balance covers real blocks only.
      if (p) ++fake.frees;
      std::free(p);
    },
    [](const std::uint8_t*, int sw, int sh, std::uint8_t*, int, int, int) {
      fake.scalers.push_back("simple");
      fake.scaledFromW = sw, fake.scaledFromH = sh;
      return fake.scalerFails ? 1 : 0;
    },
    [](const std::uint8_t*, int, int, int, const GBMRGB*, std::uint8_t*, int, int, GBMRGB*, int) {
      // This scaler does not record the source size, so scaledFromW and scaledFromH stay 0 for
      // gray palette images.
      fake.scalers.push_back("gray");
      return fake.scalerFails ? 1 : 0;
    },
    [](const std::uint8_t*, int sw, int sh, std::uint8_t*, int, int, int, int) {
      fake.scalers.push_back("colour");
      fake.scaledFromW = sw, fake.scaledFromH = sh;
      return fake.scalerFails ? 1 : 0;
    },
    [](const std::uint8_t*, int, int, int, const GBMRGB*, std::uint8_t*, int, int, GBMRGB*, int) {
      fake.scalers.push_back("linear gray");
      return fake.scalerFails ? 1 : 0;
    },
    [](const std::uint8_t*, int sw, int sh, std::uint8_t*, int, int, int, int) {
      fake.scalers.push_back("linear colour");
      fake.scaledFromW = sw, fake.scaledFromH = sh;
      return fake.scalerFails ? 1 : 0;
    },
};

class ResizeStages : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake{};
    // The process id and the test name keep tests that run at the same time out of each other's
    // directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("vesmarin-stages-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    source_ = (dir_ / "source.img").string();
    target_ = (dir_ / "target.img").string();
    // The source has to exist on disk although its content is never decoded: a missing file is
    // answered before the image library is started.
    std::ofstream(source_) << "source";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs tiloReSize with the given arguments; "<src>" and "<tgt>" stand for the two files and a null
  // entry for an omitted argument.
  std::string run(std::vector<const char*> args) {
    std::vector<std::string> texts;
    for (const char* a : args) {
      texts.push_back(a == nullptr ? "" : std::string(a) == "<src>" ? source_
                                        : std::string(a) == "<tgt>" ? target_ : a);
    }
    std::vector<const char*> argumentTexts(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      argumentTexts[i] = args[i] ? texts[i].c_str() : nullptr;
    }
    var result;
    os::beginCall();  // as the function frame does
    reSizeWith(fakeServices, rexxapi::Arguments(argumentTexts), result);
    return std::string(static_cast<char*>(result));
  }

  void expectEverythingReleased() {
    EXPECT_EQ(fake.inits, fake.deinits);
    // No start at all is accepted too, for calls that end before the library is needed.
    EXPECT_LE(fake.inits, 1);
    EXPECT_EQ(fake.opens, fake.closes);
    // The refused request was counted but gave nothing to free: with failAllocation at 2 there are
    // 2 requests and 1 free. This holds only if the call really gets as far as the failing
    // request.
    EXPECT_EQ(fake.allocations - (fake.failAllocation ? 1 : 0), fake.frees);
  }

  std::string targetContent() {
    std::ifstream in(target_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::string source_, target_;
};

struct FailureCase {
  const char* what;
  // Changes the freshly reset fake, so it has to run after the reset and before the call.
  void (*arrange)();
  std::vector<const char*> args;
  // The return code as text, as the function answers it.
  const char* expected;
};

TEST_F(ResizeStages, EveryFailureAnswersItsCodeReleasesEverythingAndLeavesTheTarget) {
  const std::vector<FailureCase> cases = {
      {"unknown source type", [] { fake.guessSourceFails = true; }, {"<src>", "<tgt>"}, "11"},
      {"unknown target type", [] { fake.guessTargetFails = true; }, {"<src>", "<tgt>"}, "11"},
      {"source can't be opened", [] { fake.openFails = true; }, {"<src>", "<tgt>"}, "5"},
      {"header unreadable", [] { fake.headerFails = true; }, {"<src>", "<tgt>"}, "11"},
      {"header of zero width", [] { fake.w = 0; }, {"<src>", "<tgt>", "10"}, "11"},
      {"header of zero height, info", [] { fake.h = 0; }, {"<src>"}, "11"},
      {"2 bpp", [] { fake.bpp = 2; }, {"<src>", "<tgt>"}, "11"},
      {"16 bpp", [] { fake.bpp = 16; }, {"<src>", "<tgt>"}, "11"},
      {"neither dimension in range", [] {}, {"<src>", "<tgt>", "10001", "10001"}, "384"},
      {"aspect without dimensions", [] {}, {"<src>", "<tgt>", nullptr, nullptr, "aspect"}, "384"},
      {"palette unreadable", [] { fake.paletteFails = true; }, {"<src>", "<tgt>"}, "22"},
      {"no memory for the source", [] { fake.failAllocation = 1; }, {"<src>", "<tgt>"}, "8"},
      {"data unreadable", [] { fake.dataResult = GBM_ERR_READ; }, {"<src>", "<tgt>"}, "30"},
      {"no memory for the decoder", [] { fake.dataResult = GBM_ERR_MEM; }, {"<src>", "<tgt>"}, "8"},
      {"reduced decode fails", [] { fake.reduceResult = GBM_ERR_BAD_DATA; },
       {"<src>", "<tgt>", "10", "10", "lanczos"}, "30"},
      {"no memory for the reduced decode", [] { fake.reduceResult = GBM_ERR_MEM; },
       {"<src>", "<tgt>", "10", "10", "lanczos"}, "8"},
      {"no memory for the expansion",
       [] { fake.bpp = 8, fake.palette[3] = {1, 2, 3}, fake.failAllocation = 2; },
       {"<src>", "<tgt>", "10", "10", "lanczos"}, "22"},
      {"no memory for the output", [] { fake.failAllocation = 2; }, {"<src>", "<tgt>", "10"}, "8"},
      {"final height 0", [] { fake.w = 1000, fake.h = 1; }, {"<src>", "<tgt>", "1"}, "13"},
      {"width near 2^31", [] {}, {"<src>", "<tgt>", "2147483647", "1"}, "8"},
      {"width beyond 2^31", [] {}, {"<src>", "<tgt>", "99999999999", "5"}, "8"},
      {"both dimensions out of range near 2^31", [] { fake.w = 1, fake.h = 10000; },
       {"<src>", "<tgt>", "2147483647"}, "384"},
      {"derived height far beyond the buffer limit", [] { fake.w = 1, fake.h = 10000; },
       {"<src>", "<tgt>", "5000"}, "8"},
      {"scaler fails", [] { fake.scalerFails = true; }, {"<src>", "<tgt>", "10"}, "13"},
      {"target type can't store the depth", [] { fake.flags = GBM_FT_W8; },
       {"<src>", "<tgt>", "10"}, "120"},
      {"writer fails", [] { fake.writeResult = GBM_ERR_WRITE; }, {"<src>", "<tgt>", "10"}, "29"},
      {"writer refuses an option value", [] { fake.writeResult = GBM_ERR_BAD_OPTION; },
       {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "quality=999"}, "87"},
      {"background that is no colour", [] {},
       {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "background=fffff"}, "87"},
      {"crop with an unknown anchor", [] {}, {"<src>", "<tgt>", "10", "10", "cover crop=left"},
       "11"},
      {"no memory for the cut", [] { fake.failAllocation = 3; },
       {"<src>", "<tgt>", "10", "10", "cover"}, "8"},
      {"alpha without a background", [] { fake.bpp = 32, fake.flags = GBM_FT_W24; },
       {"<src>", "<tgt>", "10"}, "120"},
      {"16-bit samples flattened stay 16-bit", [] { fake.bpp = 64, fake.flags = GBM_FT_W24; },
       {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "background=black"}, "120"},
      {"16-bit samples without depth=8", [] { fake.bpp = 48, fake.flags = GBM_FT_W24; },
       {"<src>", "<tgt>", "10"}, "120"},
      {"depth=8 keeps the alpha", [] { fake.bpp = 64, fake.flags = GBM_FT_W24; },
       {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "depth=8"}, "120"},
      {"depth that is not 8", [] { fake.bpp = 48; },
       {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "depth=16"}, "87"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    std::ofstream(target_) << "old target";
    c.arrange();
    EXPECT_EQ(run(c.args), c.expected);
    expectEverythingReleased();
    EXPECT_EQ(targetContent(), "old target");
  }
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(ResizeStages, InformationAnswerReportsAnyDepthWithoutReadingData) {
  // A depth of 16 is refused with 11 when a target is given, but the information answer only
  // repeats the header.
  fake.w = 640, fake.h = 480, fake.bpp = 16;
  EXPECT_EQ(run({"<src>"}), "640 480 16");
  EXPECT_EQ(fake.allocations, 0);
  expectEverythingReleased();
}

TEST_F(ResizeStages, MissingSourceTouchesNothing) {
  EXPECT_EQ(run({"/nonexistent/source.img", "<tgt>"}), "2");
  // The check for the source file comes before the library is started, so there is nothing to shut
  // down.
  EXPECT_EQ(fake.inits, 0);
  EXPECT_EQ(run({nullptr, "<tgt>"}), "2");
  EXPECT_EQ(run({source_.c_str() + source_.size()}), "2");  // empty name
  EXPECT_EQ(fake.inits, 0);
}

TEST_F(ResizeStages, DispatchChoosesScalerAndOutputDepth) {
  struct Case {
    const char* what;
    int bpp;
    bool colouredEntry;
    const char* options;
    const char* scaler;
    int outputBpp;
  };
  // A filter turns a gray palette image into 8 bits and a coloured one into 24, while true colour
  // keeps its depth. Without a filter the depth stays as it is, palette images included.
  const Case cases[] = {
      {"no filter keeps a palette image", 4, true, "", "simple", 4},
      {"nearestneighbor is no filter", 8, true, "nearestneighbor", "simple", 8},
      {"filter on a gray palette", 1, false, "bilinear", "gray", 8},
      {"filter on a coloured palette", 8, true, "lanczos", "colour", 24},
      {"filter keeps true colour", 64, false, "mitchell", "colour", 64},
      {"no filter keeps true colour", 32, false, "", "simple", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    fake.bpp = c.bpp;
    for (int i = 0; i < 256; ++i) fake.palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    // Alters the last entry the depth can use, 15 for 4 bpp and 255 for 8, so a gray test that
    // stops one entry short is caught. A difference of one step in red is enough to make the
    // palette coloured.
    if (c.colouredEntry) fake.palette[(1 << (c.bpp > 8 ? 8 : c.bpp)) - 1].r ^= 1;
    // The target is exactly half of the default 64 by 48 source.
    EXPECT_EQ(run({"<src>", "<tgt>", "32", "24", c.options}), "0");
    ASSERT_EQ(fake.scalers.size(), 1u);
    EXPECT_EQ(fake.scalers[0], c.scaler);
    EXPECT_EQ(fake.writtenBpp, c.outputBpp);
    EXPECT_EQ(fake.writtenW, 32);
    EXPECT_EQ(fake.writtenH, 24);
    expectEverythingReleased();
  }
}

TEST_F(ResizeStages, FilterAsksForTwiceTheFinalSizeAndScalesFromWhatWasDecoded) {
  struct Case {
    const char* what;
    std::vector<const char*> args;
    // The minimum is twice the final size, each side capped at the source. For 64 by 64 with
    // aspect the final size is 64 by 48, hence 128 by 96; for 400 by 100 the width 800 is cut to
    // 640. At 320 by 240 both sides reach the full source, so the reader is not asked to reduce.
    int calls, minW, minH;  // what the reader was asked for
    int fromW, fromH;       // what the scaler got
  };
  // The source is 640 x 480; the fake reader decodes at 160 x 120 when asked.
  const std::vector<Case> cases = {
      {"thumbnail", {"<src>", "<tgt>", "40", "30", "lanczos"}, 1, 80, 60, 160, 120},
      {"aspect from the full size", {"<src>", "<tgt>", "64", "64", "bell aspect"}, 1, 128, 96,
       160, 120},
      {"twice the target capped at the source", {"<src>", "<tgt>", "400", "100", "lanczos"}, 1,
       640, 200, 160, 120},
      {"target above half the source", {"<src>", "<tgt>", "320", "240", "lanczos"}, 0, 0, 0, 640,
       480},
      {"nearest neighbour decodes fully", {"<src>", "<tgt>", "40", "30"}, 0, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    // The reduced size is set for every case, so a scaler that got 640 by 480 shows that no
    // reduction took place.
    fake.w = 640, fake.h = 480, fake.reducedW = 160, fake.reducedH = 120;
    EXPECT_EQ(run(c.args), "0");
    EXPECT_EQ(fake.reduceCalls, c.calls);
    EXPECT_EQ(fake.reduceMinW, c.minW);
    EXPECT_EQ(fake.reduceMinH, c.minH);
    EXPECT_EQ(fake.scaledFromW, c.fromW);
    EXPECT_EQ(fake.scaledFromH, c.fromH);
    expectEverythingReleased();
  }
}

TEST_F(ResizeStages, OnlyTheSeventhArgumentReachesTheWriter) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"<src>", "<tgt>", "10"}, ""},
      {{"<src>", "<tgt>", "10", nullptr, "lanczos index=0", "quality=5"}, ""},
      {{"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, ""}, ""},
      {{"<src>", "<tgt>", "10", nullptr, "bell", nullptr, "quality=75 progressive"},
       "quality=75 progressive"},
      {{"<src>", "<tgt>", "10", nullptr, "bell", nullptr, "background=white quality=75"},
       "background=white quality=75"},
  };
  for (const auto& [args, writerOptions] : cases) {
    SCOPED_TRACE(writerOptions);
    fake = Fake{};
    EXPECT_EQ(run(args), "0");
    EXPECT_EQ(fake.writerOptions, writerOptions);
  }
}

TEST_F(ResizeStages, NewWordsChooseScalerDepthAndSize) {
  struct Case {
    const char* what;
    int bpp;
    std::vector<const char*> args;
    const char* scaler;
    int writtenW, writtenH, writtenBpp;
    int allocations;  // source, output, and one more where the image is cut or flattened
  };
  // The source is 64 x 48; the target stores every depth.
  const std::vector<Case> cases = {
      {"linear colour", 24, {"<src>", "<tgt>", "32", "24", "lanczos LINEAR"}, "linear colour",
       32, 24, 24, 2},
      {"linear gray", 8, {"<src>", "<tgt>", "32", "24", "bell linear"}, "linear gray", 32, 24, 8,
       2},
      {"nearest neighbour ignores linear", 24, {"<src>", "<tgt>", "32", "24", "linear"}, "simple",
       32, 24, 24, 2},
      {"cover cuts", 24, {"<src>", "<tgt>", "30", "30", "lanczos cover"}, "colour", 30, 30, 24, 3},
      {"cover with one dimension is the plain rule", 24, {"<src>", "<tgt>", "32", nullptr, "cover"},
       "simple", 32, 24, 24, 2},
      {"noenlarge", 24, {"<src>", "<tgt>", "640", nullptr, "mitchell noenlarge"}, "colour", 64, 48,
       24, 2},
      {"background flattens alpha", 32,
       {"<src>", "<tgt>", "32", "24", "lanczos", nullptr, "background=ff8000"}, "colour", 32, 24,
       24, 3},
      {"background flattens 16-bit alpha", 64,
       {"<src>", "<tgt>", "32", "24", nullptr, nullptr, "background=white"}, "simple", 32, 24, 48,
       3},
      {"background without alpha changes nothing", 24,
       {"<src>", "<tgt>", "32", "24", "lanczos", nullptr, "background=white"}, "colour", 32, 24,
       24, 2},
      {"cover and background in one pass", 32,
       {"<src>", "<tgt>", "20", "20", "cover crop=entropy", nullptr, "background=000000"},
       "simple", 20, 20, 24, 3},
      // The stand-in's pels are all black, so gray: 16-bit gray is made 8-bit gray.
      {"depth=8 makes 16-bit gray 8-bit gray", 48,
       {"<src>", "<tgt>", "32", "24", "lanczos", nullptr, "depth=8"}, "colour", 32, 24, 8, 3},
      {"depth=8 keeps alpha", 64, {"<src>", "<tgt>", "32", "24", nullptr, nullptr, "DEPTH=8"},
       "simple", 32, 24, 32, 3},
      {"depth=8 and background", 64,
       {"<src>", "<tgt>", "32", "24", nullptr, nullptr, "depth=8 background=white"}, "simple", 32,
       24, 24, 3},
      {"depth=8 on 8-bit samples changes nothing", 32,
       {"<src>", "<tgt>", "32", "24", nullptr, nullptr, "depth=8"}, "simple", 32, 24, 32, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    fake.bpp = c.bpp;
    for (int i = 0; i < 256; ++i) fake.palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    EXPECT_EQ(run(c.args), "0");
    ASSERT_EQ(fake.scalers.size(), 1u);
    EXPECT_EQ(fake.scalers[0], c.scaler);
    EXPECT_EQ(fake.writtenW, c.writtenW);
    EXPECT_EQ(fake.writtenH, c.writtenH);
    EXPECT_EQ(fake.writtenBpp, c.writtenBpp);
    EXPECT_EQ(fake.allocations, c.allocations);
    expectEverythingReleased();
  }
}

TEST_F(ResizeStages, BackgroundFlattensATransparentPaletteIndex) {
  struct Case {
    const char* what;
    int bpp;
    std::int32_t flags;
    const char* options;
    const char* writerOptions;
    const char* answer;
    int writtenBpp;
  };
  // Entry 3 is transparent; the target stores 24 bpp and, where said, 8 bpp.
  const Case cases[] = {
      {"into palettes of its depth", 8, GBM_FT_W8 | GBM_FT_W24, nullptr, "background=ff8000", "0", 8},
      {"as true colour where the target has none", 4, GBM_FT_W8 | GBM_FT_W24, nullptr,
       "background=white", "0", 24},
      {"a filter expands it anyway", 4, GBM_FT_W24, "bilinear", "background=white", "0", 24},
      {"without the word", 4, GBM_FT_W8 | GBM_FT_W24, nullptr, nullptr, "120", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    fake.bpp = c.bpp, fake.flags = c.flags, fake.transparentIndex = 3;
    EXPECT_EQ(run({"<src>", "<tgt>", "10", "10", c.options, nullptr, c.writerOptions}), c.answer);
    EXPECT_EQ(fake.writtenBpp, c.writtenBpp);
    if (c.writerOptions != nullptr) {
      EXPECT_EQ(fake.transparentIndex, -1);
      EXPECT_EQ(fake.writtenEntry.b, std::string(c.writerOptions) == "background=white" ? 255 : 0);
      EXPECT_EQ(fake.writtenEntry.r, 255);
    }
    expectEverythingReleased();
  }
}

TEST_F(ResizeStages, WhyAddsTheReasonToAFailingAnswerOnly) {
  const struct {
    const char* what;
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {"missing source", {"/nonexistent/source.img", "<tgt>", "10", nullptr, "lanczos why"},
       "2 the source does not exist, is no file, or cannot be read"},
      {"a word's value, in any case",
       {"<src>", "<tgt>", "10", nullptr, "WHY", nullptr, "depth=16"},
       "87 depth=16: the only depth to convert to is 8"},
      {"without the word", {"<src>", "<tgt>", "10", nullptr, nullptr, nullptr, "depth=16"}, "87"},
      {"only in opt", {"<src>", "<tgt>", "10", nullptr, nullptr, "why", "depth=16 why"}, "87"},
      {"a success", {"<src>", "<tgt>", "10", nullptr, "why"}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake = Fake{};
    EXPECT_EQ(run(c.args), c.expected);
  }
  // Every note of the call, oldest first.
  fake = Fake{};
  fake.bpp = 48, fake.flags = GBM_FT_W8;
  EXPECT_EQ(run({"<src>", "<tgt>", "10", "10", "cover crop=x why"}),
            "11 crop=x: the anchor is centre, attention or entropy");
}

TEST_F(ResizeStages, CoverDecodesReducedForTheCoveredSize) {
  // 640 x 480 covering 40 x 40 is scaled to 53 x 40 and cut; the reader keeps twice that.
  fake.w = 640, fake.h = 480, fake.reducedW = 160, fake.reducedH = 120;
  EXPECT_EQ(run({"<src>", "<tgt>", "40", "40", "lanczos cover"}), "0");
  EXPECT_EQ(fake.reduceCalls, 1);
  EXPECT_EQ(fake.reduceMinW, 106);
  EXPECT_EQ(fake.reduceMinH, 80);
  EXPECT_EQ(fake.writtenW, 40);
  EXPECT_EQ(fake.writtenH, 40);
}

TEST_F(ResizeStages, OmittedTargetReplacesSourceOnlyWhenTheWriteSucceeds) {
  // The fake writer returns this error before it writes a byte, and the source must then still
  // hold its old text.
  fake.writeResult = GBM_ERR_WRITE;
  EXPECT_EQ(run({"<src>", nullptr, "10"}), "29");
  EXPECT_EQ(std::ifstream(source_).rdbuf() != nullptr, true);
  {
    // The inner scope closes this stream before the second run replaces the file.
    std::ifstream in(source_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "source");
  }
  // Clears the write error, so the second run goes through on the same source file.
  fake = Fake{};
  EXPECT_EQ(run({"<src>", nullptr, "10"}), "0");
  // The file is opened again after the run, so the text read is the one the fake writer produced.
  std::ifstream in(source_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "image");
}

}  // namespace
}  // namespace vesmarin
