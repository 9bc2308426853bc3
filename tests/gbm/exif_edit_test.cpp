// The Exif editor on blocks built here in both byte orders, whole and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gbm/metadata/exif.h"
#include "platform/gbm/metadata/exif_edit.h"

namespace {

// Offsets of the block that makeExif builds.
constexpr std::uint32_t kIfd0 = 8;           // Make, Orientation, Exif pointer, GPS pointer
constexpr std::uint32_t kMake = 66;          // "Canon\0" (out of line: 6 bytes)
constexpr std::uint32_t kExifIfd = 72;       // PixelXDimension (SHORT), PixelYDimension (LONG)
constexpr std::uint32_t kGpsIfd = 102;       // GPSLatitude: three RATIONALs
constexpr std::uint32_t kLatitude = 120;
constexpr std::uint32_t kIfd1 = 144;         // thumbnail offset and length
constexpr std::uint32_t kThumbnail = 174;
constexpr std::uint32_t kThumbnailBytes = 10;
constexpr std::uint32_t kBlockBytes = kThumbnail + kThumbnailBytes;

class Builder {
 public:
  explicit Builder(bool big) : big_(big), bytes_(kBlockBytes, 0) {}
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  void u16(std::uint32_t at, std::uint16_t v) {
    bytes_[at + (big_ ? 1 : 0)] = static_cast<std::uint8_t>(v);
    bytes_[at + (big_ ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + (big_ ? 3 - i : i)] = static_cast<std::uint8_t>(v >> 8 * i);
  }
  // Entry `i` of the IFD at `ifd`; a SHORT value goes in the first two bytes of the field.
  void entry(std::uint32_t ifd, int i, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
             std::uint32_t value) {
    const std::uint32_t at = ifd + 2 + 12 * i;
    u16(at, tag);
    u16(at + 2, type);
    u32(at + 4, count);
    if (type == 3 && count == 1) {
      u16(at + 8, static_cast<std::uint16_t>(value));
    } else {
      u32(at + 8, value);
    }
  }

 private:
  bool big_;
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> makeExif(bool big) {
  Builder b(big);
  b.bytes()[0] = b.bytes()[1] = big ? 'M' : 'I';
  b.u16(2, 42);
  b.u32(4, kIfd0);
  b.u16(kIfd0, 4);
  b.entry(kIfd0, 0, 0x010F, 2, 6, kMake);
  b.entry(kIfd0, 1, 0x0112, 3, 1, 6);
  b.entry(kIfd0, 2, 0x8769, 4, 1, kExifIfd);
  b.entry(kIfd0, 3, 0x8825, 4, 1, kGpsIfd);
  b.u32(kIfd0 + 2 + 48, kIfd1);
  std::memcpy(&b.bytes()[kMake], "Canon", 6);
  b.u16(kExifIfd, 2);
  b.entry(kExifIfd, 0, 0xA002, 3, 1, 4000);
  b.entry(kExifIfd, 1, 0xA003, 4, 1, 3000);
  b.u16(kGpsIfd, 1);
  b.entry(kGpsIfd, 0, 0x0002, 5, 3, kLatitude);
  for (std::uint32_t i = 0; i < 24; ++i) b.bytes()[kLatitude + i] = 0xAA;
  b.u16(kIfd1, 2);
  b.entry(kIfd1, 0, 0x0201, 4, 1, kThumbnail);
  b.entry(kIfd1, 1, 0x0202, 4, 1, kThumbnailBytes);
  std::fill_n(&b.bytes()[kThumbnail], kThumbnailBytes, 0xBB);
  return b.bytes();
}

// The value of `tag` in the IFD at `ifd`, or -1 when the IFD lacks it.
long valueOf(const std::vector<std::uint8_t>& block, std::uint32_t ifd, std::uint16_t tag) {
  std::size_t start = 0;
  const auto tiff = gbm::tiffStructureOf(block.data(), block.size(), start);
  const auto table = tiff ? gbm::ifdAt(*tiff, ifd, true) : std::nullopt;
  const auto entry = table ? gbm::findEntry(*tiff, *table, tag) : std::nullopt;
  if (!entry) return -1;
  return tiff->u16(*entry + 2) == 3 ? tiff->u16(*entry + 8) : static_cast<long>(tiff->u32(*entry + 8));
}

bool holdsByte(const std::vector<std::uint8_t>& block, std::uint8_t byte) {
  return std::find(block.begin(), block.end(), byte) != block.end();
}

TEST(ExifEdit, SetsTheTargetsFactsInBothByteOrders) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const std::vector<std::uint8_t> source = makeExif(big);
    std::vector<std::uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), source.begin(), source.end());
    const std::vector<std::uint8_t> edited =
        gbm::editExif(prefixed.data(), prefixed.size(), {true, 70000, 160, true});
    ASSERT_EQ(edited.size(), source.size());
    EXPECT_EQ(gbm::exifOrientation(edited.data(), edited.size()), gbm::Orientation::Normal);
    EXPECT_EQ(valueOf(edited, kExifIfd, 0xA002), 70000);  // a SHORT in the source, a LONG now
    EXPECT_EQ(valueOf(edited, kExifIfd, 0xA003), 160);
    EXPECT_EQ(valueOf(edited, kIfd0, 0x8825), -1);
    EXPECT_EQ(valueOf(edited, kIfd0, 0x8769), kExifIfd);  // the entries after GPS moved up
    EXPECT_EQ(valueOf(edited, kIfd0, 0x010F), kMake);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[kMake])), "Canon");
    EXPECT_FALSE(holdsByte(edited, 0xAA)) << "the GPS position is gone from the bytes";
    EXPECT_FALSE(holdsByte(edited, 0xBB)) << "the thumbnail is gone from the bytes";
  }
}

