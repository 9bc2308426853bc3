// Photos as cameras and editors store them: the orientation applied as other programs apply it,
// the ICC profile carried to the target unchanged, CMYK converted through its own profile. The
// tags are set by exiftool and libtiff's tiffset on files we write; ImageMagick, jpgicc and
// exiftool are the references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gbm/metadata/blocks.h"
#include "platform/gbm/metadata/exif.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

const std::string kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const std::string kSwappedRedGreen = "/usr/share/color/icc/colord/SwappedRedAndGreen.icc";
const std::string kSrgb = "/usr/share/color/icc/colord/sRGB.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::string kGray = "/usr/share/color/icc/ghostscript/default_gray.icc";

void setExifOrientation(const std::string& path, int orientation) {
  ASSERT_EQ(run("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) +
                " '" + path + "'"),
            0);
}

void embedProfile(const std::string& path, const std::string& profile) {
  ASSERT_EQ(
      run("exiftool -q -overwrite_original '-icc_profile<=" + profile + "' '" + path + "'"), 0);
}

// The profile in a file, as exiftool extracts it; empty for none.
std::vector<std::uint8_t> profileIn(const std::string& path) {
  TempDir dir;
  const std::string out = dir.path("profile.icc");
  run("exiftool -q -b -icc_profile '" + path + "' > '" + out + "'");
  return fileBytes(out);
}

// `base` with a private tag of `extra` bytes of noise after its own tags, its size and tag table
// rewritten (and its ID, a checksum of the old bytes, cleared): a profile as long as a large
// device profile, which no compression shortens.
std::vector<std::uint8_t> paddedProfile(const std::vector<std::uint8_t>& base, std::size_t extra) {
  const auto be32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  };
  const auto putBe32 = [](std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  const std::uint32_t tags = be32(&base[128]);
  const std::size_t tableEnd = 132 + 12 * std::size_t{tags};
  std::vector<std::uint8_t> profile(base.begin(), base.begin() + tableEnd);
  profile.resize(tableEnd + 12);
  profile.insert(profile.end(), base.begin() + tableEnd, base.end());
  for (std::uint32_t i = 0; i < tags; ++i) {
    std::uint8_t* entry = &profile[132 + 12 * i];
    putBe32(entry + 4, be32(entry + 4) + 12);
  }
  profile.resize((profile.size() + 3) & ~std::size_t{3});
  const std::size_t at = profile.size();
  const std::uint8_t type[] = {'d', 'a', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 1};
  profile.insert(profile.end(), std::begin(type), std::end(type));
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < extra; ++i) {
    noise = noise * 1103515245 + 12345;
    profile.push_back(static_cast<std::uint8_t>(noise >> 23));
  }
  std::uint8_t* entry = &profile[tableEnd];
  std::memcpy(entry, "vsmP", 4);
  putBe32(entry + 4, static_cast<std::uint32_t>(at));
  putBe32(entry + 8, static_cast<std::uint32_t>(profile.size() - at));
  putBe32(&profile[128], tags + 1);
  putBe32(&profile[0], static_cast<std::uint32_t>(profile.size()));
  std::fill(profile.begin() + 84, profile.begin() + 100, 0);
  return profile;
}

std::vector<std::uint8_t> autoOriented(const std::string& path) {
  return pipedRgba8("convert '" + path + "' -auto-orient miff:-");
}

// A 24 by 16 picture with a white corner at the top left and ramps elsewhere: every turn and
// mirror of it differs.
Image sidewaysPicture() {
  Image image = blankImage(24, 16, 24);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      std::uint8_t* pel = image.row(y) + 3 * x;
      const bool corner = x < 6 && y >= 12;
      pel[0] = corner ? 255 : static_cast<std::uint8_t>(x * 10);
      pel[1] = corner ? 255 : static_cast<std::uint8_t>(y * 15);
      pel[2] = corner ? 255 : 40;
    }
  }
  return image;
}

}  // namespace

