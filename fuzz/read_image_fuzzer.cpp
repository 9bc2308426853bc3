// Feeds one input to a reader of the image-file library through the helpers the package reads and
// writes files with: header, palette and data, for the first and the second image of the file.
// An image that reads is written back with the same format and read again, which puts the
// writer through whatever the reader lets pass, with the Exif and XMP it found (edited for the
// copy) and its pels converted through its profile; the frames of an animation are read one at a
// time and written back as an animation; the rows are read band by band into the banded scaler,
// the way tiloReSize reads them (the stored ones of an image shown a quarter turn away); and the
// image is read at reduced sizes, as a filtered resize asks for them, which takes the readers'
// own scaled decodes and thumbnails.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/band_scale.h"
#include "platform/gbmhelp/gbmfile.h"
#include "platform/gbmhelp/gbmscale.h"

namespace {

// Pixel data beyond this is not allocated: the library accepts up to 4 GiB, which the fuzzer's
// memory limit would report as a failure of its own.
constexpr std::uint64_t kMaxPixelBytes = 1u << 20;

constexpr const char* kCopyName = "copy-" FUZZ_FILE_NAME;

// A folder of the process's own for the input and its written copy, removed with them at exit.
class WorkFolder {
 public:
  WorkFolder() {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesmarin-fuzz.XXXXXX";
    if (::mkdtemp(folder_.data()) == nullptr) std::abort();
  }
  ~WorkFolder() {
    for (const char* name : {FUZZ_FILE_NAME, kCopyName}) ::unlink(path(name).c_str());
    ::rmdir(folder_.c_str());
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  std::string path(const char* name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
};

std::string pathOf(const char* name) {
  static const WorkFolder folder;
  return folder.path(name);
}

bool writeInput(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

void writeAndReadBack(int ft, const gbmhelp::ImageFile& image) {
  const std::string copy = pathOf(kCopyName);
  if (gbmhelp::writeImageFile(copy.c_str(), ft, image.header, image.palette, image.data.data(),
                              "keepmeta srgb") == GBM_ERR_OK) {
    gbmhelp::ImageFile again;
    gbmhelp::readImageFile(copy.c_str(), "", again, kMaxPixelBytes);
  }
}

// The frames of an animation, read one at a time and written back as an animation of the same
// format where it writes one: the composition, the quantiser and the frame writer.
class FramesOf final : public gbmhelp::FrameSource {
 public:
  FramesOf(gbmhelp::ImageFileReader& reader, std::vector<std::uint8_t>& frame)
      : reader_(reader), frame_(frame) {}
  int next(const std::uint8_t*& data, std::int32_t& delayMs) override {
    data = frame_.data();
    return reader_.readNextFrame(frame_.data(), delayMs);
  }

 private:
  gbmhelp::ImageFileReader& reader_;
  std::vector<std::uint8_t>& frame_;
};

void readFramesAndWriteBack(const std::string& input, int ft) {
  GBM canvas{};
  GBMRGB palette[256];
  gbmhelp::ImageFileReader reader(canvas, palette);
  std::int32_t frames = 0;
  std::int32_t loops = 0;
  if (reader.open(input.c_str()) != GBM_ERR_OK ||
      reader.readFrames("", frames, loops) != GBM_ERR_OK ||
      gbmImageBytes(canvas.w, canvas.h, 32) > kMaxPixelBytes) {
    return;
  }
  std::vector<std::uint8_t> frame(gbmImageBytes(canvas.w, canvas.h, 32));
  FramesOf source(reader, frame);
  GBMFT type{};
  Gbm_query_filetype(ft, &type);
  if ((type.flags & GBM_FT_WFRAMES) == 0) {
    std::int32_t delayMs = 0;
    while (reader.readNextFrame(frame.data(), delayMs) == GBM_ERR_OK) {
    }
    return;
  }
  gbmhelp::writeFramesFile(pathOf(kCopyName).c_str(), ft, canvas, loops, "", source);
}

// The image read at a reduced size of at least a sixteenth of its sides, and at the least size.
void readReduced(const std::string& input) {
  for (const std::int32_t divisor : {16, INT32_MAX}) {
    GBM header{};
    GBMRGB palette[256];
    gbmhelp::ImageFileReader reader(header, palette);
    if (reader.open(input.c_str()) != GBM_ERR_OK || reader.readHeader("") != GBM_ERR_OK) return;
    if (reader.readReduced(std::max(1, header.w / divisor), std::max(1, header.h / divisor)) !=
            GBM_ERR_OK ||
        reader.readPalette() != GBM_ERR_OK ||
        gbmImageBytes(header.w, header.h, header.bpp) > kMaxPixelBytes) {
      continue;
    }
    std::vector<std::uint8_t> data(gbmImageBytes(header.w, header.h, header.bpp));
    reader.readData(data.data());
  }
}

// The rows band by band into the banded scaler as `scale` says, into `output`: those shown
// (Gbm_read_rows), or with `stored` those of an image shown a quarter turn away
// (Gbm_read_stored_rows). Answers the read's code.
int scaleRows(gbmhelp::ImageFileReader& reader, const gbmhelp::BandScale& scale, GBMRGB* palette,
              bool stored, std::vector<std::uint8_t>& output) {
  output.assign(gbmImageBytes(scale.dw, scale.dh, gbmhelp::bandScaleOutputBpp(scale)), 0);
  struct Receiver {
    gbmhelp::BandScaler scaler;
    const gbmhelp::BandScale& scale;
    std::uint8_t* output;
    GBMRGB* palette;
  } receiver{{}, scale, output.data(), palette};
  const GbmRowSink sink{
      &receiver,
      [](void* c, int topDown, std::int32_t bandRows) {
        auto& r = *static_cast<Receiver*>(c);
        return r.scaler.begin(r.scale, r.output, r.palette, topDown != 0, bandRows) == ScaleOk
                   ? 0
                   : GBM_ERR_MEM;
      },
      [](void* c, std::int32_t y) { return static_cast<Receiver*>(c)->scaler.row(y); },
      [](void* c, std::int32_t first, std::int32_t count) {
        static_cast<Receiver*>(c)->scaler.ready(first, count);
      }};
  const int rc = stored ? reader.readStoredRows(sink) : reader.readRows(sink);
  if (rc == GBM_ERR_OK && receiver.scaler.finish() != ScaleOk) std::abort();
  return rc;
}

// The rows band by band into the banded scaler, as tiloReSize takes them: a Lanczos reduction to
// a few pels, or nearest neighbour where the depth has a palette; an image shown a quarter turn
// away by its stored rows towards the swapped size, the result turned upright.
void scaleRowsWhileReading(const std::string& input) {
  GBM header{};
  GBMRGB palette[256]{};
  gbmhelp::ImageFileReader reader(header, palette);
  if (reader.open(input.c_str()) != GBM_ERR_OK || reader.readHeader("") != GBM_ERR_OK ||
      reader.readPalette() != GBM_ERR_OK ||
      gbmImageBytes(header.w, header.h, header.bpp) > kMaxPixelBytes) {
    return;
  }
  const bool indexed = header.bpp <= 8;
  gbmhelp::BandScale scale{indexed ? gbmhelp::ScaleMethod::Nearest : gbmhelp::ScaleMethod::Filtered,
                           static_cast<std::int32_t>(ScaleFilter::Lanczos), header.w, header.h,
                           header.bpp, palette, 7, 5};
  std::vector<std::uint8_t> output;
  if (scaleRows(reader, scale, palette, false, output) != GBM_ERR_NOT_SUPP) return;
  std::swap(scale.sw, scale.sh);
  std::swap(scale.dw, scale.dh);
  if (scaleRows(reader, scale, palette, true, output) != GBM_ERR_OK) return;
  const std::int32_t bpp = gbmhelp::bandScaleOutputBpp(scale);
  std::vector<std::uint8_t> upright(gbmImageBytes(scale.dh, scale.dw, bpp));
  if (reader.turnStored(output.data(), scale.dw, scale.dh, bpp, upright.data()) != GBM_ERR_OK) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  int ft = 0;
  if (Gbm_guess_filetype(FUZZ_FILE_NAME, &ft) != 0) return 0;
  const std::string input = pathOf(FUZZ_FILE_NAME);
  if (!writeInput(input, bytes, size)) std::abort();  // else every later input would go untested
  const gbmhelp::GbmSession session;
  for (const char* options : {"", "index=1"}) {
    gbmhelp::ImageFile image;
    if (gbmhelp::readImageFile(input.c_str(), options, image, kMaxPixelBytes) == GBM_ERR_OK) {
      writeAndReadBack(ft, image);
    }
  }
  readFramesAndWriteBack(input, ft);
  scaleRowsWhileReading(input);
  readReduced(input);
  return 0;
}
