// AVIF through the image-file library (libavif with libaom and dav1d) beside libheif 1.15 called
// directly with the settings that the library's AVIF writer used before it moved to libavif
// (libheif's AV1 encoder at quality 75, its defaults otherwise: libaom at speed 6, 4:2:0, 4
// threads), on a crop of a photo at 24 and 48 bpp. Prints the best time of several rounds of
// each, taken in turns, and the sizes of the files; the two files are then read back with avifdec
// and compared with the source (the largest difference, and the mean of the absolute differences),
// and the library's file is read through the library and through libheif as the reader used to.
//
//   gbm_avif_bench [photo.jpg [rounds [width height]]]
//
// The photo defaults to Debian's mate-backgrounds Elephants_5640x3172.jpg; the crop to its centre
// 1920 x 1080 pels.
#include <libheif/heif.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gbm/timing.h"
#include "platform/gbm/gbm.h"
#include "platform/gbmhelp/gbmfile.h"

namespace {

const char* const kDefaultPhoto = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

struct CropImage {
  GBM gbm{};
  std::vector<GBMRGB> palette = std::vector<GBMRGB>(256);
  std::vector<std::uint8_t> data;
  std::size_t stride() const { return gbmRowStride(gbm.w, gbm.bpp); }
  std::uint8_t* row(int y) { return data.data() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const { return data.data() + stride() * static_cast<std::size_t>(y); }
};

// The image written through the library, the type following from the name.
int gbmWrite(const std::string& path, const CropImage& image) {
  int ft = 0;
  if (Gbm_guess_filetype(path.c_str(), &ft) != 0) return GBM_ERR_NOT_FOUND;
  return gbmhelp::writeImageFile(path.c_str(), ft, image.gbm, image.palette.data(), image.data.data(), "");
}

// The centre w x h pels of a 24 bpp image, at 24 bpp or widened to 48.
CropImage centreCrop(const gbmhelp::ImageFile& photo, int w, int h, int bpp) {
  CropImage crop;
  crop.gbm.w = std::min(w, photo.header.w), crop.gbm.h = std::min(h, photo.header.h), crop.gbm.bpp = bpp;
  crop.data.resize(crop.stride() * crop.gbm.h);
  const int x0 = (photo.header.w - crop.gbm.w) / 2, y0 = (photo.header.h - crop.gbm.h) / 2;
  for (int y = 0; y < crop.gbm.h; ++y) {
    const std::uint8_t* in =
        photo.data.data() + gbmRowStride(photo.header.w, 24) * static_cast<std::size_t>(y0 + y) + 3 * x0;
    std::uint8_t* out = crop.row(y);
    for (int i = 0; i < 3 * crop.gbm.w; ++i) {
      if (bpp == 24) {
        out[i] = in[i];
      } else {
        const auto v = static_cast<std::uint16_t>(in[i] * 257);
        std::memcpy(out + 2 * i, &v, 2);
      }
    }
  }
  return crop;
}

// libheif with the old writer's settings: interleaved R, G, B of 8 bits, or of 12 bits in 16-bit
// words for deep images, quality 75.
bool heifWrite(const std::string& path, const CropImage& image) {
  const bool deep = image.gbm.bpp == 48;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code != heif_error_Ok) {
    heif_context_free(context);
    return false;
  }
  heif_encoder_set_lossy_quality(encoder, 75);
  heif_image* img = nullptr;
  heif_image_create(image.gbm.w, image.gbm.h, heif_colorspace_RGB,
                    deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &img);
  heif_image_add_plane(img, heif_channel_interleaved, image.gbm.w, image.gbm.h, deep ? 12 : 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
  for (int y = 0; y < image.gbm.h; ++y) {
    const std::uint8_t* in = image.row(image.gbm.h - 1 - y);
    std::uint8_t* out = plane + static_cast<std::ptrdiff_t>(stride) * y;
    for (int x = 0; x < image.gbm.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (!deep) {
          out[3 * x + c] = in[3 * x + 2 - c];
          continue;
        }
        std::uint16_t v;
        std::memcpy(&v, in + 2 * (3 * x + 2 - c), 2);
        v = static_cast<std::uint16_t>((v * 4095u + 32767u) / 65535u);
        std::memcpy(out + 2 * (3 * x + c), &v, 2);
      }
    }
  }
  const bool ok = heif_context_encode_image(context, img, encoder, nullptr, nullptr).code == heif_error_Ok &&
                  heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
  heif_image_release(img);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return ok;
}

// libheif's decoding of the file as the library's reader did before it moved to libavif:
// interleaved R, G, B of 8 bits (16 for deep files), transformations applied.
bool heifRead(const std::string& path, bool deep) {
  heif_context* context = heif_context_alloc();
  bool ok = heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok;
  heif_image_handle* handle = nullptr;
  ok = ok && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
  heif_image* image = nullptr;
  ok = ok && heif_decode_image(handle, &image, heif_colorspace_RGB,
                               deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                               nullptr).code == heif_error_Ok;
  if (image != nullptr) heif_image_release(image);
  if (handle != nullptr) heif_image_handle_release(handle);
  heif_context_free(context);
  return ok;
}

// avifdec's decoding of `path` (16 bits) against the source: the largest difference and the mean
// of the absolute differences, on the 8-bit scale; CallFailed when the file cannot be decoded.
std::pair<double, double> avifdecDifference(const std::string& path, const CropImage& source,
                                            const std::filesystem::path& dir) {
  const std::string rgb = (dir / "decoded.rgb").string();
  const std::string command = "avifdec -d 16 '" + path + "' '" + (dir / "decoded.png").string() +
                              "' >/dev/null && convert '" + (dir / "decoded.png").string() +
                              "' -depth 16 'rgb:" + rgb + "'";
  if (std::system(command.c_str()) != 0) throw bench::CallFailed("avifdec of " + path);
  std::ifstream in(rgb, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t w = static_cast<std::size_t>(source.gbm.w);
  if (bytes.size() != w * source.gbm.h * 6) throw bench::CallFailed("avifdec of " + path + ": the size");
  double most = 0, sum = 0;
  for (int y = 0; y < source.gbm.h; ++y) {
    const std::uint8_t* row = source.row(source.gbm.h - 1 - y);
    for (std::size_t i = 0; i < 3 * w; ++i) {
      std::uint16_t decoded;
      std::memcpy(&decoded, bytes.data() + 2 * (y * 3 * w + i), 2);
      const std::size_t x = i / 3, c = 2 - i % 3;  // B, G, R in the source
      double original;
      if (source.gbm.bpp == 24) {
        original = row[3 * x + c];
      } else {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * (3 * x + c), 2);
        original = v / 257.0;
      }
      const double d = std::abs(decoded / 257.0 - original);
      most = std::max(most, d);
      sum += d;
    }
  }
  return {most, sum / (3.0 * w * source.gbm.h)};
}

}  // namespace