TEST(Orientation, JpegShowsEachOrientationAsImageMagickTurnsIt) {
  TempDir dir;
  const std::string base = dir.path("base.jpg");
  ASSERT_EQ(writeImage(base, sidewaysPicture()), 0);
  Image stored;
  ASSERT_EQ(readImage(base, stored), 0);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string path = dir.path("o" + std::to_string(orientation) + ".jpg");
    run("cp '" + base + "' '" + path + "'");
    setExifOrientation(path, orientation);
    Image shown, raw;
    ASSERT_EQ(readImage(path, shown), 0);
    const bool quarter = orientation >= 5;
    EXPECT_EQ(shown.gbm.w, quarter ? 16 : 24);
    EXPECT_EQ(shown.gbm.h, quarter ? 24 : 16);
    EXPECT_EQ(maxDifference(toRgba8(shown), autoOriented(path)), 0);
    // The keep option gives the pels as stored.
    ASSERT_EQ(readImage(path, raw, "keeporientation"), 0);
    expectSameImage(raw, stored);
  }
}

TEST(Orientation, TiffOfEveryDepthTurnsAsImageMagickTurnsIt) {
  TempDir dir;
  for (int bpp : {1, 4, 8, 24, 32}) {
    // 13 by 7: rows of packed pels end inside a byte, and every row has padding.
    const Image image = patternImage(13, 7, bpp, static_cast<unsigned>(bpp));
    for (int orientation = 2; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(bpp) + " bpp, orientation " + std::to_string(orientation));
      const std::string path = dir.path("t.tif");
      ASSERT_EQ(writeImage(path, image), 0);
      ASSERT_EQ(run("tiffset -s 274 " + std::to_string(orientation) + " '" + path + "'"), 0);
      Image shown;
      ASSERT_EQ(readImage(path, shown), 0);
      EXPECT_EQ(shown.gbm.bpp, bpp);
      EXPECT_EQ(shown.gbm.w, orientation >= 5 ? 7 : 13);
      EXPECT_EQ(maxDifference(toRgba8(shown), autoOriented(path)), 0);
    }
  }
}

TEST(Orientation, PngAndWebpExifTurnTheImage) {
  TempDir dir;
  const Image image = sidewaysPicture();
  const std::string png = dir.path("p.png");
  const std::string webp = dir.path("p.webp");
  ASSERT_EQ(writeImage(png, image), 0);
  ASSERT_EQ(writeImage(webp, image, "lossless"), 0);
  setExifOrientation(png, 6);  // exiftool stores it in an eXIf chunk
  setExifOrientation(webp, 6);  // and in an EXIF chunk, with the extended header announcing it
  Image fromPng, fromWebp;
  ASSERT_EQ(readImage(png, fromPng), 0);
  ASSERT_EQ(readImage(webp, fromWebp), 0);
  EXPECT_EQ(fromPng.gbm.w, 16);
  EXPECT_EQ(fromPng.gbm.h, 24);
  EXPECT_EQ(maxDifference(toRgba8(fromPng), pillowRgba8(png, 0, true)), 0);
  EXPECT_EQ(maxDifference(toRgba8(fromWebp), pillowRgba8(webp, 0, true)), 0);
}

TEST(Orientation, PngRawProfileOfImageMagickTurnsTheImage) {
  // Orientation 6 in the Exif data of a "Raw profile type exif" zTXt chunk before the image data,
  // as ImageMagick wrote it before eXIf: Pillow and ImageMagick turn the image, and so do we.
  const std::string path = fixture("png-raw-profile-exif.png");
  Image shown, stored;
  expectReads("png-raw-profile-exif.png", 11, 19, 24, shown);
  EXPECT_EQ(toRgba8(shown), pillowRgba8(path, 0, true));
  EXPECT_EQ(toRgba8(shown), autoOriented(path));
  ASSERT_EQ(readImage(path, stored, "keeporientation"), 0);
  EXPECT_EQ(toRgba8(stored), pillowRgba8(path));
}

