// The last pixel stage: the cut of `cover` at every depth, the compositing onto a background,
// and where the anchors place the window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resize/cover.h"
#include "resize/finish.h"

namespace vesmarin {
namespace {

// A w x h image whose pel (x, top) holds a value made from its position, at any depth.
struct TestImage {
  std::int64_t w, h;
  int bpp;
  std::vector<std::uint8_t> data;
  GBMRGB palette[256]{};

  TestImage(std::int64_t w_, std::int64_t h_, int bpp_)
      : w(w_), h(h_), bpp(bpp_), data(gbmRowStride(w_, bpp_) * h_, 0) {}
  PelImage view() const { return {data.data(), w, h, bpp, palette}; }
  std::uint8_t* rowFromTop(std::int64_t top) {
    return data.data() + (h - 1 - top) * gbmRowStride(w, bpp);
  }
  void setIndex(std::int64_t x, std::int64_t top, int index) {
    std::uint8_t* row = rowFromTop(top);
    const int shift = 8 - bpp * static_cast<int>(x % (8 / bpp) + 1);
    row[x * bpp / 8] = static_cast<std::uint8_t>(row[x * bpp / 8] | index << shift);
  }
};

int valueAt(std::int64_t x, std::int64_t top) { return static_cast<int>(x * 7 + top * 13); }

TestImage numbered(std::int64_t w, std::int64_t h, int bpp) {
  TestImage image(w, h, bpp);
  for (std::int64_t top = 0; top < h; ++top) {
    for (std::int64_t x = 0; x < w; ++x) {
      if (bpp <= 8) {
        image.setIndex(x, top, valueAt(x, top) % (1 << bpp));
      } else {
        std::uint8_t* pel = image.rowFromTop(top) + x * bpp / 8;
        for (int i = 0; i < bpp / 8; ++i) pel[i] = static_cast<std::uint8_t>(valueAt(x, top) + i);
      }
    }
  }
  return image;
}

TEST(Finish, CutKeepsTheWindowsPelsAtEveryDepth) {
  for (int bpp : {1, 4, 8, 24, 32, 48, 64}) {
    SCOPED_TRACE(bpp);
    const TestImage source = numbered(23, 9, bpp);
    const Window window{5, 2, 11, 6};
    TestImage cut(window.width, window.height, bpp);
    std::memset(cut.data.data(), 0xA5, cut.data.size());  // the padding must come out 0
    finishImage(source.view(), window, Finishing{}, cut.data.data());
    const TestImage expected = [&] {
      TestImage e(window.width, window.height, bpp);
      for (std::int64_t top = 0; top < window.height; ++top) {
        for (std::int64_t x = 0; x < window.width; ++x) {
          const std::int64_t sx = x + window.left, stop = top + window.top;
          if (bpp <= 8) {
            e.setIndex(x, top, valueAt(sx, stop) % (1 << bpp));
          } else {
            std::memcpy(e.rowFromTop(top) + x * bpp / 8,
                        const_cast<TestImage&>(source).rowFromTop(stop) + sx * bpp / 8, bpp / 8);
          }
        }
      }
      return e;
    }();
    EXPECT_EQ(cut.data, expected.data);
  }
}

TEST(Finish, AlphaIsCompositedOntoTheBackground) {
  const GBMRGB orange{0, 128, 255};  // blue, green, red
  TestImage rgba(3, 1, 32);
  const std::uint8_t pels[] = {10, 20, 30, 0, 10, 20, 30, 255, 10, 20, 30, 128};
  std::memcpy(rgba.data.data(), pels, sizeof pels);
  TestImage flat(3, 1, 24);
  finishImage(rgba.view(), {0, 0, 3, 1}, Finishing{&orange}, flat.data.data());
  const std::vector<std::uint8_t> expected = {0,  128, 255,                  // transparent
                                              10, 20,  30,                   // opaque
                                              5,  74,  142, 0, 0, 0};        // half, padding
  EXPECT_EQ(flat.data, expected);

  TestImage rgba16(1, 1, 64);
  const std::uint16_t samples[] = {0, 65535, 1000, 32768};
  std::memcpy(rgba16.data.data(), samples, sizeof samples);
  TestImage flat16(1, 1, 48);
  finishImage(rgba16.view(), {0, 0, 1, 1}, Finishing{&orange}, flat16.data.data());
  std::uint16_t out[3];
  std::memcpy(out, flat16.data.data(), sizeof out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 49216);  // alpha 32768 of 65535 over 128 * 257
  EXPECT_EQ(out[2], 33267);
}

TEST(Finish, EightBitsRoundEach16BitSampleAfterTheBackground) {
  // 16-bit samples v become round(v * 255 / 65535): 33024 gives 128, 33025 gives 129.
  const GBMRGB white{255, 255, 255};
  const std::uint16_t samples[] = {0, 65535, 33024, 33025, 0, 0, 128, 129};
  TestImage rgba16(2, 1, 64);
  std::memcpy(rgba16.data.data(), samples, sizeof samples);
  const struct {
    const char* what;
    Finishing finishing;
    int bpp;
    std::vector<std::uint8_t> pels;
  } cases[] = {
      {"alpha kept", {nullptr, true}, 32, {0, 255, 128, 129, 0, 0, 0, 1}},
      // Composited in 16 bits, then narrowed: the nearly transparent black pel shows the white
      // at 65406, which is 254.
      {"onto white", {&white, true}, 24, {126, 255, 191, 254, 254, 254, 0, 0}},
      {"16 bits kept", {&white, false}, 48, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(finishedDepth(64, c.finishing), c.bpp);
    TestImage out(2, 1, c.bpp);
    finishImage(rgba16.view(), {0, 0, 2, 1}, c.finishing, out.data.data());
    if (!c.pels.empty()) {
      EXPECT_EQ(out.data, c.pels);
    }
  }
  EXPECT_EQ(finishedDepth(48, {nullptr, true}), 24);
  EXPECT_EQ(finishedDepth(24, {&white, true}), 24);
  EXPECT_EQ(finishedDepth(8, {&white, true}), 8);
}

TEST(Finish, GrayPelsNarrowToTheGrayPaletteInPlace) {
  TestImage image(5, 2, 24);  // rows of 16 bytes, 8 once narrowed
  for (std::int64_t top = 0; top < 2; ++top) {
    for (std::int64_t x = 0; x < 5; ++x) {
      std::memset(image.rowFromTop(top) + 3 * x, static_cast<int>(10 * x + 100 * top), 3);
    }
  }
  GBMRGB palette[256]{};
  ASSERT_TRUE(narrowToGrayPalette(image.data.data(), 5, 2, palette));
  const std::vector<std::uint8_t> bottomFirst = {100, 110, 120, 130, 140, 0, 0, 0,
                                                 0,   10,  20,  30,  40,  0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(image.data.begin(), image.data.begin() + 16), bottomFirst);
  EXPECT_EQ(palette[77].r, 77);
  EXPECT_EQ(palette[77].b, 77);

  TestImage colour(2, 1, 24);
  colour.data[4] = 1;  // one component of the second pel differs
  const std::vector<std::uint8_t> before = colour.data;
  EXPECT_FALSE(narrowToGrayPalette(colour.data.data(), 2, 1, palette));
  EXPECT_EQ(colour.data, before);
}

// A flat gray picture with one detailed, saturated square at `left`.
TestImage flatWithObject(std::int64_t w, std::int64_t h, std::int64_t left, std::int64_t side) {
  TestImage image(w, h, 24);
  for (std::int64_t top = 0; top < h; ++top) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::uint8_t* pel = image.rowFromTop(top) + 3 * x;
      const bool object = x >= left && x < left + side && top >= (h - side) / 2 &&
                          top < (h - side) / 2 + side;
      const auto detail = static_cast<std::uint8_t>((x * 37 + top * 91) % 97);
      pel[0] = object ? detail : 128;
      pel[1] = object ? static_cast<std::uint8_t>(detail * 2) : 128;
      pel[2] = object ? 255 : 128;
    }
  }
  return image;
}

TestImage transposed(const TestImage& image) {
  TestImage out(image.h, image.w, 24);
  for (std::int64_t top = 0; top < image.h; ++top) {
    for (std::int64_t x = 0; x < image.w; ++x) {
      std::memcpy(out.rowFromTop(x) + 3 * top,
                  const_cast<TestImage&>(image).rowFromTop(top) + 3 * x, 3);
    }
  }
  return out;
}

TEST(CoverWindow, AnchorsPlaceTheWindow) {
  const TestImage flat = flatWithObject(300, 100, 0, 0);
  for (CropAnchor anchor : {CropAnchor::Centre, CropAnchor::Attention, CropAnchor::Entropy}) {
    const Window window = chooseWindow(flat.view(), 100, 100, anchor);
    EXPECT_EQ(window.left, 100) << "a flat picture is cut around its centre";
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.width, 100);
  }
  // The object spans 170 to 210, beyond the centre's window (100 to 200).
  const TestImage object = flatWithObject(300, 100, 170, 40);
  EXPECT_EQ(chooseWindow(object.view(), 100, 100, CropAnchor::Centre).left, 100);
  for (CropAnchor anchor : {CropAnchor::Attention, CropAnchor::Entropy}) {
    const Window window = chooseWindow(object.view(), 100, 100, anchor);
    EXPECT_NEAR(window.left, 140, 2) << "equal margins around the object";
  }
  // The same on the vertical axis, and on a picture wider than the analysis cells.
  const TestImage tall = transposed(object);
  const Window tallWindow = chooseWindow(tall.view(), 100, 100, CropAnchor::Attention);
  EXPECT_EQ(tallWindow.left, 0);
  EXPECT_NEAR(tallWindow.top, 140, 2);
  const TestImage wide = flatWithObject(2000, 300, 150, 200);
  const Window wideWindow = chooseWindow(wide.view(), 400, 300, CropAnchor::Attention);
  EXPECT_LE(wideWindow.left, 150);
  EXPECT_GE(wideWindow.left + 400, 350);
}

}  // namespace
}  // namespace vesmarin
