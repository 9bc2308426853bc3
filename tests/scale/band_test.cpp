// The banded scaler against the whole-image scalers: for every method, depth, direction and band
// height, the same bytes, from runs of output rows whose windows wrap around the ring.
#include "platform/gbmhelp/band_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gbmhelp/gbmscale.h"
#include "platform/gbmhelp/source_rows.h"
#include "scale_test_support.h"

namespace {

using gbmhelp::BandScale;
using gbmhelp::BandScaler;
using gbmhelp::ScaleMethod;
using scaletest::Image;
using scaletest::randomImage;

struct Palette {
  GBMRGB entries[256];
};

Palette grayRamp(bool identity) {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(identity ? i : (i * 37 + 11) % 256);
    p.entries[i] = {level, level, level};
  }
  return p;
}

Palette colours() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    p.entries[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7)};
  }
  return p;
}

// The whole-image scaler's output for the scale, as tiloReSize calls them: a palette that is
// not gray is expanded to 24 bpp first.
Image wholeImageOutput(const BandScale& s, const Image& src, Palette& outPalette) {
  const int outBpp = gbmhelp::bandScaleOutputBpp(s);
  Image out(s.dw, s.dh, outBpp, 0xA5);
  int rc = 0;
  if (s.method == ScaleMethod::Nearest) {
    rc = simpleScale(src.data.data(), s.sw, s.sh, out.data.data(), s.dw, s.dh, s.sbpp);
  } else if (outBpp == 8) {
    rc = (s.method == ScaleMethod::Linear ? linearScaleGray : filteredScaleGray)(
        src.data.data(), s.sw, s.sh, s.sbpp, s.palette, out.data.data(), s.dw, s.dh,
        outPalette.entries, s.filter);
  } else {
    Image colour = src;
    if (s.sbpp <= 8) {
      colour = Image(s.sw, s.sh, 24);
      for (int y = 0; y < s.sh; ++y) {
        gbmhelp::paletteRowTo24(src.row(y), s.sw, s.sbpp, s.palette, colour.row(y));
      }
    }
    rc = (s.method == ScaleMethod::Linear ? linearScaleColour : filteredScaleColour)(
        colour.data.data(), s.sw, s.sh, out.data.data(), s.dw, s.dh, outBpp, s.filter);
  }
  EXPECT_EQ(rc, ScaleOk);
  return out;
}

// The banded scaler's output, the source handed over in bands of `bandRows` rows.
Image bandedOutput(const BandScale& s, const Image& src, bool topDown, int bandRows,
                   Palette& outPalette) {
  Image out(s.dw, s.dh, gbmhelp::bandScaleOutputBpp(s), 0x5A);
  BandScaler scaler;
  EXPECT_EQ(scaler.begin(s, out.data.data(), outPalette.entries, topDown, bandRows), ScaleOk);
  for (int done = 0; done < s.sh; done += bandRows) {
    const int count = std::min(bandRows, s.sh - done);
    const int first = topDown ? s.sh - done - count : done;
    for (int i = 0; i < count; ++i) {
      const int y = topDown ? first + count - 1 - i : first + i;
      std::memcpy(scaler.row(y), src.row(y), src.stride());
    }
    scaler.ready(first, count);
  }
  EXPECT_EQ(scaler.finish(), ScaleOk);
  return out;
}

struct Case {
  const char* name;
  int sw, sh, dw, dh;
};

// A reduction whose runs wrap around the ring several times (vertical pass first), one that
// mostly narrows (horizontal pass first), an enlargement, and an axis kept.
const Case kCases[] = {
    {"tall reduction", 23, 1500, 9, 140},
    {"narrowing", 300, 260, 15, 250},
    {"enlargement", 9, 17, 20, 53},
    {"width kept", 11, 400, 11, 70},
};

struct Depth {
  int bpp;
  const char* palette;  // "gray", "ramp" (the identity), "colour" or none
};

const Depth kDepths[] = {{1, "gray"}, {4, "colour"}, {8, "gray"}, {8, "ramp"}, {8, "colour"},
                         {24, nullptr}, {32, nullptr}, {48, nullptr}, {64, nullptr}};