// The table's rows, at 24 and 48 bpp; CallFailed when a timed call fails.
void benchDepths(const gbmhelp::ImageFile& photo, int rounds, int w, int h, const std::filesystem::path& dir) {
  const std::string ours = (dir / "ours.avif").string(), heif = (dir / "heif.avif").string();
  for (int bpp : {24, 48}) {
    const CropImage image = centreCrop(photo, w, h, bpp);
    const std::string depth = " at " + std::to_string(bpp) + " bpp";
    const auto [bestOurs, bestHeif] = bench::bestOfTurns(
        rounds, "the library's AVIF writing" + depth, [&] { return gbmWrite(ours, image) == 0; },
        "libheif's AVIF writing" + depth, [&] { return heifWrite(heif, image); });
    const auto oursBytes = static_cast<double>(std::filesystem::file_size(ours));
    const auto heifBytes = static_cast<double>(std::filesystem::file_size(heif));
    const auto [oursMost, oursMean] = avifdecDifference(ours, image, dir);
    const auto [heifMost, heifMean] = avifdecDifference(heif, image, dir);
    const auto [readOurs, readHeif] = bench::bestOfTurns(
        rounds, "the library's AVIF reading" + depth,
        [&] {
          gbmhelp::ImageFile back;
          return gbmhelp::readImageFile(ours.c_str(), "", back) == 0;
        },
        "libheif's AVIF reading" + depth, [&] { return heifRead(ours, bpp == 48); });
    std::printf("| %d | %.0f | %.0f | %.2f | %.0f | %.0f | %.3f | %.0f / %.2f | %.0f / %.2f | %.1f | %.1f |\n",
                bpp, bestOurs, bestHeif, bestOurs / bestHeif, oursBytes, heifBytes, oursBytes / heifBytes,
                oursMost, oursMean, heifMost, heifMean, readOurs, readHeif);
  }
}

int main(int argc, char** argv) {
  const std::string photoPath = argc > 1 ? argv[1] : kDefaultPhoto;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int w = argc > 4 ? std::atoi(argv[3]) : 1920, h = argc > 4 ? std::atoi(argv[4]) : 1080;
  gbmhelp::GbmSession session;
  heif_init(nullptr);
  gbmhelp::ImageFile photo;
  if (gbmhelp::readImageFile(photoPath.c_str(), "", photo) != 0 || photo.header.bpp != 24) {
    std::printf("%s is not readable as a 24 bpp photo\n", photoPath.c_str());
    return 1;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gbm_avif_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("AVIF writing, %d x %d pels of %s, best of %d rounds\n\n", w, h, photoPath.c_str(), rounds);
  std::printf("| bpp | library ms | libheif ms | time ratio | library bytes | libheif bytes | size ratio | library max / mean diff | libheif max / mean diff | read: library ms | read: libheif ms |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  int status = 0;
  try {
    benchDepths(photo, rounds, w, h, dir);
  } catch (const bench::CallFailed& failed) {
    std::fprintf(stderr, "gbm_avif_bench: FAILED: %s\n", failed.what());
    status = 1;
  }
  std::filesystem::remove_all(dir);
  heif_deinit();
  return status;
}
