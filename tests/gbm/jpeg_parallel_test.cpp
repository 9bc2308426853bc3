// The parallel path of the JPEG reader's reduced decode: the entropy decoder's coefficients block
// for block against libjpeg's sequential decoding (jpeg_read_coefficients) of files that cjpeg,
// ImageMagick and Pillow wrote, in every colour space and sampling, with and without restart
// markers, split into any number of parts; the reduced pels against libjpeg's own scaled decoding;
// damaged scans, which keep libjpeg's answer.
#include <stdio.h>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gbm/codecs/jpeg/jpeg_entropy.h"
#include "platform/gbm/codecs/jpeg/jpeg_parallel.h"
#include "tests/gbm/codec_checks.h"

using namespace gbmtest;

namespace {

// The coefficients of every component, as jpeg_read_coefficients lays them out.
struct Coefficients {
  std::vector<std::uint32_t> widthInBlocks, heightInBlocks;
  std::vector<std::vector<std::int16_t>> blocks;  // 64 a block, row by row

  std::int16_t* at(int c, std::uint32_t column, std::uint32_t row) {
    return blocks[static_cast<std::size_t>(c)].data() +
           (std::size_t{row} * widthInBlocks[static_cast<std::size_t>(c)] + column) * 64;
  }
};

class CoefficientStore final : public gbm::BlockSink {
 public:
  explicit CoefficientStore(Coefficients& into) : into_(into) {}
  void block(int c, std::uint32_t column, std::uint32_t row, const std::int16_t* coef) override {
    if (column >= into_.widthInBlocks[static_cast<std::size_t>(c)] ||
        row >= into_.heightInBlocks[static_cast<std::size_t>(c)]) {
      return;  // a dummy block
    }
    std::memcpy(into_.at(c, column, row), coef, 64 * sizeof *coef);
  }

 private:
  Coefficients& into_;
};

struct Decoded {
  bool ok = false;
  Coefficients libjpeg, ours;
};

// libjpeg's coefficients of the file and ours, decoded in `parts` parts.
Decoded decodeBoth(const std::string& path, int parts) {
  Decoded d;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return d;
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  const std::uint64_t scanStart =
      static_cast<std::uint64_t>(std::ftell(file)) - cinfo.src->bytes_in_buffer;
  gbm::ScanLayout layout = gbm::scanLayoutOf(cinfo);
  for (gbm::ScanComponent& c : layout.components) c.needsAc = true;
  for (Coefficients* set : {&d.libjpeg, &d.ours}) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      set->widthInBlocks.push_back(cinfo.comp_info[c].width_in_blocks);
      set->heightInBlocks.push_back(cinfo.comp_info[c].height_in_blocks);
      set->blocks.emplace_back(std::size_t{cinfo.comp_info[c].width_in_blocks} *
                               cinfo.comp_info[c].height_in_blocks * 64);
    }
  }
  CoefficientStore store(d.ours);
  const gbm::ScanBytes bytes{fileno(file), scanStart, fileBytes(path).size()};
  d.ok = gbm::decodeScan(layout, bytes, parts, store);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (int c = 0; c < cinfo.num_components; ++c) {
    for (JDIMENSION row = 0; row < cinfo.comp_info[c].height_in_blocks; ++row) {
      JBLOCKARRAY line = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                        arrays[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < cinfo.comp_info[c].width_in_blocks; ++col) {
        std::memcpy(d.libjpeg.at(c, col, row), line[0][col], 64 * sizeof(JCOEF));
      }
    }
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return d;
}

// Source pictures: a photo, and a flat picture whose scan repeats one short pattern of codes, in
// which a decoder started out of step can run long before it meets the true decoding.
struct Sources {
  TempDir dir;
  std::string photo = dir.path("photo.ppm");
  std::string flat = dir.path("flat.ppm");
  Sources() {
    run("convert /usr/share/backgrounds/mate/abstract/Elephants.jpg -resize 331x197! " + photo);
    run("convert -size 517x203 xc:'#4080c0' " + flat);
  }
};

// A file of each kind, written by another program; the command's %s is the target, %p the photo,
// %f the flat picture.
struct Kind {
  const char* name;
  const char* command;
};