TEST(BandScaler, GivesTheWholeImageScalersBytes) {
  const std::int32_t filters[] = {static_cast<std::int32_t>(ScaleFilter::Box),
                                  static_cast<std::int32_t>(ScaleFilter::Lanczos),
                                  static_cast<std::int32_t>(ScaleFilter::Mitchell)};
  unsigned seed = 1;
  for (const Case& c : kCases) {
    for (const Depth& d : kDepths) {
      const std::string kind = d.palette == nullptr ? "" : d.palette;
      Palette palette = kind == "colour" ? colours() : grayRamp(kind == "ramp");
      const Image src = randomImage(c.sw, c.sh, d.bpp, seed++);
      for (ScaleMethod method :
           {ScaleMethod::Nearest, ScaleMethod::Filtered, ScaleMethod::Linear}) {
        for (std::int32_t filter : filters) {
          if (method == ScaleMethod::Nearest && filter != filters[0]) continue;
          const BandScale s{method, filter, c.sw, c.sh, d.bpp, palette.entries, c.dw, c.dh};
          Palette wholePalette{};
          const Image expected = wholeImageOutput(s, src, wholePalette);
          for (bool topDown : {false, true}) {
            for (int bandRows : {1, 16, c.sh}) {
              SCOPED_TRACE(std::string(c.name) + " bpp " + std::to_string(d.bpp) + " method " +
                           std::to_string(static_cast<int>(method)) + " filter " +
                           std::to_string(filter) + (topDown ? " top down" : " bottom up") +
                           " bands of " + std::to_string(bandRows));
              Palette bandPalette{};
              const Image banded = bandedOutput(s, src, topDown, bandRows, bandPalette);
              ASSERT_EQ(banded.data, expected.data);
              if (gbmhelp::bandScaleOutputBpp(s) == 8 && method != ScaleMethod::Nearest) {
                ASSERT_EQ(std::memcmp(bandPalette.entries, wholePalette.entries,
                                      sizeof bandPalette.entries), 0);
              }
            }
          }
        }
      }
    }
  }
}

// A scale large enough for the workers to share each run, its column tiles and bands.
TEST(BandScaler, SharedByWorkersGivesTheSameBytes) {
  const Image src = randomImage(2500, 1800, 24, 9);
  for (const Case& c :
       {Case{"reduction", 2500, 1800, 130, 90}, Case{"narrowing", 2500, 1800, 300, 1500}}) {
    const BandScale s{ScaleMethod::Filtered, static_cast<std::int32_t>(ScaleFilter::Lanczos), c.sw,
                      c.sh, 24, nullptr, c.dw, c.dh};
    Palette unused{};
    const Image expected = wholeImageOutput(s, src, unused);
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? " top down" : " bottom up"));
      EXPECT_EQ(bandedOutput(s, src, topDown, 7, unused).data, expected.data);
    }
  }
}

TEST(BandScaler, RefusesWhatTheWholeImageScalersRefuse) {
  const auto lanczos = static_cast<std::int32_t>(ScaleFilter::Lanczos);
  struct Case {
    BandScale scale;
    int expected;
  };
  const Case cases[] = {
      {{ScaleMethod::Filtered, lanczos, 0, 4, 24, nullptr, 2, 2}, ScaleBadArgument},
      {{ScaleMethod::Filtered, lanczos, 4, 4, 16, nullptr, 2, 2}, ScaleBadDepth},
      {{ScaleMethod::Filtered, 99, 4, 4, 24, nullptr, 2, 2}, ScaleBadFilter},
      {{ScaleMethod::Filtered, lanczos, 4, 4, 8, nullptr, 2, 2}, ScaleBadArgument},  // no palette
      {{ScaleMethod::Nearest, 0, 4, 4, 12, nullptr, 2, 2}, ScaleBadDepth},
      // One output row whose window holds all 20000 source rows of 300 KB: beyond 4 GiB.
      {{ScaleMethod::Filtered, lanczos, 100000, 20000, 24, nullptr, 2, 1}, ScaleNoMemory},
  };
  for (const Case& c : cases) {
    std::uint8_t out[64];
    GBMRGB palette[256]{};
    BandScaler scaler;
    EXPECT_EQ(scaler.begin(c.scale, out, palette, false, 1), c.expected);
  }
}

TEST(BandScaler, FinishAnswersFailureWhenRowsAreMissing) {
  const Image src = randomImage(8, 40, 24, 5);
  Image out(4, 4, 24);
  BandScaler scaler;
  ASSERT_EQ(scaler.begin({ScaleMethod::Filtered, static_cast<std::int32_t>(ScaleFilter::Lanczos), 8,
                          40, 24, nullptr, 4, 4},
                         out.data.data(), nullptr, false, 8),
            ScaleOk);
  for (int y = 0; y < 32; ++y) std::memcpy(scaler.row(y), src.row(y), src.stride());
  scaler.ready(0, 32);
  EXPECT_EQ(scaler.finish(), ScaleBadArgument);
}

}  // namespace