TEST(Orientation, WrittenFilesCarryNone) {
  TempDir dir;
  const std::string source = dir.path("s.jpg");
  ASSERT_EQ(writeImage(source, sidewaysPicture()), 0);
  setExifOrientation(source, 8);
  Image shown;
  ASSERT_EQ(readImage(source, shown), 0);
  for (const char* ext : {"jpg", "png", "tif", "webp"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir.path(std::string("out.") + ext);
    ASSERT_EQ(writeImage(path, shown), 0);
    const std::string tag = output("exiftool -n -s3 -Orientation '" + path + "'");
    EXPECT_TRUE(tag.empty() || tag == "1\n") << tag;
    EXPECT_EQ(maxDifference(magickRgba8(path), autoOriented(path)), 0);
  }
}

TEST(Orientation, ExifParserChecksEveryOffset) {
  // IFD0 at offset 8 with one entry: tag 0x0112, SHORT, count 1, value 6.
  const std::vector<std::uint8_t> little = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                            1,   0,   0,  0, 6, 0, 0, 0, 0, 0, 0,    0};
  const std::vector<std::uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                         0,   0,   0, 1,  0, 8, 0, 0, 0, 0, 0,    0};
  auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  std::vector<std::uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), big.begin(), big.end());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    gbm::Orientation expected;
  };
  const Case cases[] = {
      {"little-endian", little, gbm::Orientation::TurnRight},
      {"big-endian", big, gbm::Orientation::TurnLeft},
      {"with the APP1 prefix", prefixed, gbm::Orientation::TurnLeft},
      {"entry cut off", std::vector<std::uint8_t>(little.begin(), little.begin() + 20),
       gbm::Orientation::Normal},
      {"IFD beyond the block", with(little, 4, 200), gbm::Orientation::Normal},
      {"entries counted beyond the block, the first inside", with(little, 8, 0xFF),
       gbm::Orientation::TurnRight},
      {"value outside 1 to 8", with(little, 18, 9), gbm::Orientation::Normal},
      {"not a SHORT", with(little, 12, 4), gbm::Orientation::Normal},
      {"no byte order mark", with(little, 0, 'X'), gbm::Orientation::Normal},
      {"header only", std::vector<std::uint8_t>(little.begin(), little.begin() + 8),
       gbm::Orientation::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbm::exifOrientation(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
  }
}

TEST(Profiles, TravelByteForByteThroughEveryFormatThatHoldsOne) {
  const Session session;
  TempDir dir;
  const std::vector<std::uint8_t> adobe = fileBytes(kAdobeRgb);
  ASSERT_FALSE(adobe.empty());
  std::string from = dir.path("source.jpg");
  ASSERT_EQ(writeImage(from, sidewaysPicture()), 0);
  embedProfile(from, kAdobeRgb);
  // Each file is read back and written as the next format, so every reader and writer carries it.
  for (const char* ext : {"jpg", "png", "tif", "webp", "jpg"}) {
    SCOPED_TRACE(std::string(from) + " to " + ext);
    Image image;
    ASSERT_EQ(readImage(from, image), 0);
    const std::string name = from.substr(from.rfind('/') + 1);
    const std::string to = dir.path("copy-of-" + name + "." + ext);
    ASSERT_EQ(writeImage(to, image), 0);
    EXPECT_EQ(profileIn(to), adobe);
    from = to;
  }
}

TEST(Profiles, ALargeProfileTravelsFromPngToTiffAndPng) {
  // 60 MB: far longer than any other chunk that a PNG reader keeps, within the 64 MiB of the
  // profiles that every reader keeps.
  const Session session;
  TempDir dir;
  const std::vector<std::uint8_t> large = paddedProfile(fileBytes(kAdobeRgb), 60'000'000);
  writeBytes(dir.path("large.icc"), large);
  const std::string source = dir.path("source.png");
  ASSERT_EQ(writeImage(source, sidewaysPicture()), 0);
  embedProfile(source, dir.path("large.icc"));
  ASSERT_EQ(profileIn(source), large);
  Image image;
  ASSERT_EQ(readImage(source, image), 0);
  for (const char* target : {"copy.tif", "copy.png"}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(writeImage(dir.path(target), image), 0);
    EXPECT_EQ(profileIn(dir.path(target)), large);
  }
}

// A profile is checked when it is read: one whose own size field, tag table or tags reach beyond
// its bytes, or that Little CMS cannot open, is dropped as if the file had none; bytes after the
// size the profile declares are cut off.
TEST(Profiles, DamagedOnesAreDroppedByEveryReaderAndPaddingIsCutOff) {
  const Session session;
  TempDir dir;
  const std::vector<std::uint8_t> adobe = fileBytes(kAdobeRgb);
  ASSERT_GT(adobe.size(), 1000u);
  const auto changed = [&adobe](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> profile = adobe;
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return profile;
  };
  std::vector<std::uint8_t> padded = adobe;
  padded.insert(padded.end(), {0, 0, 0, 0});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> profile;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"cut to 500 bytes", {adobe.begin(), adobe.begin() + 500}, false},
      {"a size field beyond its bytes", changed(0, static_cast<std::uint32_t>(adobe.size() + 1)),
       false},
      {"a size field short of its tags", changed(0, 1000), false},
      {"a tag beyond its end", changed(128 + 4 + 4, 0x7FFFFFF0), false},
      {"a tag table beyond its end", changed(128, 0x10000000), false},
      {"no profile signature", changed(36, 0x41424344), false},
      {"padded", padded, true},
  };
  Image picture = sidewaysPicture();
  for (const Case& c : cases) {
    const std::string profile = dir.path("profile.icc");
    writeBytes(profile, c.profile);
    for (const char* ext : {"jpg", "png", "tif", "webp"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + ext);
      const std::string source = dir.path(std::string("source.") + ext);
      ASSERT_EQ(writeImage(source, picture), 0);
      embedProfile(source, profile);
      Image image;
      ASSERT_EQ(readImage(source, image), 0);
      const std::string target = dir.path("target.tif");
      ASSERT_EQ(writeImage(target, image), 0);
      EXPECT_EQ(profileIn(target), c.kept ? adobe : std::vector<std::uint8_t>{});
    }
  }
}