const Kind kKinds[] = {
    {"cjpeg 4:2:0", "cjpeg -quality 90 -sample 2x2 %p > %s"},
    {"cjpeg 4:4:4", "cjpeg -quality 95 -sample 1x1 %p > %s"},
    {"cjpeg 4:2:2", "cjpeg -sample 2x1 %p > %s"},
    {"cjpeg 4:4:0", "cjpeg -sample 1x2 %p > %s"},
    {"cjpeg 4:1:1", "cjpeg -sample 4x1 %p > %s"},
    {"cjpeg 4x2", "cjpeg -sample 4x2,1x1,1x1 %p > %s"},
    {"cjpeg 3x1", "cjpeg -sample 3x1 %p > %s"},
    {"cjpeg 1x4 luma", "cjpeg -sample 1x4,1x2,1x1 %p > %s"},
    // The third component is doubled both ways, with interpolation, above 1/8.
    {"cjpeg 4x1, 1x4, 1x1", "cjpeg -sample 4x1,1x4,1x1 %p > %s"},
    {"cjpeg gray", "cjpeg -grayscale %p > %s"},
    {"cjpeg RGB", "cjpeg -rgb %p > %s"},
    {"cjpeg optimised tables", "cjpeg -optimize -quality 75 %p > %s"},
    {"cjpeg restart every MCU", "cjpeg -restart 1B %p > %s"},
    {"cjpeg restart every 3 rows", "cjpeg -restart 3 -sample 2x2 %p > %s"},
    {"cjpeg gray restart 7 MCUs", "cjpeg -grayscale -restart 7B %p > %s"},
    {"cjpeg flat", "cjpeg -quality 50 %f > %s"},
    {"cjpeg flat gray", "cjpeg -grayscale -quality 100 %f > %s"},
    {"ImageMagick 4:2:0", "convert %p -quality 85 -sampling-factor 2x2 jpg:%s"},
    {"ImageMagick CMYK", "convert %p -colorspace CMYK -quality 90 jpg:%s"},
    {"ImageMagick flat CMYK", "convert %f -colorspace CMYK jpg:%s"},
    {"ImageMagick YCCK", "convert %p -colorspace CMYK -define jpeg:colorspace=5 jpg:%s"},
    {"Pillow 4:2:0", "/usr/bin/python3 -c \"from PIL import Image; "
                     "Image.open('%p').save('%s', quality=92)\""},
    {"Pillow optimised 4:4:4", "/usr/bin/python3 -c \"from PIL import Image; "
                               "Image.open('%p').save('%s', quality=80, subsampling=0, "
                               "optimize=True)\""},
    {"Pillow CMYK", "/usr/bin/python3 -c \"from PIL import Image; "
                    "Image.open('%p').convert('CMYK').save('%s')\""},
};

std::string commandFor(const Kind& kind, const Sources& sources, const std::string& target) {
  std::string command = kind.command;
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"%p", sources.photo}, {"%f", sources.flat},
        {"%s", target}}) {
    for (std::size_t at; (at = command.find(key)) != std::string::npos;) {
      command.replace(at, 2, value);
    }
  }
  return command;
}

// The files of every kind, made once for all tests.
const std::vector<std::pair<std::string, std::string>>& kindFiles() {
  static Sources sources;
  static std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<std::pair<std::string, std::string>> made;
    int n = 0;
    for (const Kind& kind : kKinds) {
      const std::string path = sources.dir.path("kind" + std::to_string(n++) + ".jpg");
      if (run(commandFor(kind, sources, path)) == 0) made.emplace_back(kind.name, path);
    }
    return made;
  }();
  return files;
}

class JpegParallel : public ::testing::Test {
 protected:
  void TearDown() override { gbm::testing::setJpegParts(0); }
};

