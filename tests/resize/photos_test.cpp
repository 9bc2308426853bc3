// tiloReSize on a photo as a phone stores it, through the real image library: stored sideways with
// an Exif orientation and carrying an ICC profile. The header answer and the size rules see the
// upright image, the profile reaches the target, and no profile stays in the library after a call,
// whichever way the call ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gbm/metadata/blocks.h"
#include "resize/resize.h"

namespace vesmarin {
namespace {

const std::string kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

std::string output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  ::pclose(pipe);
  return text;
}

class SidewaysPhoto : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vesmarin-photos-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // Stored 64 by 48, meant to be shown turned a quarter clockwise: 48 by 64.
    const std::string photo = path("photo.jpg");
    const std::string make = "convert -size 64x48 gradient:red-blue '" + photo +
                             "' && exiftool -q -overwrite_original -n -Orientation=6 "
                             "'-icc_profile<=" + kAdobeRgb + "' '" + photo + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string resize(std::vector<const char*> args) {
    var result;
    reSize(rexxapi::Arguments(args), result);
    EXPECT_EQ(gbm::heldBlockCount(), 0u) << "a profile outlived the call";
    return std::string(static_cast<char*>(result));
  }

  std::string sizeOf(const std::string& file) {
    return output("identify -format '%w %h' '" + file + "' 2>/dev/null");
  }

  std::filesystem::path dir_;
};

TEST_F(SidewaysPhoto, HeaderAnswerAndSizeRulesSeeTheUprightImage) {
  const std::string photo = path("photo.jpg");
  EXPECT_EQ(resize({photo.c_str()}), "48 64 24");
  const std::string upright = path("upright.png");
  EXPECT_EQ(resize({photo.c_str(), upright.c_str(), "24"}), "0");
  EXPECT_EQ(sizeOf(upright), "24 32");
  // The reader option keeps the stored orientation.
  const std::string stored = path("stored.png");
  EXPECT_EQ(resize({photo.c_str(), stored.c_str(), "24", nullptr, "keeporientation"}), "0");
  EXPECT_EQ(sizeOf(stored), "24 18");
}

TEST_F(SidewaysPhoto, ProfileReachesTheTargetUnchanged) {
  const std::string photo = path("photo.jpg");
  const std::string target = path("small.webp");
  EXPECT_EQ(resize({photo.c_str(), target.c_str(), "24", nullptr, "bilinear"}), "0");
  const std::string compare =
      "exiftool -b -icc_profile '" + target + "' | cmp - '" + kAdobeRgb + "' && echo same";
  EXPECT_EQ(output(compare), "same\n");
}

TEST_F(SidewaysPhoto, NoProfileStaysWhenTheCallFails) {
  const std::string photo = path("photo.jpg");
  const std::string nowhere = path("missing/folder/out.png");
  const std::string cut = path("cut.jpg");
  // Cut inside the image data, which comes last.
  std::filesystem::copy_file(photo, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(photo) - 40);
  const std::string out = path("out.png");
  EXPECT_EQ(resize({photo.c_str(), nowhere.c_str(), "24"}), "29");  // the write fails
  EXPECT_EQ(resize({photo.c_str(), out.c_str(), "20000"}), "384");  // before any pel is read
  EXPECT_EQ(resize({cut.c_str(), out.c_str(), "24"}), "30");       // the data ends early
}

}  // namespace
}  // namespace vesmarin