TEST(Profiles, AvifAndJpegXlEncodersStoreTheProfileUnchanged) {
  const Session session;
  TempDir dir;
  const std::vector<std::uint8_t> adobe = fileBytes(kAdobeRgb);
  const std::string source = dir.path("source.jpg");
  ASSERT_EQ(writeImage(source, sidewaysPicture()), 0);
  embedProfile(source, kAdobeRgb);
  Image image;
  ASSERT_EQ(readImage(source, image), 0);
  // Each is read back by its own decoder and by ours, which carries the profile on to PNG.
  struct Case {
    const char* file;
    const char* options;
    std::string profileOut;  // the command before and after the file's name that writes its
    std::string after;       // profile to standard output
  };
  const Case cases[] = {
      {"copy.avif", "", "exiftool -b -icc_profile", ""},
      {"lossless.jxl", "lossless", "djxl", " '" + dir.path("d.png") + "' --icc_out=/dev/stdout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.path(c.file);
    ASSERT_EQ(writeImage(path, image, c.options), 0);
    EXPECT_EQ(run(c.profileOut + " '" + path + "'" + c.after + " 2>/dev/null | cmp -s - '" +
                  kAdobeRgb + "'"),
              0);
    Image back;
    ASSERT_EQ(readImage(path, back), 0);
    ASSERT_EQ(writeImage(dir.path("back.png"), back), 0);
    EXPECT_EQ(profileIn(dir.path("back.png")), adobe);
  }
  // A lossy JPEG XL keeps the original profile too; its pels decode to another space, which its
  // reader describes with that space's own profile.
  const std::string lossy = dir.path("lossy.jxl");
  ASSERT_EQ(writeImage(lossy, image), 0);
  EXPECT_EQ(run("djxl '" + lossy + "' '" + dir.path("d.png") + "' --orig_icc_out='" +
                dir.path("orig.icc") + "' >/dev/null 2>&1"),
            0);
  EXPECT_EQ(fileBytes(dir.path("orig.icc")), adobe);
}

TEST(Profiles, PelsStayAsStoredSoViewersShowTheCopyAsTheSource) {
  const Session session;
  TempDir dir;
  const std::string plain = dir.path("plain.png");
  const std::string swapped = dir.path("swapped.png");
  const Image picture = sidewaysPicture();
  ASSERT_EQ(writeImage(plain, picture), 0);
  ASSERT_EQ(writeImage(swapped, picture), 0);
  embedProfile(swapped, kSwappedRedGreen);
  Image image;
  ASSERT_EQ(readImage(swapped, image), 0);
  expectSameImage(image, picture);  // red is not turned into green on the way
  const std::string copy = dir.path("copy.tif");
  ASSERT_EQ(writeImage(copy, image), 0);
  // A colour-managed view of the copy swaps red and green as it does for the source.
  auto managed = [](const std::string& path) {
    return pipedRgba8("convert '" + path + "' -profile '" + kSrgb + "' miff:-");
  };
  const std::vector<std::uint8_t> sourceView = managed(swapped);
  EXPECT_LE(maxDifference(managed(copy), sourceView), 1);
  EXPECT_GT(maxDifference(sourceView, magickRgba8(plain)), 100);
}

TEST(Profiles, OnlyAProfileOfTheStoredColourSpaceIsWritten) {
  const Session session;
  TempDir dir;
  const std::string source = dir.path("gray.png");
  Image gray = blankImage(8, 4, 8);
  useGrayRamp(gray);
  ASSERT_EQ(writeImage(source, gray), 0);
  embedProfile(source, kGray);
  Image image;
  ASSERT_EQ(readImage(source, image), 0);
  ASSERT_EQ(writeImage(dir.path("gray.jpg"), image), 0);
  EXPECT_EQ(profileIn(dir.path("gray.jpg")), fileBytes(kGray));
  image.palette[0] = GBMRGB{0, 0, 255};  // a colour palette now: the gray profile no longer fits
  ASSERT_EQ(writeImage(dir.path("colour.png"), image), 0);
  EXPECT_TRUE(profileIn(dir.path("colour.png")).empty());
}

TEST(Profiles, NothingOutlivesTheSessionThatReadThem) {
  TempDir dir;
  const std::string source = dir.path("adobe.jpg");
  ASSERT_EQ(writeImage(source, sidewaysPicture()), 0);
  embedProfile(source, kAdobeRgb);
  Image image;
  {
    const Session outer;
    {
      const Session inner;  // sessions nest: the outermost one owns the profiles
      ASSERT_EQ(readImage(source, image), 0);
    }
    EXPECT_EQ(gbm::heldBlockCount(), 1u);
    // Another thread's session ending releases nothing of this one's.
    std::thread([] { const Session other; }).join();
    EXPECT_EQ(gbm::heldBlockCount(), 1u);
  }
  EXPECT_EQ(gbm::heldBlockCount(), 0u);
  // The header still names the released profile: the writer finds none and stores none.
  ASSERT_EQ(writeImage(dir.path("late.png"), image), 0);
  EXPECT_TRUE(profileIn(dir.path("late.png")).empty());
  // Outside a session nothing is kept at all.
  ASSERT_EQ(readImage(source, image), 0);
  EXPECT_EQ(gbm::heldBlockCount(), 0u);
}

TEST(Cmyk, JpegGoesToSrgbThroughItsProfileAsJpgiccConvertsIt) {
  const Session session;
  TempDir dir;
  const std::string rgb = dir.path("rgb.png");
  const std::string cmyk = dir.path("cmyk.jpg");
  ASSERT_EQ(run("convert -size 32x24 gradient:yellow-navy -fill 'rgb(200,30,90)' -draw "
                "'circle 16,12 16,4' '" + rgb + "'"),
                0);
  // ImageMagick stores CMYK JPEG inverted, with an Adobe marker, as Adobe's programs do.
  ASSERT_EQ(run("convert '" + rgb + "' -profile '" + kSrgb + "' -profile '" + kCmyk +
                "' -quality 95 '" + cmyk + "'"),
            0);
  const std::string reference = dir.path("jpgicc.jpg");
  ASSERT_EQ(run("jpgicc -q100 '" + cmyk + "' '" + reference + "' >/dev/null 2>&1"), 0);
  Image image;
  ASSERT_EQ(readImage(cmyk, image), 0);
  EXPECT_EQ(image.gbm.bpp, 24);
  EXPECT_LE(maxDifference(toRgba8(image), magickRgba8(reference)), 2);
  // The plain arithmetic of the inks is far from it: the profile really was used.
  const std::vector<std::uint8_t> plain =
      pipedRgba8("convert '" + cmyk + "' +profile '*' -colorspace sRGB miff:-");
  EXPECT_GT(maxDifference(toRgba8(image), plain), 20);
  // The target never carries the CMYK profile.
  ASSERT_EQ(writeImage(dir.path("out.jpg"), image), 0);
  EXPECT_TRUE(profileIn(dir.path("out.jpg")).empty());
  EXPECT_EQ(gbm::heldBlockCount(), 0u);
}

TEST(Cmyk, TiffGoesToSrgbThroughItsProfileAsTificcConvertsIt) {
  const Session session;
  TempDir dir;
  const std::string cmyk = dir.path("cmyk.tif");
  ASSERT_EQ(run("convert -size 32x24 gradient:yellow-navy -profile '" + kSrgb + "' -profile '" +
                kCmyk + "' '" + cmyk + "'"),
            0);
  const std::string reference = dir.path("tificc.tif");
  ASSERT_EQ(run("tificc '" + cmyk + "' '" + reference + "' >/dev/null 2>&1"), 0);
  Image image;
  ASSERT_EQ(readImage(cmyk, image), 0);
  EXPECT_LE(maxDifference(toRgba8(image), magickRgba8(reference)), 1);
}