TEST_F(JpegParallel, CoefficientsAreLibjpegsBlockForBlockInAnyNumberOfParts) {
  ASSERT_EQ(kindFiles().size(), std::size(kKinds));
  for (const auto& [name, path] : kindFiles()) {
    for (int parts : {1, 2, 5, 16}) {
      SCOPED_TRACE(name + " in " + std::to_string(parts) + " parts");
      const Decoded d = decodeBoth(path, parts);
      ASSERT_TRUE(d.ok);
      for (std::size_t c = 0; c < d.libjpeg.blocks.size(); ++c) {
        EXPECT_TRUE(d.ours.blocks[c] == d.libjpeg.blocks[c]) << "component " << c;
      }
    }
  }
}

// The reduced pels of the parallel path and of libjpeg's own scaled decoding (the path small
// files take), at 1/8, 1/4 and 1/2.
TEST_F(JpegParallel, ReducedPelsAreLibjpegsOwnScaledDecoding) {
  for (const auto& [name, path] : kindFiles()) {
    Image header;
    ASSERT_EQ(readImageReduced(path, 0, 0, header), 0) << name;
    for (int eighths : {1, 2, 4}) {
      SCOPED_TRACE(name + " at " + std::to_string(eighths) + "/8");
      const std::int32_t w = (header.gbm.w * eighths + 7) / 8;
      const std::int32_t h = (header.gbm.h * eighths + 7) / 8;
      Image libjpeg, ours;
      ASSERT_EQ(readImageReduced(path, w, h, libjpeg), 0);
      gbm::testing::setJpegParts(6);
      ASSERT_EQ(readImageReduced(path, w, h, ours), 0);
      gbm::testing::setJpegParts(0);
      ASSERT_EQ(ours.gbm.w, w);
      EXPECT_TRUE(samePels(ours, libjpeg));
    }
  }
}

// Damage anywhere in the scan gives what libjpeg gives: its code, and its pels where it reads.
TEST_F(JpegParallel, ADamagedScanKeepsLibjpegsAnswer) {
  struct Damage {
    const char* what;
    std::size_t kind;  // index into kKinds
    double at;         // where in the scan, as a fraction of it
    // 0: cut there, 1: 16 bytes of 0xFF 0x00 pairs overwritten, 2: a byte flipped, 3: the first
    // component's quantisation table numbered 64 in the frame header, 4: the end marker cut off
    int action;
  };
  const Damage damages[] = {
      {"cut", 0, 0.5, 0},           {"cut near the end", 0, 0.999, 0},
      {"overwritten", 0, 0.3, 1},   {"flipped", 1, 0.6, 2},
      {"restart cut", 11, 0.5, 0},  {"restart marker lost", 11, 0.4, 1},
      {"restart flipped", 12, 0.7, 2},     {"table number", 0, 0, 3},
      {"no end marker", 0, 0, 4},          {"restart, no end marker", 11, 0, 4},
  };
  TempDir dir;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::uint8_t> bytes = fileBytes(kindFiles()[d.kind].second);
    const std::size_t scan = markerAt(bytes, 0xDA) + 2 + (bytes[markerAt(bytes, 0xDA) + 2] << 8);
    const auto at = scan + static_cast<std::size_t>(d.at * static_cast<double>(bytes.size() - scan));
    if (d.action == 0) bytes.resize(at);
    if (d.action == 1) {
      for (std::size_t i = 0; i < 16; ++i) bytes[at + i] = i % 2 == 0 ? 0xFF : 0x00;
    }
    if (d.action == 2) bytes[at] ^= 0x5A;
    if (d.action == 3) bytes[markerAt(bytes, 0xC0) + 12] = 64;
    if (d.action == 4) bytes.resize(bytes.size() - 2);
    writeBytes(dir.path("damaged.jpg"), bytes);
    for (int eighths : {1, 4}) {
      Image libjpeg, ours;
      const int expected = readImageReduced(dir.path("damaged.jpg"), 331 * eighths / 8,
                                            197 * eighths / 8, libjpeg);
      gbm::testing::setJpegParts(4);
      EXPECT_EQ(readImageReduced(dir.path("damaged.jpg"), 331 * eighths / 8, 197 * eighths / 8,
                                 ours),
                expected);
      gbm::testing::setJpegParts(0);
      if (expected == 0) {
        EXPECT_TRUE(samePels(ours, libjpeg));
      }
    }
  }
}

}  // namespace