// PixelXDimension of two SHORTs (as some editors write it) or of three, out of line: one LONG.
TEST(ExifEdit, DimensionsBecomeOneLongWhateverTypeAndCountTheyHad) {
  for (const std::uint32_t count : {2u, 3u}) {
    SCOPED_TRACE(count);
    Builder b(true);
    b.bytes() = makeExif(true);
    b.entry(kExifIfd, 0, 0xA002, 3, count, count == 2 ? 0x0FA00000u : kMake);
    const std::vector<std::uint8_t> edited =
        gbm::editExif(b.bytes().data(), b.bytes().size(), {false, 70000, 160, false});
    std::size_t start = 0;
    const auto tiff = gbm::tiffStructureOf(edited.data(), edited.size(), start);
    const auto entry = gbm::findEntry(*tiff, *gbm::ifdAt(*tiff, kExifIfd, true), 0xA002);
    ASSERT_TRUE(entry);
    EXPECT_EQ(tiff->u16(*entry + 2), 4);
    EXPECT_EQ(tiff->u32(*entry + 4), 1u);
    EXPECT_EQ(tiff->u32(*entry + 8), 70000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[kMake])), "Canon");
  }
}

TEST(ExifEdit, KeepsWhatTheWriteDoesNotChange) {
  const std::vector<std::uint8_t> source = makeExif(false);
  const std::vector<std::uint8_t> edited =
      gbm::editExif(source.data(), source.size(), {false, 100, 200, false});
  EXPECT_EQ(gbm::exifOrientation(edited.data(), edited.size()), gbm::Orientation::TurnRight);
  EXPECT_EQ(valueOf(edited, kExifIfd, 0xA002), 100);
  EXPECT_EQ(valueOf(edited, kIfd0, 0x8825), kGpsIfd);
  EXPECT_TRUE(holdsByte(edited, 0xAA));
  EXPECT_FALSE(holdsByte(edited, 0xBB)) << "the thumbnail never travels";
}

TEST(ExifEdit, DamagedBlocksNeverReachOutsideThemselves) {
  const std::vector<std::uint8_t> source = makeExif(true);
  // Every prefix: an IFD0 cut short gives no block, a block cut later keeps what it holds; with
  // nogps, unless the cut falls before the end of the GPS position.
  for (const bool dropGps : {false, true}) {
    for (std::size_t n = 0; n <= source.size(); ++n) {
      const std::vector<std::uint8_t> cut(source.begin(), source.begin() + n);
      const std::vector<std::uint8_t> edited =
          gbm::editExif(cut.data(), cut.size(), {true, 1, 1, dropGps});
      EXPECT_TRUE(edited.empty() || edited.size() == n) << n;
      EXPECT_EQ(edited.empty(), n < (dropGps ? kLatitude + 24 : kIfd0 + 2 + 4 * 12 + 4)) << n;
    }
  }
  // Pointers at the tables that stay: erasing the "thumbnail" leaves them whole.
  Builder hostile(true);
  hostile.bytes() = source;
  hostile.entry(kIfd1, 0, 0x0201, 4, 1, kExifIfd);
  hostile.entry(kIfd1, 1, 0x0202, 4, 1, 0xFFFFFFF0u);
  const std::vector<std::uint8_t> edited =
      gbm::editExif(hostile.bytes().data(), hostile.bytes().size(), {true, 5, 6, true});
  EXPECT_EQ(valueOf(edited, kIfd0, 0x010F), kMake);
  EXPECT_EQ(valueOf(edited, kExifIfd, 0xA003), 6);
  // Not a TIFF structure at all.
  const std::vector<std::uint8_t> junk(64, 'M');
  EXPECT_TRUE(gbm::editExif(junk.data(), junk.size(), {}).empty());
  EXPECT_TRUE(gbm::editExif(nullptr, 0, {}).empty());
}

// GPS IFDs that cannot be walked as their pointers and counts claim: whatever they claim, the
// position is not in the edited block. A GPS IFD that can be walked is erased and the rest kept;
// any other makes the whole block stay behind, as the bytes of the position cannot be found.
TEST(ExifEdit, NoGpsLeavesNoByteOfThePositionWhateverThePointersClaim) {
  struct Case {
    const char* what;
    void (*damage)(Builder&);
    bool kept;
  };
  const Case cases[] = {
      {"sound", [](Builder&) {}, true},
      {"pointer names IFD0", [](Builder& b) { b.entry(kIfd0, 3, 0x8825, 4, 1, kIfd0); }, false},
      {"pointer names the Exif IFD", [](Builder& b) { b.entry(kIfd0, 3, 0x8825, 4, 1, kExifIfd); },
       false},
      {"pointer past the end", [](Builder& b) { b.entry(kIfd0, 3, 0x8825, 4, 1, 0xFFFFFF00u); },
       false},
      {"table past the end",
       [](Builder& b) { b.entry(kIfd0, 3, 0x8825, 4, 1, kBlockBytes - 8); }, false},
      {"pointer of two values", [](Builder& b) { b.entry(kIfd0, 3, 0x8825, 4, 2, kGpsIfd); },
       false},
      {"count 0x40000000",
       [](Builder& b) { b.entry(kGpsIfd, 0, 0x0002, 5, 0x40000000u, kLatitude); }, false},
      {"value past the end", [](Builder& b) { b.entry(kGpsIfd, 0, 0x0002, 5, 3, 0xFFFFFFF0u); },
       false},
      {"value in IFD0's table", [](Builder& b) { b.entry(kGpsIfd, 0, 0x0002, 5, 3, kIfd0); },
       false},
      // Two pointers at one GPS IFD: both go.
      {"pointer twice", [](Builder& b) { b.entry(kIfd0, 0, 0x8825, 4, 1, kGpsIfd); }, true},
  };
  for (const bool big : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
      Builder b(big);
      b.bytes() = makeExif(big);
      c.damage(b);
      const std::vector<std::uint8_t> edited =
          gbm::editExif(b.bytes().data(), b.bytes().size(), {false, 1, 1, true});
      EXPECT_FALSE(holdsByte(edited, 0xAA)) << "the GPS position is in the bytes";
      EXPECT_EQ(!edited.empty(), c.kept);
      if (!edited.empty()) {
        EXPECT_EQ(valueOf(edited, kIfd0, 0x8825), -1);
        EXPECT_EQ(valueOf(edited, kIfd0, 0x8769), kExifIfd);
      }
    }
  }
}

}  // namespace
